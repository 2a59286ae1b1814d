/*
 * Draws the small controls of the practice sheet: chips, destination ring, pulsing halo, prompt
 * bubble, folder pill, save button and esc reminder. Setters store state and ask for a repaint or
 * a new layout, and the paint handlers read that state back. Size hints and paint handlers measure
 * with the same fonts and paddings, so a change to one has to be made in the other. The halo is
 * the one part driven by a shared frame ticker, which it watches only while shown.
 */
#include "ui/capture/TourSheetParts.h"

#include "ui/kit/PlainText.h"
#include "ui/kit/Shapes.h"
#include "ui/parts/TourLook.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace varno::capture::toursheet {

namespace look = parts::tourlook;

namespace {

qreal textW(const QFont &f, const QString &s)
{
    // The fractional advance is kept so that callers can add up paddings and texts first and round
    // up once at the end.
    return QFontMetricsF(f).horizontalAdvance(s);
}

using capture::centredText;

void capsule(QPainter &p, const QRectF &r, const QColor &fill)
{
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(kit::Shapes::capsule(r));
}

// Measuring and painting both take their font from these helpers; a size changed here moves the
// two together.
QFont chipFont() { return Font::sans(12, QFont::Normal); }
QFont pillFont() { return Font::sans(12, QFont::Medium); }
QFont bubbleFont() { return Font::sans(11.5, QFont::DemiBold); }
QFont hintFont() { return Font::sans(11.5, QFont::Normal); }
QFont keyFont() { return Font::sans(10.5, QFont::Normal); }
QFont saveFont() { return Font::sans(11.5, QFont::Medium); }
QFont monoFont() { return Brand::monoFont(11.5); }

constexpr qreal kChipMaxText = 320; // a long folder name is cut, never the row

} // namespace

QColor Style::ink(qreal a)
{
    return T::alpha(T::ink(), a);
}

QColor Style::accent(qreal a)
{
    return T::alpha(T::accent(), a);
}

// ---- one-line text

parts::OneLine *lineText(const QFont &font, const QColor &color, QWidget *parent)
{
    parts::LineLook look;
    look.place = parts::LineLook::Place::TextCentre;
    look.trailing = 0;
    auto *t = new parts::OneLine(QString(), font, color, look, parent);
    t->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The Ignored width keeps a long sentence from widening the layout: the line takes whatever
    // width it is given.
    t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return t;
}

// ---- chips

TourChip::TourChip(const QString &label, bool tint, const QColor &brown, QWidget *parent)
    : parts::PlainButton({}, parent), m_tint(tint), m_brown(brown)
{
    setLabelText(label);
    setCursor(Qt::PointingHandCursor);
}

// The text is cut at kChipMaxText before it is measured, so a 500 point name asks for 320 plus the
// two paddings. Rounding up matters: rounded down, the width left in paintEvent could fall a
// fraction short and elide a label that should fit.
QSize TourChip::sizeHint() const
{
    const QString t = kit::PlainText::elide(labelText(), QFontMetricsF(chipFont()), kChipMaxText);
    return QSize(int(std::ceil(Style::chipPad + textW(chipFont(), t) + Style::chipPad)), Style::chipHeight);
}

void TourChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool h = hovered();
    capsule(p, rect(), m_tint ? Style::accent(h ? 0.18 : 0.10) : Style::ink(h ? 0.09 : 0.05));
    // Elided again against the real width, because a layout may give the chip less than its hint.
    const QString t = kit::PlainText::elide(labelText(), QFontMetricsF(chipFont()), width() - 2 * Style::chipPad);
    centredText(p, rect(), Style::chipPad, chipFont(), m_tint ? m_brown : T::body(), t);
}

// ---- destination chip

TourDestChip::TourDestChip(QWidget *parent) : capture::DestChip(parent)
{
    setObjectName(QStringLiteral("tourDestination"));
}

void TourDestChip::setPrompt(bool on)
{
    if (on == m_prompt)
        return;
    m_prompt = on;
    update();
}

void TourDestChip::paintEvent(QPaintEvent *e)
{
    capture::DestChip::paintEvent(e);
    if (!m_prompt)
        return;
    // Opened only after the base class has finished painting, since a widget takes one active
    // painter at a time; the ring then lies on top of the chip.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(look::Tone::orange(), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(kit::Shapes::insetStrokePath(rect(), height() / 2.0, 1.5, false));
}

// ---- pulse

PulseHalo::PulseHalo(qreal radius, QWidget *parent) : QWidget(parent), m_radius(radius)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // An explicit hide keeps the halo from appearing along with its parent; only follow() shows
    // it.
    hide();
}

PulseHalo::~PulseHalo()
{
    // A hide during QWidget's own destructor no longer reaches the hideEvent override below, so
    // the ticker has to be told here or it would keep a dangling pointer.
    look::FrameTicker::shared().unwatch(this);
}

// The control must be a sibling of the halo: its geometry is read in the parent's coordinates, and
// stackUnder needs a common parent. The geometry is copied once, so call this again whenever the
// control moves, resizes, shows or hides. isVisibleTo asks about the control relative to the
// parent, so it also works before the sheet itself is on screen.
void PulseHalo::follow(QWidget *control, bool on)
{
    m_on = on && control && control->isVisibleTo(parentWidget());
    if (!m_on) {
        hide();
        return;
    }
    const int r = Style::pulseReach;
    setGeometry(control->geometry().adjusted(-r, -r, r, r));
    stackUnder(control);
    show();
}

void PulseHalo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int r = Style::pulseReach;
    const double ph = look::phase(look::clockSeconds(), Style::pulsePeriod);
    // Taking the reach off again gives back the control's own rectangle: with a reach of 6, a 40
    // by 20 control has a 52 by 32 halo, and the pulse starts from the inner 40 by 20.
    look::paintPulse(p, QRectF(rect()).adjusted(r, r, -r, -r), m_radius, look::Tone::orange(), ph, Style::pulseAlpha);
}

void PulseHalo::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    look::FrameTicker::shared().watch(this);
}

void PulseHalo::hideEvent(QHideEvent *e)
{
    QWidget::hideEvent(e);
    look::FrameTicker::shared().unwatch(this);
}

// ---- prompt bubble

PromptBubble::PromptBubble(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tourPromptBubble"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(text());
}

QString PromptBubble::text()
{
    return QStringLiteral("눌러서 팀으로 바꿔요 ↓");
}

QSize PromptBubble::sizeHint() const
{
    return QSize(int(std::ceil(Style::bubblePad + textW(bubbleFont(), text()) + Style::bubblePad)), Style::bubbleHeight);
}

void PromptBubble::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    capsule(p, rect(), T::ink());
    centredText(p, rect(), Style::bubblePad, bubbleFont(), look::Tone::cream(), text());
}

// ---- tag pill

TagPill::TagPill(const QColor &brown, QWidget *parent) : QWidget(parent), m_brown(brown)
{
    setObjectName(QStringLiteral("tourTagPill"));
}

void TagPill::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    // Assistive tools get the whole label even when the painted one is elided.
    setAccessibleName(label());
    // The size hint depends on the name, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QString TagPill::label() const
{
    return QStringLiteral("→ #") + m_name;
}

QSize TagPill::sizeHint() const
{
    const QString t = kit::PlainText::elide(label(), QFontMetricsF(pillFont()), 200);
    return QSize(int(std::ceil(Style::pillPad + textW(pillFont(), t) + Style::pillPad)), Style::pillHeight);
}

void TagPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    capsule(p, rect(), Style::accent(0.12));
    const QString t = kit::PlainText::elide(label(), QFontMetricsF(pillFont()), width() - 2 * Style::pillPad);
    centredText(p, rect(), Style::pillPad, pillFont(), m_brown, t);
}

// ---- save button

namespace {
const QString kEnter = QStringLiteral("enter");
const QString kSave = QStringLiteral("눌러 저장");
constexpr int kKeyPad = 5, kKeyHeight = 16, kKeyGap = 6;
} // namespace

SaveButton::SaveButton(QWidget *parent) : parts::PlainButton({}, parent), m_lit(new parts::Tween(this, Style::enableMs))
{
    setObjectName(QStringLiteral("tourSave"));
    setLabelText(kSave);
    setCursor(Qt::PointingHandCursor);
    setEnabled(false);
}

// Clicks are allowed or blocked at once; only the look fades. Without animation the look jumps
// straight to its end state.
void SaveButton::setOn(bool on, bool animate)
{
    setEnabled(on);
    if (animate)
        m_lit->setTarget(on);
    else
        m_lit->jump(on);
}

QSize SaveButton::sizeHint() const
{
    // These terms follow the order in which paintEvent places things: padding, key cap, gap,
    // label, padding.
    const qreal w = Style::savePad + kKeyPad + textW(keyFont(), kEnter) + kKeyPad + kKeyGap + textW(saveFont(), kSave) +
                    Style::savePad;
    return QSize(int(std::ceil(w)), Style::saveHeight);
}

void SaveButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const qreal lit = m_lit->value();
    // Fill and ring fade in together: at 0.5 the fill has alpha 0.14 and the ring 0.5. At 0
    // neither is drawn.
    if (lit > 0) {
        const QColor orange = look::Tone::orange();
        p.setPen(Qt::NoPen);
        p.setBrush(look::Tone::with(orange, 0.28 * lit));
        p.drawPath(kit::Shapes::continuousRect(r, Style::saveRadius));
        // The brush is cleared before stroking, or the outline path would be filled a second time.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(look::Tone::with(orange, lit), 1.5));
        p.drawPath(kit::Shapes::insetStrokePath(r, Style::saveRadius, 1.5));
    }
    // The key cap: a window-coloured cap over its own darker shadow one point down.
    const qreal keyW = kKeyPad + textW(keyFont(), kEnter) + kKeyPad;
    const QRectF key(Style::savePad, r.center().y() - kKeyHeight / 2.0, keyW, kKeyHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(Style::ink(0.2));
    p.drawPath(kit::Shapes::continuousRect(key.translated(0, 1), 4));
    p.setBrush(T::window());
    p.drawPath(kit::Shapes::continuousRect(key, 4));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Style::ink(0.18), 0.5));
    p.drawPath(kit::Shapes::insetStrokePath(key, 4, 0.5));
    centredText(p, key, key.left() + kKeyPad, keyFont(), T::ink(), kEnter);
    // The label does not blend; it switches from dim to ink halfway through the fade.
    const QColor label = T::alpha(lit >= 0.5 ? T::ink() : T::dim1(), 1);
    centredText(p, r, key.right() + kKeyGap, saveFont(), label, kSave);
}

// ---- esc reminder

EscHint::EscHint(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("esc 닫기"));
}

QSize EscHint::sizeHint() const
{
    // The gap of 4 is repeated in paintEvent, where it sets the start of the second word.
    const qreal w = textW(monoFont(), QStringLiteral("esc")) + 4 + textW(hintFont(), QStringLiteral("닫기"));
    return QSize(int(std::ceil(w)), int(std::ceil(QFontMetricsF(hintFont()).height())));
}

void EscHint::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    centredText(p, rect(), 0, monoFont(), T::dim1(), QStringLiteral("esc"));
    centredText(p, rect(), textW(monoFont(), QStringLiteral("esc")) + 4, hintFont(), T::dim1(), QStringLiteral("닫기"));
}

} // namespace varno::capture::toursheet
