/*
 * Paints a handful of small widgets by hand from a few stored values. Setters store a value and
 * ask for a repaint, and paintEvent() reads it back. The buttons take no keyboard focus, and a
 * click does not change their selected state: the owner hears the click and calls setSelected().
 * LineMenu differs in that it is built from ready-made lines and disposes of itself once one is
 * clicked.
 */
#include "ui/account/AccountControls.h"

#include "ui/kit/PressRule.h"
#include "ui/parts/MenuLines.h"
#include "ui/parts/PopoverChrome.h"

#include <QContextMenuEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace varno::account {

RuledRow::RuledRow(QColor rule, QMargins pad, QWidget *parent) : QWidget(parent), m_rule(rule)
{
    m_box = new QHBoxLayout(this);
    m_box->setContentsMargins(pad);
    // A starting value only; callers may change it through box(), as the pane does for its row of
    // team actions.
    m_box->setSpacing(14);
}

void RuledRow::setRule(std::optional<QColor> rule)
{
    m_rule = rule;
    update();
}

void RuledRow::paintEvent(QPaintEvent *)
{
    if (!m_rule)
        return;
    QPainter p(this);
    // Lies inside the widget's top edge, so the row's top padding is what keeps the content clear
    // of it. On a screen with scale 2 it is one device pixel high.
    p.fillRect(QRectF(0, 0, width(), 0.5), *m_rule);
}

MinutesPill::MinutesPill(QString label, QWidget *parent) : QAbstractButton(parent)
{
    kit::guardPresses(this);
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // Has to follow setText(), because sizeHint() measures the text. A text set later would not
    // change the fixed size.
    setFixedSize(sizeHint());
}

QSize MinutesPill::sizeHint() const
{
    // Measured in the medium weight of the selected state, so selecting a pill does not change its
    // width. The 26 is 13 on each side: a label 31.2 wide gives 57.2, rounded up to 58.
    const QFontMetricsF fm(sans(13, QFont::Medium));
    return {int(std::ceil(fm.horizontalAdvance(text()) + 26)), 30};
}

void MinutesPill::setSelected(bool on)
{
    if (on != m_selected) {
        m_selected = on;
        update();
    }
}

void MinutesPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    p.fillPath(kit::Shapes::capsule(r), m_selected ? T::alpha(T::accent(), 0.09) : inkA(0.05));
    if (m_selected) {
        p.setPen(QPen(T::alpha(T::accent(), 0.3), 0.5));
        // The outline is inset by 0.25, half its pen width, so the whole stroke stays inside the
        // widget.
        p.setBrush(Qt::NoBrush);
        p.drawPath(kit::Shapes::capsule(r.adjusted(0.25, 0.25, -0.25, -0.25)));
    }
    p.setFont(sans(13, m_selected ? QFont::Medium : QFont::Normal));
    p.setPen(m_selected ? T::ink() : T::body());
    p.drawText(r, Qt::AlignCenter, text());
}

Swatch::Swatch(QColor color, QWidget *parent) : QAbstractButton(parent), m_color(color)
{
    kit::guardPresses(this);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
}

void Swatch::setSelected(bool on)
{
    if (on != m_selected) {
        m_selected = on;
        update();
    }
}

void Swatch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The disc is 26 wide in a 34 wide widget; the 4 left on each side is room for the selection
    // ring.
    const QRectF disc(4, 4, 26, 26);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawEllipse(disc);
    p.setBrush(Qt::NoBrush);
    if (!m_selected) {
        // A faint edge keeps a colour close to the background visible.
        p.setPen(QPen(inkA(0.14), 0.5));
        p.drawEllipse(disc.adjusted(0.25, 0.25, -0.25, -0.25));
        return;
    }
    // The order matters. The window-coloured ring, 2 wide and centred 2 outside the disc, covers 1
    // to 3 from its edge. The coloured ring, centred 3.5 out and 1.5 wide, starts at 2.75, so
    // drawn first it would lose its inner quarter point.
    p.setPen(QPen(T::window(), 2));
    p.drawEllipse(disc.adjusted(-2, -2, 2, 2));
    p.setPen(QPen(m_color, 1.5));
    p.drawEllipse(disc.adjusted(-3.5, -3.5, 3.5, 3.5));
}

void paintCamera(QPainter &p, QPointF o, const QColor &c)
{
    // Body and lens go into one path and are stroked once. The painter's pen and brush stay
    // changed afterwards, so a caller that goes on drawing sets its own.
    QPainterPath path;
    const QPointF pts[] = {{1, 3.4}, {3.2, 3.4}, {4.1, 2}, {7.9, 2}, {8.8, 3.4}, {11, 3.4}, {11, 9.6}, {1, 9.6}};
    path.moveTo(o + pts[0]);
    // The bound is the number of entries in `pts` and has to change with them.
    for (int i = 1; i < 8; ++i)
        path.lineTo(o + pts[i]);
    path.closeSubpath();
    path.addEllipse(QRectF(o + QPointF(4.2, 4.6), QSizeF(3.6, 3.6)));
    QPen pen(c, 1.1, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

PhotoButton::PhotoButton(QWidget *parent) : QAbstractButton(parent)
{
    kit::guardPresses(this);
    setObjectName(QStringLiteral("photo"));
    setToolTip(QStringLiteral("사진 바꾸기"));
    setAccessibleName(QStringLiteral("사진 바꾸기"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
}

void PhotoButton::set(const QString &initial, const QImage &photo)
{
    m_initial = initial;
    m_photo = photo;
    update();
}

void PhotoButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    theme::Avatar::paint(p, QRectF(0, 0, 52, 52), m_initial, true, m_photo);
    // The badge: a 20 pt disc in the window colour, 2 pt past the corner.
    const QRectF badge(52 - 20 + 2 - 0, 52 - 20 + 2 - 0, 20, 20);
    // The badge runs from 34 to 54 on both axes. Grown by 1 and stroked 2 wide it covers 32 to 56,
    // just reaching the edge of the 56 wide widget and cutting a clear ring out of the avatar.
    p.setPen(QPen(T::window(), 2));
    p.setBrush(T::window());
    p.drawEllipse(badge.adjusted(-1, -1, 1, 1).translated(0, 0) & QRectF(rect()));
    // Half of the 12 × 11 glyph is taken off the badge's centre (44, 44), so the glyph starts at
    // (38, 38.5).
    paintCamera(p, badge.center() - QPointF(6, 5.5), T::dim1());
}

void PhotoButton::contextMenuEvent(QContextMenuEvent *e)
{
    if (onMenu)
        onMenu(e->pos());
    // Accepted even without a handler, so the right click does not travel on to the parent widget.
    e->accept();
}

namespace {

// The photo menu's look of the menus' one line: 28 high, a wash inset from the row.
parts::MenuLine::Look photoMenuLook()
{
    parts::MenuLine::Look l;
    l.height = 28;
    l.fixedHeight = true;
    l.inset = 14;
    l.washX = 4;
    l.washY = 1;
    l.wash = inkA(0.06);
    l.fit = parts::MenuLine::Fit::Full;
    return l;
}

} // namespace

LineMenu::LineMenu(QWidget *parent, const QList<std::pair<QString, std::function<void()>>> &items)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("photoMenu"));
    auto *v = new QVBoxLayout(this);
    const QMargins m = parts::popoverShadowMargins();
    // The shadow needs room inside the widget. paintEvent() takes off the same margins, so the
    // panel ends 5 above and below the lines; the two places must agree.
    v->setContentsMargins(m.left(), m.top() + 5, m.right(), m.bottom() + 5);
    v->setSpacing(0);
    for (const auto &[title, action] : items) {
        auto *b = new parts::MenuLine(title, photoMenuLook(), {}, this);
        b->setAccessibleName(title);
        b->setCursor(Qt::PointingHandCursor);
        // The menu goes away before the action runs, since an action may open a dialog. It is
        // deleted later because this runs inside a signal of its own child. The action is called
        // unchecked, so every item needs one.
        connect(b, &QAbstractButton::clicked, this, [this, action = action] {
            hide();
            deleteLater();
            action();
        });
        v->addWidget(b);
    }
    // Comes after the loop, as the size follows from the lines added.
    adjustSize();
}

void LineMenu::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    parts::paintPopoverChrome(p, r.marginsRemoved(QMarginsF(parts::popoverShadowMargins())), 8);
}

} // namespace varno::account
