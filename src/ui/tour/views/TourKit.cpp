/*
 * Supplies the pieces that tour cards are put together from: rounded backgrounds, a dark and a
 * quiet button, progress dots, a letter avatar and text helpers. The widgets paint from values
 * given at construction or through a setter. InkButton has the most to keep in step: its sizing,
 * painting and hit testing must agree on pad(), and showing or hiding it joins or leaves the
 * shared frame ticker. TourDots takes both its width and its painting from dotCount().
 */
#include "ui/tour/views/TourKit.h"
#include "ui/parts/TextLabels.h"

#include "model/Korean.h"
#include "ui/kit/Accessible.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Shapes.h"
#include "ui/parts/PlainLabel.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QShowEvent>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace varno::tourviews {

// A total of 0 or less still counts as one dot; otherwise sizeHint() would compute a width of -3
// for 0 instead of 14.
int dotCount(int total) { return std::max(total, 1); }
// `on` counts from 0: with 2, dots 0, 1 and 2 are lit, and a negative value lights none.
bool dotLit(int i, int on) { return i <= on; }

// ---- surfaces

void paintPaper(QPainter &p, const QRectF &r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(T::window());
    p.drawPath(kit::Shapes::continuousRect(r, 14));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x14, 0x13, 0x0F, 51), 0.5));
    p.drawPath(kit::Shapes::insetStrokePath(r, 14, 0.5));
    p.restore();
}

void paintInk(QPainter &p, const QRectF &r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(T::ink());
    p.drawPath(kit::Shapes::continuousRect(r, 14));
    p.restore();
}

void sheetIn(QWidget *w) { riseIn(w, 14, 300); }

// ---- buttons

InkButton::InkButton(const QString &label, int height, qreal radius, bool pulse, std::function<void()> action,
                     QWidget *parent)
    : parts::PlainButton(std::move(action), parent), m_height(height), m_radius(radius), m_pulse(pulse)
{
    setLabelText(label);
    // `height` is that of the visible face. With a pulse the widget gets 10 more above and below,
    // so a face of 38 makes a widget of 58.
    setFixedHeight(height + 2 * pad());
    setCursor(Qt::PointingHandCursor);
}

void InkButton::setGlyph(const QString &glyph)
{
    m_glyph = glyph;
    updateGeometry();
}

QSize InkButton::sizeHint() const
{
    // The 36 is the two side margins of 18 that paintEvent() takes off the face, and the 10 is the
    // gap before the glyph. Change them together, or the label and the glyph can run into each
    // other.
    qreal w = QFontMetricsF(Font::sans(m_size, QFont::Medium)).horizontalAdvance(labelText());
    if (!m_glyph.isEmpty())
        w += 10 + QFontMetricsF(QFont(QStringLiteral("monospace"), 11)).horizontalAdvance(m_glyph);
    return QSize(int(std::ceil(w + 36)) + 2 * pad(), m_height + 2 * pad());
}

void InkButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(pad(), pad(), -pad(), -pad());
    // The ring goes down before the face, which then covers the part beneath it. Its phase comes
    // from the clock, so the button stores no animation state.
    if (m_pulse && !kit::Motion::reduceMotion())
        paintPulse(p, r, m_radius, Tone::orange(), phase(clockSeconds(), 1.8), 0.55);
    p.setPen(Qt::NoPen);
    p.setBrush(hovered() ? QColor(0x2C, 0x2A, 0x24) : QColor(0x14, 0x13, 0x0F));
    p.drawPath(kit::Shapes::continuousRect(r, m_radius));
    const QFont f = Font::sans(m_size, QFont::Medium);
    p.setFont(f);
    p.setPen(Tone::cream());
    const QRectF text = r.adjusted(18, 0, -18, 0);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, labelText());
    if (!m_glyph.isEmpty()) {
        // The brand's mono face, so a Hangul glyph never falls back to a full-width CJK face.
        QFont mono = Brand::monoFont(11);
        mono.setPointSizeF(11);
        p.setFont(mono);
        p.setPen(Tone::with(Tone::cream(), 0.6));
        p.drawText(text, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, m_glyph);
    }
}

bool InkButton::hitButton(const QPoint &pos) const
{
    // The room kept for the ring is not clickable: with a pulse, a press 5 points from the
    // widget's edge misses the button.
    return rect().adjusted(pad(), pad(), -pad(), -pad()).contains(pos);
}

void InkButton::showEvent(QShowEvent *e)
{
    parts::PlainButton::showEvent(e);
    // A button without a pulse looks the same in each frame and never joins the ticker.
    // hideEvent() ends the registration, so it lasts no longer than the button is shown.
    if (m_pulse)
        FrameTicker::shared().watch(this);
}

void InkButton::hideEvent(QHideEvent *e)
{
    parts::PlainButton::hideEvent(e);
    FrameTicker::shared().unwatch(this);
}

QWidget *quietButton(const QString &title, std::function<void()> action, QWidget *parent)
{
    auto *b = new theme::HoverText(title, 13, T::dim1(), T::ink(), QFont::Normal, false, false, std::move(action),
                                   parent);
    b->setAccessibleName(title);
    b->setFixedSize(b->sizeHint());
    return b;
}

// ---- dots and avatar

TourDots::TourDots(int total, int on, QWidget *parent) : QWidget(parent), m_total(total), m_on(on)
{
    // sizeHint() reads m_total, so this relies on the initializer list having set it.
    setFixedSize(sizeHint());
    setObjectName(QStringLiteral("tourDots"));
    // The spoken step counts from 1 and is capped at the last one: with 5 steps, `on` 2 is read as
    // step 3 and `on` 7 as step 5.
    const QString said = QStringLiteral("%1단계 중 %2단계").arg(total).arg(std::min(on + 1, std::max(total, 1)));
    kit::setAccessibleText(this, [said] { return said; });
}

QSize TourDots::sizeHint() const
{
    const int n = dotCount(m_total);
    return QSize(n * 14 + (n - 1) * 3, 3);
}

void TourDots::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < dotCount(m_total); ++i) {
        p.setBrush(dotLit(i, m_on) ? Tone::orange() : Tone::with(Tone::cream(), 0.18));
        // The 17 is a dot's width of 14 plus the gap of 3. sizeHint() uses the same numbers, so
        // five dots fill exactly 82 points.
        p.drawPath(kit::Shapes::continuousRect(QRectF(i * 17, 0, 14, 3), 2));
    }
}

TourAvatar::TourAvatar(const QString &name, int size, qreal font, bool me, QWidget *parent)
    : QWidget(parent), m_letter(Korean::initials(name)), m_font(font), m_me(me)
{
    setFixedSize(size, size);
}

void TourAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor tint = T::accent();
    if (!m_me)
        tint.setAlphaF(0.16f);
    p.setBrush(tint);
    p.drawEllipse(QRectF(rect()));
    // Without a letter the plain circle is the whole avatar.
    if (m_letter.isEmpty())
        return;
    p.setFont(Font::sans(m_font, QFont::DemiBold));
    p.setPen(m_me ? QColor(Qt::white) : Tone::brown());
    p.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, m_letter);
}

QLabel *textLabel(const QString &text, const QFont &font, const QColor &color, bool wrap, QWidget *parent)
{
    auto *l = parts::plainLabel(text, font, color, parent, wrap ? parts::Lines::Wrap : parts::Lines::One);
    l->setAttribute(Qt::WA_TranslucentBackground);
    return l;
}

QWidget *wrapText(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *t = new parts::WrapText(text, font, color, parent);
    t->setAttribute(Qt::WA_TranslucentBackground);
    return t;
}

QWidget *cardText(const QString &text, const QFont &font, const QColor &color, bool wrap, QWidget *parent)
{
    // The wrapping case goes to wrapText() and not to textLabel() with wrapping on, because card
    // text may hold a name too long for its line.
    return wrap ? wrapText(text, font, color, parent) : textLabel(text, font, color, false, parent);
}

} // namespace varno::tourviews
