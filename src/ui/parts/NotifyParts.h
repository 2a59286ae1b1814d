#pragma once
// The answer controls shared by the floating cards: the highlighted word, the underlined answer
// and the round close button, all drawn in a NotifyTone.
#include "ui/parts/NotifyTone.h"
#include "ui/parts/PlainButton.h"

namespace varno::parts {

// A word marked with a highlighter stripe over the lower part of its line; pressable.
class HighlightWord : public PlainButton
{
    Q_OBJECT
public:
    HighlightWord(QString text, NotifyTone tone, bool on, std::function<void()> action = {}, QWidget *parent = nullptr);
    void setOn(bool on);
    bool on() const { return m_on; }
    void setTone(NotifyTone tone);
    QColor stripeColor() const; // current, for tests
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
    NotifyTone m_tone;
    bool m_on;
    Tween *m_onT;
};

// An answer: regular text that turns ink under the pointer, medium and underlined while pressed,
// faded while dimmed.
class NotifyAnswer : public PlainButton
{
    Q_OBJECT
public:
    NotifyAnswer(QString title, NotifyTone tone, bool pressed, bool dimmed, std::function<void()> action = {},
                 QWidget *parent = nullptr);
    void setPressed(bool pressed);
    void setDimmed(bool dimmed);
    bool pressed() const { return m_pressed; }
    bool dimmed() const { return m_dimmed; }
    void setTone(NotifyTone tone);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void hoverChanged(bool h) override;
    void paintEvent(QPaintEvent *) override;

private:
    QString m_title;
    NotifyTone m_tone;
    bool m_pressed, m_dimmed;
    Tween *m_hover;
};

// "✕" on a circle that shows under the pointer, 24 × 24.
class NotifyClose : public PlainButton
{
    Q_OBJECT
public:
    NotifyClose(NotifyTone tone, std::function<void()> action = {}, QWidget *parent = nullptr);
    void setTone(NotifyTone tone);
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void hoverChanged(bool h) override;
    void paintEvent(QPaintEvent *) override;

private:
    NotifyTone m_tone;
    Tween *m_hover;
};

} // namespace varno::parts
