/*
 * Measures and paints three small buttons in a colour tone passed to them. Setters store new state
 * and ask for a repaint or retarget a Tween, and paintEvent then draws from that state and the
 * Tween's current value, which blends two tone colours. For the two text buttons, sizeHint and
 * paintEvent must agree on font size and padding, because the fixed size policy leaves the text no
 * spare room.
 */
#include "ui/parts/NotifyParts.h"

#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"

#include <QPainter>
#include <cmath>

namespace varno::parts {

namespace {
constexpr struct {
    qreal wordSize = 14.5;
    qreal stripe = 0.42;  // share of the padded text's height
    int wordMs = 160;
    qreal answerSize = 13.5;
    qreal answerBar = 1.5;
    int hoverMs = 140;
    qreal dimmed = 0.4;
    qreal closeSize = 12;
} kStyle;

// Both dimensions round up, since cutting a fraction off could clip the last glyph: an advance of
// 41.2 gives 42.
QSize textSize(const QFont &f, const QString &s)
{
    const QFontMetricsF fm(f);
    return QSize(int(std::ceil(fm.horizontalAdvance(s))), int(std::ceil(fm.height())));
}
} // namespace

HighlightWord::HighlightWord(QString text, NotifyTone tone, bool on, std::function<void()> action, QWidget *parent)
    : PlainButton(std::move(action), parent), m_text(std::move(text)), m_tone(tone), m_on(on),
      m_onT(new Tween(this, kStyle.wordMs))
{
    // Jumping sets the starting look at once, so a word built as on does not fade in.
    m_onT->jump(on);
    setAccessibleName(m_text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void HighlightWord::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    m_onT->setTarget(on);
}

void HighlightWord::setTone(NotifyTone tone)
{
    m_tone = tone;
    update();
}

QColor HighlightWord::stripeColor() const
{
    return theme::mix(m_tone.highlight(), m_tone.highlightOn(), m_onT->value());
}

QSize HighlightWord::sizeHint() const
{
    const QSize t = textSize(Font::sans(kStyle.wordSize, QFont::DemiBold), m_text);
    // The 6 is the 3 left free on each side of the text, matching the x of 3 in paintEvent; the 1
    // matches the extra unit of height in h there.
    return t + QSize(6, 1);
}

void HighlightWord::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont f = Font::sans(kStyle.wordSize, QFont::DemiBold);
    const QFontMetricsF fm(f);
    const qreal h = fm.height() + 1;
    const qreal top = (height() - h) / 2;
    // The stripe covers the lowest 42 % of the text block: with h at 20 and top at 0 it starts at
    // 11.6 and is 8.4 high. It is filled before the text is drawn, so the letters stay on top.
    const QRectF stripe(0, top + h * (1 - kStyle.stripe), width(), h * kStyle.stripe);
    p.fillRect(stripe, stripeColor());
    p.setFont(f);
    p.setPen(m_tone.ink());
    p.drawText(QPointF(3, top + fm.ascent()), m_text);
}

NotifyAnswer::NotifyAnswer(QString title, NotifyTone tone, bool pressed, bool dimmed, std::function<void()> action,
                           QWidget *parent)
    : PlainButton(std::move(action), parent), m_title(std::move(title)), m_tone(tone), m_pressed(pressed),
      m_dimmed(dimmed), m_hover(new Tween(this, kStyle.hoverMs))
{
    setAccessibleName(m_title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void NotifyAnswer::setPressed(bool pressed)
{
    if (pressed == m_pressed)
        return;
    m_pressed = pressed;
    updateGeometry();
    update();
}

void NotifyAnswer::setDimmed(bool dimmed)
{
    if (dimmed == m_dimmed)
        return;
    m_dimmed = dimmed;
    update();
}

void NotifyAnswer::setTone(NotifyTone tone)
{
    m_tone = tone;
    update();
}

QSize NotifyAnswer::sizeHint() const
{
    // Room for the medium weight, so pressing does not move the neighbours.
    const QSize t = textSize(Font::sans(kStyle.answerSize, QFont::Medium), m_title);
    return t + QSize(0, 1);
}

void NotifyAnswer::hoverChanged(bool h)
{
    m_hover->setTarget(h);
}

void NotifyAnswer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Set before any drawing so that the text and the bar fade by the same amount.
    if (m_dimmed)
        p.setOpacity(kStyle.dimmed);
    const QFont f = Font::sans(kStyle.answerSize, m_pressed ? QFont::Medium : QFont::Normal);
    const QFontMetricsF fm(f);
    // A pressed answer is already at full ink, so hovering changes its colour only while it is not
    // pressed.
    const QColor c = m_pressed ? m_tone.ink() : theme::mix(m_tone.ink2(), m_tone.ink(), m_hover->value());
    p.setFont(f);
    p.setPen(c);
    const qreal top = height() - 1 - fm.height();
    p.drawText(QPointF(0, top + fm.ascent()), m_title);
    // The bar is as long as the text in its medium weight and sits on the bottom edge: at a height
    // of 20 it fills 18.5 to 20.
    if (m_pressed)
        p.fillRect(QRectF(0, height() - kStyle.answerBar, fm.horizontalAdvance(m_title), kStyle.answerBar), m_tone.ink());
}

NotifyClose::NotifyClose(NotifyTone tone, std::function<void()> action, QWidget *parent)
    : PlainButton(std::move(action), parent), m_tone(tone), m_hover(new Tween(this, kStyle.hoverMs))
{
    setToolTip(QStringLiteral("닫기"));
    setAccessibleName(QStringLiteral("닫기"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(24, 24);
}

void NotifyClose::setTone(NotifyTone tone)
{
    m_tone = tone;
    update();
}

void NotifyClose::hoverChanged(bool h)
{
    m_hover->setTarget(h);
}

void NotifyClose::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal t = m_hover->value();
    QColor disc = m_tone.sunken();
    // Hover scales the tone's own alpha instead of replacing it: 0.05 at half hover gives 0.025,
    // and without hover the disc is invisible.
    disc.setAlphaF(float(disc.alphaF() * t));
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(QRectF(rect()));
    p.setFont(Font::sans(kStyle.closeSize));
    p.setPen(theme::mix(m_tone.ink3(), m_tone.ink(), t));
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("✕"));
}

} // namespace varno::parts
