#pragma once
// The note editor: multi-line text with light Markdown-like markup that keeps the text as typed
// and changes only its look. Markers show dimmed on the caret's line while focused and are hidden
// elsewhere; boxes are drawn and toggle on a click; lists continue on Return.
#include "ui/text/Caret.h"
#include "ui/text/LineBoxLayout.h"

#include <QSyntaxHighlighter>
#include <QUrl>
#include <functional>
#include <optional>

namespace text {

// The note syntax, pure.
namespace NoteSyntax {
enum class Line { plain, heading, uncheckedBox, checkedBox, bullet, numbered, quote, rule };
struct LineInfo {
    Line kind = Line::plain;
    int lead = 0;        // leading spaces
    int level = 0;       // heading level
    int markerLength = 0; // marker within the rest (hashes and space, digits and full stop, "> ", …)
};
LineInfo classify(QStringView line);
// false for an unchecked box line, true for a checked one, none otherwise (tested as passed).
std::optional<bool> checkbox(QStringView line);
QString stripLineMarker(const QString &line);
struct ListMarker {
    QString marker;
    QString next;
};
// The list marker a body starts with and the one a continued line gets.
std::optional<ListMarker> listMarker(QStringView body);
// The typed shortcuts applied to a text: "[ ] " → "☐ ", "[x] " → "☑ ", "- " → "• " at line starts.
// Returns the replacements (position, length, replacement) from last to first.
struct Replacement {
    int pos, len;
    QString with;
};
QList<Replacement> shortcuts(const QString &text);
// The card link for a title: letters, marks and digits stay as they are.
QString cardLink(const QString &title);
// The title back from a card link (empty when the link has no name).
QString cardTitle(const QString &link);
// Whether a clicked link may be opened by the desktop: web and mail links only.
bool safeToOpen(const QUrl &url);
} // namespace NoteSyntax

class NoteEditor;

class NoteStyler : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    NoteStyler(NoteEditor *editor, QTextDocument *doc);

protected:
    void highlightBlock(const QString &text) override;

private:
    NoteEditor *m_editor;
};

class NoteEditor : public CaretTextView
{
    Q_OBJECT
public:
    NoteEditor(qreal size = 15, qreal lineHeight = 1.5, QColor color = QColor(0x14, 0x13, 0x0F), bool rich = true,
               QWidget *parent = nullptr);

    static qreal lineBox(qreal size);
    static std::optional<bool> checkbox(QStringView line) { return NoteSyntax::checkbox(line); }
    static QString stripLineMarker(const QString &line) { return NoteSyntax::stripLineMarker(line); }

    bool rich() const { return m_rich; }
    qreal baseSize() const { return m_size; }
    QString placeholder() const { return m_placeholder; }
    void setPlaceholder(const QString &p);
    std::function<void(const QString &)> onOpenCard;
    std::function<void(const QString &)> onChange;
    // Opens a link on the desktop; replaceable for tests.
    std::function<void(const QUrl &)> openUrl;

    void setText(const QString &t); // from the owner; waits while focused or composing
    void restyle();
    void convertShortcuts();
    void wrapSelection(const QString &marker);
    // Follows a link at a viewport point (true when one was there).
    bool clickLink(QPoint viewportPos);
    QString linkAt(QPoint viewportPos) const;
    // The block whose markers show (the caret's, while focused); -1 for none.
    int activeBlock() const { return m_active; }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void afterComposition() override;

private:
    QString m_placeholder;
    void applyPending(); // outside text that waited, once neither focused nor composing
    BlockMetrics metricsFor(const QTextBlock &b) const;
    void onCursor();
    void setActive(int block);
    bool insertNewline();
    void insertTab(bool back);
    bool toggleBoxAt(QPoint viewportPos);
    void drawCheckbox(QPainter &p, const QTextBlock &b, int rel, bool checked);

    friend class NoteStyler;
    qreal m_size, m_lineHeight;
    QColor m_color;
    bool m_rich;
    NoteStyler *m_styler;
    LineBoxLayout *m_layout;
    int m_active = -1;
    bool m_inEdit = false;
    std::optional<QString> m_pending;
    QString m_pressLink;
};

using PlaceholderTextView = NoteEditor;

} // namespace text
