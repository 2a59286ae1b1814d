/*
 * Draws avatars, glyphs and the dot grid into rectangles given by the caller, and adds small
 * widgets and helpers around them. The free paint functions save and restore the painter, so a
 * caller's pen, brush and transform survive the call. The widgets hold little more than a colour
 * or a flag and repaint when it changes. The remaining helpers tie a pane to its surroundings: one
 * opens popovers, two serve the offline notice, and one sends every data source of a pane into a
 * single dirty mark.
 */
#include "ui/team/TeamPieces.h"
#include "ui/kit/Accessible.h"

#include "app/UIState.h"
#include "store/Store.h"
#include "team/TeamSync.h"
#include "ui/kit/Refresh.h"
#include "ui/kit/Ticker.h"
#include "ui/parts/ScreenEnv.h"
#include "ui/theme/Theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>

namespace varno::teamui {

WashLine::WashLine(QFont font, QColor color, QColor wash, QWidget *parent)
    : parts::OneLine(QString(), std::move(font), color, parent), m_wash(wash)
{
}

void WashLine::setWash(const QColor &wash)
{
    if (wash == m_wash)
        return;
    m_wash = wash;
    update();
}

void WashLine::paintEvent(QPaintEvent *e)
{
    {
        // The inner scope ends this painter before the base class paints the text, since a widget
        // can have only one active painter at a time.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_wash);
        p.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    parts::OneLine::paintEvent(e);
}

// Draws the fill, then either the photo or the initial, then the ring on top. The initial is
// skipped when there is a photo, and with neither only the filled circle shows.
void paintFace(QPainter &p, const QRectF &r, const QString &initial, const QFont &font, const QColor &fg,
               const QColor &fill, const QImage &photo, const QColor &ring, qreal ringWidth)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(r);
    p.fillPath(circle, fill);
    if (!photo.isNull()) {
        p.save();
        p.setClipPath(circle);
        const QSizeF img = photo.size();
        // The larger ratio makes the photo cover the circle without distortion, and the clip cuts
        // the overflow. A 200 by 100 photo in a 20 by 20 circle scales by 0.2 to 40 by 20 and
        // loses 10 on each side. The null test above keeps the divisors from being zero.
        const qreal s = qMax(r.width() / img.width(), r.height() / img.height());
        const QSizeF drawn = img * s;
        p.drawImage(QRectF(r.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), photo);
        p.restore();
    } else if (!initial.isEmpty()) {
        p.setPen(fg);
        p.setFont(font);
        // A single grapheme from someone's name, drawn as text (never markup).
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, initial);
    }
    if (ringWidth > 0 && ring.alpha() > 0) {
        p.setPen(QPen(ring, ringWidth));
        p.setBrush(Qt::NoBrush);
        // A stroke straddles its path, so the ellipse moves in by half the width to keep the ring
        // inside `r`.
        const qreal h = ringWidth / 2;
        p.drawEllipse(r.adjusted(h, h, -h, -h));
    }
    p.restore();
}

void paintPersonIcon(QPainter &p, const QRectF &frame, const QColor &c)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The icon is drawn in its own 10 by 11 box centred on the frame. It does not scale, so the
    // frame's size affects only the position.
    p.translate(frame.center() - QPointF(5, 5.5));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(2.8, 1, 4.4, 4.4));
    QPainterPath body;
    body.moveTo(0.8, 10.2);
    body.cubicTo(0.8, 5, 9.2, 5, 9.2, 10.2);
    body.closeSubpath();
    p.drawPath(body);
    p.restore();
}

void paintArrow(QPainter &p, const QRectF &frame, const QColor &c)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(frame.center());
    p.scale(10.0 / 11.0, 10.0 / 11.0);
    // Transforms apply to the points in reverse order: the arrow's 11 by 9 box is first centred on
    // the origin, then shrunk to 10 wide, then moved to the frame's centre.
    p.translate(-5.5, -4.5);
    QPainterPath path;
    path.moveTo(1, 4.5);
    path.lineTo(9, 4.5);
    path.moveTo(6.2, 1.5);
    path.lineTo(9.2, 4.5);
    path.lineTo(6.2, 7.5);
    p.setPen(QPen(c, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.restore();
}

void paintDotGrid(QPainter &p, const QRectF &r)
{
    p.save();
    p.fillRect(r, T::window());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(T::alpha(T::ink(), 0.17));
    // Going one step past the size covers the far edges: a height of 20 gives rows at 0, 16 and
    // 32. Dots are centred on the grid points, so the outer ones reach beyond `r`, and nothing
    // here clips them.
    for (qreal y = 0; y < r.height() + 16; y += 16)
        for (qreal x = 0; x < r.width() + 16; x += 16)
            p.drawEllipse(QRectF(r.left() + x - 1, r.top() + y - 1, 2, 2));
    p.restore();
}

QImage memberPhoto(const Store &store, const std::optional<QUuid> &userID)
{
    if (!userID)
        return {};
    return store.memberPhotos().value(*userID);
}

TeamDots::TeamDots(std::function<void()> action, QWidget *parent) : parts::PlainButton(std::move(action), parent)
{
    // paintEvent() relies on this size: its 13 is the middle of 26.
    setFixedSize(26, 26);
    kit::setToolTip(this, QStringLiteral("팀 설정"));
    setAccessibleName(QStringLiteral("팀 설정"));
}

void TeamDots::setActive(bool on)
{
    if (on == m_active)
        return;
    m_active = on;
    update();
}

void TeamDots::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_active) {
        p.setPen(Qt::NoPen);
        p.setBrush(T::alpha(T::ink(), 0.06));
        p.drawRoundedRect(rect(), 6, 6);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(m_active || hovered() ? T::ink() : T::dim3());
    // Three dots and two equal gaps make 12.5, so the column starts at 6.75 and ends at 19.25,
    // centred on 13.
    const qreal d = 2.5, top = 13 - (3 * d + 2 * d) / 2;
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QRectF(13 - d / 2, top + i * 2 * d, d, d));
}

void BoxButton::paintEvent(QPaintEvent *)
{
    QStyleOption o;
    o.initFrom(this);
    QPainter p(this);
    // A widget with its own paintEvent() has to draw this primitive itself for a style sheet's
    // background and border to appear.
    style()->drawPrimitive(QStyle::PE_Widget, &o, &p, this);
}

void DotGrid::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintDotGrid(p, rect());
}

void openPopover(QWidget *card, QWidget *anchor, kit::OverlayLayer::Edge edge, kit::OverlayLayer::Align align,
                 QPoint offset, std::function<void()> onClose, QRect sub)
{
    kit::OverlayLayer::Popover how;
    how.edge = edge;
    how.align = align;
    how.offset = offset;
    how.sub = sub;
    how.onClose = std::move(onClose);
    // The fade runs only if the layer reports that it opened the card.
    if (kit::OverlayLayer::openPopover(card, anchor, how))
        kit::OverlayLayer::fadeIn(card, 150);
}

// With no sync or no team the answer is false, so such a pane counts as online.
bool teamOffline(const parts::ScreenEnv &env, const std::optional<QUuid> &team)
{
    return env.team && team && env.team->offline(*team);
}

// The label has no parent yet, so the caller has to place it, and decides when it shows.
QWidget *makeOfflineNotice()
{
    auto *l = new QLabel(kOfflineText);
    l->setObjectName(QStringLiteral("teamOffline"));
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setFont(Font::sans(12.5));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, T::dim1());
    l->setPalette(pal);
    l->setContentsMargins(0, 6, 0, 6);
    l->setAccessibleName(kOfflineText);
    return l;
}

void watchPaneSources(QObject *pane, const parts::ScreenEnv &env, kit::Refresh *refresh)
{
    // The connections end with `pane`, but the lambda holds a bare pointer, so `refresh` has to
    // live as long as the pane does.
    auto dirty = [refresh] { refresh->markDirty(); };
    // The sync's state (offline and back) shows on the panes too.
    if (env.team)
        QObject::connect(env.team, &varno::team::TeamSync::changed, pane, dirty);
    QObject::connect(env.store, &Store::changed, pane, dirty);
    QObject::connect(env.store, &Store::memberPhotosChanged, pane, dirty);
    QObject::connect(env.store, &Store::myPhotoChanged, pane, dirty);
    QObject::connect(env.ui, &varno::UIState::changed, pane, dirty);
    // Without a ticker of its own the environment falls back to the shared one.
    QObject::connect(env.ticker ? env.ticker : &kit::Ticker::shared(), &kit::Ticker::tick, pane, dirty);
}

} // namespace varno::teamui
