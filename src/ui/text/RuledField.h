#pragma once
// The one single-line text input: brand fonts with a fixed line box, letter tracking, its own
// placeholder (size, weight, kept or not while editing), an invisible mode, reliable focus
// requests and key callbacks that leave an input method's composition alone.
#include "ui/text/Caret.h"

#include <QLineEdit>
#include <cstdint>
#include <functional>
#include <optional>

namespace varno::text {

struct RuledLook {
    QString placeholder;
    qreal size = 15;
    int weight = QFont::Normal;
    qreal tracking = 0;
    Qt::Alignment align = Qt::AlignLeft;
    bool keepPlaceholder = false;
    std::optional<qreal> placeholderSize;
    int placeholderWeight = QFont::Normal;
    bool mono = false;
    bool operator==(const RuledLook &) const = default;
};

class RuledField : public QLineEdit
{
    Q_OBJECT
public:
    using Look = RuledLook;

    explicit RuledField(const Look &look = {}, QWidget *parent = nullptr);

    void setLook(const Look &look); // rebuilds fonts and placeholder only when the look changed
    const Look &look() const { return m_look; }
    void setInvisible(bool on);
    bool invisible() const { return m_invisible; }

    // The owner's text: replaces the field's unless an input method is composing (then it waits).
    void setFieldText(const QString &t);
    // Focus with the caret at the end; retried briefly until it holds.
    void requestFocus(int tries = 6);
    // The field is its window's focus (also while that window is not the active one).
    bool firstResponder() const { return isVisible() && window()->focusWidget() == this; }
    void setFocusTick(int tick);

    std::function<void()> onSubmit;
    std::function<void()> onEscape;
    std::function<void(int)> onArrow; // -1 up, +1 down; absent: normal caret movement
    std::function<void(const QString &)> onText;
    // A paste the field could not take whole (it holds at most maxLength() units): how much of
    // it went in, and how much was offered. Without it the cut is silent.
    std::function<void(qsizetype kept, qsizetype offered)> onPasteCut;

    bool composing() const { return m_composing || m_justCommitted; }
    // The syllable an input method is composing becomes typed text now (at quit, through
    // PendingEdits).
    void commitComposition();
    bool placeholderShown() const;
    std::optional<QRectF> caretRect() const { return m_painter->rect(); }
    CaretPainter &painter() { return *m_painter; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    QString m_placeholderName; // the accessible name it gave itself
    QFont fieldFont() const;
    QFont placeholderFont() const;
    CaretPainter::Spot spot() const;
    Look m_look;
    bool m_invisible = false;
    bool m_composing = false;
    bool m_justCommitted = false;
    uint32_t m_finishedBy = 0; // last key press when a syllable ended (X server time)
    QString m_preedit;
    ImeResend m_resend; // of a syllable commitComposition() committed
    std::optional<QString> m_pending;
    int m_focusTick = 0;
    CaretPainter *m_painter;
};

} // namespace varno::text
