/*
 * Paints the theme's small controls: two kinds of clickable text, stroked icons, a growing and
 * fading disc, and a round photo or initial. Hover is one number from 0 to 1 kept by HoverFade;
 * the text controls set its target on enter and leave and read it back through mix() when they
 * paint. HoverInk uses the same number for a widget that paints itself, writing the mixed colour
 * into that widget's palette. PulseLayerView runs its own looping animation, but only while it is
 * visible and motion is not reduced. EditingBlurWatcher paints nothing: while switched on, it
 * filters the application's events and calls commit after a left press outside the focused line
 * edit.
 */
#include "ui/theme/Controls.h"

#include "ui/kit/Accessible.h"
#include "ui/kit/Motion.h"
#include "ui/kit/PlainText.h"
#include "ui/kit/PressRule.h"
#include "ui/kit/Shapes.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace varno::theme {

namespace {
constexpr int kHoverMs = kit::Motion::hoverMs;
constexpr int kTallHeight = 30;
} // namespace

// Each channel, alpha included, moves in a straight line from a (t = 0) to b (t = 1): alpha 1 to
// 0.5 at t = 0.5 gives 0.75. t is not clamped here, so callers keep it within 0 to 1.
QColor mix(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// The owner is also the QObject parent, so the fade does not outlive the widget it repaints.
HoverFade::HoverFade(QWidget *owner) : QObject(owner), m_owner(owner)
{
    m_anim.setDuration(kHoverMs);
    m_anim.setEasingCurve(kit::Motion::standard());
    // The value is stored before the repaint and the signal, so a listener that reads value() in
    // its slot gets the new step.
    connect(&m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_value = v.toReal();
        m_owner->update();
        Q_EMIT changed();
    });
}

void HoverFade::setTarget(bool on)
{
    // A repeated target leaves a fade that is already on its way undisturbed.
    if (on == m_on)
        return;
    m_on = on;
    m_anim.stop();
    // With reduced motion the end value is set at once, yet changed() still goes out, since
    // HoverInk recolours only on that signal.
    if (kit::Motion::reduceMotion()) {
        m_value = on ? 1 : 0;
        m_owner->update();
        Q_EMIT changed();
        return;
    }
    // Sets out from the value reached so far, not from the far end: a pointer leaving at 0.4 fades
    // from 0.4 to 0, still over the full kHoverMs.
    m_anim.setStartValue(m_value);
    m_anim.setEndValue(on ? 1.0 : 0.0);
    m_anim.start();
}

HoverInk::HoverInk(QWidget *target, QColor base) : QObject(target), m_target(target), m_base(base)
{
    // The fade repaints its owner; the colour goes into the palette on each step.
    m_fade = new HoverFade(target);
    connect(m_fade, &HoverFade::changed, this, &HoverInk::apply);
    target->setAttribute(Qt::WA_Hover);
    target->installEventFilter(this);
    apply();
}

QColor HoverInk::current() const
{
    // The ink colour is looked up on each call, not stored as the base colour is.
    return mix(m_base, T::ink(), m_fade->value());
}

void HoverInk::apply()
{
    // Works on a copy of the target's palette, so its other roles stay. Three roles are set
    // because Qt widgets differ in which one colours their text: labels use WindowText, line edits
    // Text, buttons ButtonText.
    QPalette pal = m_target->palette();
    const QColor c = current();
    pal.setColor(QPalette::WindowText, c);
    pal.setColor(QPalette::Text, c);
    pal.setColor(QPalette::ButtonText, c);
    m_target->setPalette(pal);
}

bool HoverInk::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_target) {
        if (e->type() == QEvent::Enter)
            m_fade->setTarget(true);
        else if (e->type() == QEvent::Leave)
            m_fade->setTarget(false);
    }
    // Only watches: the target still gets its enter and leave events.
    return false;
}

HoverText::HoverText(QString text, qreal size, QColor color, QColor hover, QFont::Weight weight, bool tall,
                     bool underline, std::function<void()> act, QWidget *parent)
    : QWidget(parent), action(std::move(act)), m_text(kit::PlainText::flatten(text)), m_size(size), m_color(color),
      m_hover(hover),
      m_weight(weight), m_tall(tall), m_underline(underline), m_fade(new HoverFade(this))
{
    // The name and the action are looked up when asked for, so a later setText() shows in the
    // accessible name and an empty action does nothing.
    kit::setAccessible(this, {QAccessible::Button, [this] { return m_text; }, {}, [this] {
                                  if (action)
                                      action();
                              }});
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    kit::guardPresses(this);
}

void HoverText::setText(const QString &t)
{
    // Compared in flattened form, the form m_text is kept in, so a text that flattens to the same
    // string causes no new layout.
    const QString flat = kit::PlainText::flatten(t);
    if (flat == m_text)
        return;
    m_text = flat;
    updateGeometry();
    update();
}

QSize HoverText::sizeHint() const
{
    // Measured with the same font as paintEvent. A font height of 17.2 rounds up to 18, the
    // underline makes it 20, and a tall control takes kTallHeight, 30, instead. The width is never
    // below the text's advance, so at this size nothing needs eliding.
    const QFontMetricsF fm(Font::sans(m_size, m_weight));
    const int h = int(std::ceil(fm.height())) + (m_underline ? 2 : 0);
    return QSize(int(std::ceil(fm.horizontalAdvance(m_text))) + 1, m_tall ? qMax(kTallHeight, h) : h);
}

void HoverText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont f = Font::sans(m_size, m_weight);
    const QFontMetricsF fm(f);
    const QColor c = mix(m_color, m_hover, m_fade->value());
    p.setFont(f);
    p.setPen(c);
    const QString shown = kit::PlainText::elide(m_text, fm, width());
    // Centres the line in the frame; drawText wants the baseline, hence the ascent. In a height of
    // 30 with a font height of 18 and an ascent of 14, top is 6 and the baseline 20.
    const qreal top = (height() - fm.height()) / 2;
    p.drawText(QPointF(0, top + fm.ascent()), shown);
    // As long as the text actually drawn, so an elided text has no line running on past it.
    if (m_underline)
        p.fillRect(QRectF(0, top + fm.ascent() + fm.underlinePos(), fm.horizontalAdvance(shown), 1), T::alpha(c, 0.6));
}

void HoverText::enterEvent(QEnterEvent *)
{
    m_fade->setTarget(true);
}

void HoverText::leaveEvent(QEvent *)
{
    m_fade->setTarget(false);
}

// Acts on release, and only inside the frame: a press dragged off and let go outside does nothing.
void HoverText::mouseReleaseEvent(QMouseEvent *e)
{
    // The whole frame takes clicks, not only the letters.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && action)
        action();
}

UnderlineAction::UnderlineAction(QString title, qreal size, QFont::Weight weight, QColor color, QColor rule,
                                 QColor hover, std::function<void()> action, QWidget *parent)
    : QWidget(parent), m_title(std::move(title)), m_size(size), m_weight(weight), m_color(color), m_rule(rule),
      m_hover(hover), m_action(std::move(action)), m_fade(new HoverFade(this))
{
    kit::setAccessible(this, {QAccessible::Link, [this] { return m_title; }, {}, [this] {
                                  if (m_action)
                                      m_action();
                              }});
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    kit::guardPresses(this);
}

QSize UnderlineAction::sizeHint() const
{
    // The two extra pixels keep the rule below the letters: a font height of 17.2 gives a height
    // of 20, with the rule in the last row, at y = 19.
    const QFontMetricsF fm(Font::sans(m_size, m_weight));
    return QSize(int(std::ceil(fm.horizontalAdvance(m_title))), int(std::ceil(fm.height())) + 2);
}

void UnderlineAction::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QFont f = Font::sans(m_size, m_weight);
    const QFontMetricsF fm(f);
    p.setFont(f);
    p.setPen(mix(m_color, m_hover, m_fade->value()));
    p.drawText(QPointF(0, fm.ascent()), m_title);
    // The rule keeps its own colour on hover; only the title fades. It sits at the widget's bottom
    // edge and is as wide as the title, whatever the widget's width.
    p.fillRect(QRectF(0, height() - 1, fm.horizontalAdvance(m_title), 1), m_rule);
}

void UnderlineAction::enterEvent(QEnterEvent *)
{
    m_fade->setTarget(true);
}

void UnderlineAction::leaveEvent(QEvent *)
{
    m_fade->setTarget(false);
}

void UnderlineAction::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_action)
        m_action();
}

namespace Icons {

// An open path in a box of 10 by 7, the size paintCaretDown scales from; a change to the box must
// be made in both places.
QPainterPath caretDown()
{
    QPainterPath p;
    p.moveTo(1.4, 1.6);
    p.lineTo(5, 5.1);
    p.lineTo(8.6, 1.6);
    return p;
}

QPainterPath folder()
{
    QPainterPath p;
    p.moveTo(1, 2.2);
    p.lineTo(4.4, 2.2);
    p.lineTo(5.4, 3.3);
    p.lineTo(11, 3.3);
    p.lineTo(11, 8.8);
    p.lineTo(1, 8.8);
    p.closeSubpath();
    return p;
}

// Five separate strokes, each begun by a moveTo: the lid, its handle, the body and two bars. The
// path stays within the 13 by 14 that IconView gives it by default.
QPainterPath trash()
{
    QPainterPath p;
    p.moveTo(1.5, 3.5);
    p.lineTo(11.5, 3.5);
    p.moveTo(5, 3.5);
    p.lineTo(5, 2.2);
    p.lineTo(8, 2.2);
    p.lineTo(8, 3.5);
    p.moveTo(2.8, 3.5);
    p.lineTo(3.4, 11.8);
    p.lineTo(9.6, 11.8);
    p.lineTo(10.2, 3.5);
    p.moveTo(5.3, 6);
    p.lineTo(5.3, 10);
    p.moveTo(7.7, 6);
    p.lineTo(7.7, 10);
    return p;
}

void paintCaretDown(QPainter &p, const QRectF &frame, const QColor &c, qreal line)
{
    // The smaller ratio keeps the whole box inside the frame: 20 by 7 gives min(2, 1) = 1. The pen
    // is scaled as well, so a line of 1.1 comes out 2.2 thick at s = 2.
    const qreal s = qMin(frame.width() / 10, frame.height() / 7);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(frame.center());
    p.scale(s, s);
    // Painter transforms reach the points last call first: the box's centre moves to the origin,
    // is scaled there and then lands on the frame's centre. In another order the icon would sit
    // off centre.
    p.translate(-5, -3.5);
    QPen pen(c, line, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    p.setPen(pen);
    p.drawPath(caretDown());
    p.restore();
}

// Draws a path unscaled, with one path unit to one painter unit; save and restore keep the
// caller's painter state.
static void strokeAt(QPainter &p, QPointF at, const QPainterPath &path, const QColor &c, Qt::PenCapStyle cap,
                     Qt::PenJoinStyle join)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(at);
    QPen pen(c, 1.1, Qt::SolidLine, cap, join);
    pen.setMiterLimit(10);
    p.setPen(pen);
    // drawPath fills as well as strokes, so a brush left on the painter would otherwise fill the
    // shapes.
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.restore();
}

void paintFolder(QPainter &p, QPointF topLeft, const QColor &c)
{
    strokeAt(p, topLeft, folder(), c, Qt::FlatCap, Qt::RoundJoin);
}

void paintTrash(QPainter &p, QPointF topLeft, const QColor &c)
{
    strokeAt(p, topLeft, trash(), c, Qt::RoundCap, Qt::MiterJoin);
}

} // namespace Icons

IconView::IconView(Kind kind, QColor color, QSizeF size, qreal line, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_color(color), m_size(size), m_line(line)
{
    // A size with either side zero or less counts as empty and gets the icon's own box. Only the
    // caret scales to a given size and uses m_line; the folder and trash keep their drawn size at
    // the top left.
    if (m_size.isEmpty())
        m_size = kind == Kind::CaretDown ? QSizeF(10, 7) : kind == Kind::Folder ? QSizeF(12, 10) : QSizeF(13, 14);
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconView::setColor(const QColor &c)
{
    m_color = c;
    update();
}

QSize IconView::sizeHint() const
{
    return m_size.toSize();
}

void IconView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    switch (m_kind) {
    case Kind::CaretDown: Icons::paintCaretDown(p, rect(), m_color, m_line); break;
    case Kind::Folder: Icons::paintFolder(p, QPointF(0, 0), m_color); break;
    case Kind::Trash: Icons::paintTrash(p, QPointF(0, 0), m_color); break;
    }
}

PulseLayerView::PulseLayerView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    m_anim.setStartValue(0.0);
    m_anim.setEndValue(1.0);
    m_anim.setLoopCount(-1);
    m_anim.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_anim, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void PulseLayerView::configure(const QColor &color, qreal scale, qreal durationSec)
{
    // Being configured again with the same values must not throw a running pulse back to its
    // start.
    if (color == m_color && scale == m_scale && durationSec == m_duration)
        return;
    m_color = color;
    m_scale = scale;
    m_duration = durationSec;
    // The widget's geometry depends on the scale, so it is worked out again around the last dot.
    if (!m_dot.isNull())
        placeAround(m_dot);
    start();
}

void PulseLayerView::placeAround(const QRectF &dot)
{
    m_dot = dot;
    // At least 1, because the disc starts at the dot's own size even when the scale shrinks it.
    const qreal grow = qMax<qreal>(1, m_scale);
    // Room for the largest disc plus a pixel on each side: a dot of 8 at scale 2.5 needs 20 + 2 =
    // 22. toAlignedRect then rounds outwards, so fractions do not cut the edge.
    const QSizeF s = dot.size() * grow + QSizeF(2, 2);
    setGeometry(QRectF(dot.center() - QPointF(s.width() / 2, s.height() / 2), s).toAlignedRect());
}

void PulseLayerView::start()
{
    if (m_duration <= 0 || !m_color.isValid())
        return;
    ++m_restarts;
    m_anim.stop();
    m_anim.setDuration(int(m_duration * 1000));
    // A pulse configured while hidden waits here; showEvent calls start() again once the widget is
    // visible.
    if (isVisible() && !kit::Motion::reduceMotion())
        m_anim.start();
}

void PulseLayerView::showEvent(QShowEvent *)
{
    start(); // resumes after being taken out of its window and put back
}

void PulseLayerView::hideEvent(QHideEvent *)
{
    m_anim.stop();
}

void PulseLayerView::paintEvent(QPaintEvent *)
{
    if (!running())
        return;
    const qreal t = m_anim.currentValue().toReal();
    // t is already eased, so the disc spreads fast and then slows, while its alpha falls to 0 at
    // the end of the loop. For a dot of 8 at scale 2.5, t = 0.5 gives a scale of 1.75, a disc 14
    // across and half the alpha.
    const qreal scale = 1 + (m_scale - 1) * t;
    // Until placeAround() has given a dot, its size is worked back from the widget's own, taken as
    // the fully grown disc.
    const QSizeF base = m_dot.isNull() ? QSizeF(width() / qMax<qreal>(1, m_scale), height() / qMax<qreal>(1, m_scale))
                                       : m_dot.size();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = m_color;
    c.setAlphaF(float(c.alphaF() * (1 - t)));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const QSizeF s = base * scale;
    p.drawEllipse(QRectF(QPointF(width() / 2.0 - s.width() / 2, height() / 2.0 - s.height() / 2), s));
}

Avatar::Avatar(QString initial, qreal size, bool me, QImage photo, QWidget *parent)
    : QWidget(parent), m_initial(std::move(initial)), m_size(size), m_me(me), m_photo(std::move(photo))
{
    setFixedSize(sizeHint());
}

void Avatar::setPhoto(const QImage &photo)
{
    // A null image brings back the initial.
    m_photo = photo;
    update();
}

QSize Avatar::sizeHint() const
{
    // Rounded up so that a fractional circle still fits: 22.5 gives a widget of 23, and paintEvent
    // draws the circle at 22.5.
    const int s = int(std::ceil(m_size));
    return {s, s};
}

void Avatar::paint(QPainter &p, const QRectF &r, const QString &initial, bool me, const QImage &photo)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(r);
    if (!photo.isNull()) {
        p.setClipPath(circle);
        // Scaled to fill, centred.
        const QSizeF img = photo.size();
        // The larger ratio covers the circle and the clip cuts the rest: a 200 by 100 photo in a
        // circle of 40 takes max(0.2, 0.4) = 0.4 and is drawn 80 by 40, losing 20 on each side.
        // The null check above also keeps these divisions from a zero size.
        const qreal s = qMax(r.width() / img.width(), r.height() / img.height());
        const QSizeF drawn = img * s;
        p.drawImage(QRectF(r.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), photo);
    } else {
        p.fillPath(circle, me ? T::accent() : T::hover());
        p.setPen(me ? QColor(Qt::white) : T::sub());
        // The letter grows with the circle: 40 across gives a size of 16.8.
        p.setFont(Font::sans(r.width() * 0.42, QFont::DemiBold));
        p.drawText(r, Qt::AlignCenter, initial);
    }
    p.restore();
}

void Avatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(0, 0, m_size, m_size), m_initial, m_me, m_photo);
}

EditingBlurWatcher::EditingBlurWatcher(QObject *parent) : QObject(parent) {}

EditingBlurWatcher::~EditingBlurWatcher()
{
    setEditing(false);
}

void EditingBlurWatcher::setEditing(bool editing)
{
    if (editing == m_editing)
        return;
    // The filter sits on the whole application and sees each event of its widgets, so it is
    // installed only while editing lasts. The check above keeps installs and removals paired.
    m_editing = editing;
    if (editing)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool EditingBlurWatcher::eventFilter(QObject *o, QEvent *e)
{
    if (m_editing && e->type() == QEvent::MouseButtonPress && o->isWidgetType()) {
        auto *me = static_cast<QMouseEvent *>(e);
        auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        // An unhandled press is passed on from widget to parent, and the filter sees it each time.
        // Comparing with the widget under the pointer counts it once.
        if (me->button() == Qt::LeftButton && field && o == QApplication::widgetAt(me->globalPosition().toPoint())) {
            // A press inside the field only moves its caret, so editing goes on.
            if (!field->rect().contains(field->mapFromGlobal(me->globalPosition().toPoint()))) {
                QPointer<EditingBlurWatcher> self(this);
                // The filter runs before the press is delivered. Waiting for the event loop lets
                // the pressed widget handle it first, and commit then runs outside that delivery.
                QTimer::singleShot(0, this, [self] {
                    if (self && self->commit)
                        self->commit();
                });
            }
        }
    }
    // The press is not swallowed, so one click both ends editing and reaches what was clicked.
    return false;
}

} // namespace varno::theme
