#pragma once
// The one-line input of quick capture. Folder tags are coloured by display-only formats on the
// line's layout, never in the text or its undo history; the colouring follows what is shown,
// the syllable an input method is composing included. Return, Escape, Tab and Shift+Tab go to
// callbacks, except while composing (then they finish the syllable and nothing else).
#include "ui/text/Caret.h"

#include <QTextLayout>
#include <functional>
#include <optional>

namespace varno::capture {

struct CaptureFieldStyle {
    qreal size = 23;
    qreal kern = -0.03; // of the size
    int height = 32;
    QString placeholder = QStringLiteral("떠오른 일을 적어주세요");
    QColor placeholderColor{0xA9, 0xA2, 0x94};
    QColor ink{0x14, 0x13, 0x0F};
    qreal newTagAlpha = 0.55;
};

class CaptureField : public text::CaretTextView
{
    Q_OBJECT
public:
    using Style = CaptureFieldStyle;

    explicit CaptureField(QWidget *parent = nullptr, const Style &style = Style());

    // The owner's text: shown with the caret at its end, unless an input method is composing.
    void setText(const QString &t);
    QString text() const;
    // The line as shown: the text with the composition at the caret.
    QString shownText() const;
    void setFolders(const QStringList &folders);
    const QStringList &folders() const { return m_folders; }
    // Focus with the caret at the end, once the field is in a shown window.
    void requestFocus();

    std::function<void()> onSubmit;
    std::function<void()> onEscape;
    std::function<void(bool back)> onTab;
    std::function<void()> onUp; // ↑ with no syllable open
    std::function<void(const QString &)> onText;                 // the user changed the text
    std::function<void(const std::optional<QString> &)> onShown; // shown text while composing

    // Whether the shown line's trailing tag would become a new folder (a refused name such as
    // "#휴지통" would not); unset: every tag naming no folder would.
    std::function<bool(const QString &shown)> makesFolder;

    // Colours of the tags in a shown line: each known folder's tag in full accent, a trailing
    // tag naming no folder faded when it would make one. Nothing without folders. Positions in
    // UTF-16 units.
    static QList<QTextLayout::FormatRange> tagFormats(const QString &shown, const QStringList &folders,
                                                      const QColor &accent, qreal newTagAlpha = 0.55,
                                                      const std::function<bool(const QString &)> &makesFolder = {});
    // The formats applied to the line now (the input method's own included).
    QList<QTextLayout::FormatRange> appliedFormats() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void insertFromMimeData(const QMimeData *source) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void paintEvent(QPaintEvent *e) override;
    void afterComposition() override;
    void showEvent(QShowEvent *e) override;

private:
    void userChanged();
    void paintTags();
    Style m_style;
    QStringList m_folders;
    bool m_painting = false;
    bool m_applying = false;
    std::optional<QString> m_lastShown;
    uint32_t m_finishedBy = 0; // server time of the key that finished the last syllable
};

} // namespace varno::capture
