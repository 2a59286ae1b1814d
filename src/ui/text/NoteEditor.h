#pragma once
// The note editor: multi-line text with light Markdown-like markup that keeps the text as typed
// and changes only its look. Markers show dimmed on the caret's line while focused and are hidden
// elsewhere; boxes are drawn and toggle on a click; lists continue on Return. The syntax is in
// NoteSyntax, the looks in NoteStyler; this is the widget.
#include "ui/text/Caret.h"
#include "ui/text/LineBoxLayout.h"
#include "ui/text/NoteStyler.h"
#include "ui/text/NoteSyntax.h"

#include <QUrl>
#include <functional>
#include <optional>

namespace varno::text {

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

} // namespace varno::text
