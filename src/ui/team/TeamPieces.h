#pragma once

// Small pieces the team screens share: fixed colours, painted glyphs and avatars, the
// vertical three-dot button, the dotted backdrop of finished cards, and a popover opener
// that puts its card in the window's overlay layer.
#include "ui/kit/OverlayLayer.h"
#include "ui/parts/PlainButton.h"
#include "ui/parts/TextLabels.h"

#include <QColor>
#include <QImage>
#include <QUuid>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class Store;

namespace varno::kit {
class Refresh;
}
namespace varno::parts {
struct ScreenEnv;
}

namespace varno::teamui {

// Colours that stay put when the user changes the accent.
inline QColor headingBrown() { return QColor(0xA2, 0x58, 0x1F); }
inline QColor linkBrown() { return QColor(138, 84, 38); }
inline QColor plannedBrown() { return QColor(0xA9, 0x76, 0x4A); }

// A circle `r` with `initial` on `fill` in `fg`, the photo over it when given, and an inside
// ring of `ringWidth` in `ring` (nothing when transparent).
void paintFace(QPainter &p, const QRectF &r, const QString &initial, const QFont &font, const QColor &fg,
               const QColor &fill, const QImage &photo, const QColor &ring = Qt::transparent, qreal ringWidth = 0);
void paintPersonIcon(QPainter &p, const QRectF &frame, const QColor &c);
void paintArrow(QPainter &p, const QRectF &frame, const QColor &c);
void paintDotGrid(QPainter &p, const QRectF &r);
// Photo of a member by user id; null when not loaded.
QImage memberPhoto(const Store &store, const std::optional<QUuid> &userID);

class TeamDots : public parts::PlainButton
{
    Q_OBJECT
public:
    TeamDots(std::function<void()> action, QWidget *parent = nullptr);
    void setActive(bool on);
    bool active() const { return m_active; }
    QSize sizeHint() const override { return {26, 26}; }

protected:
    void hoverChanged(bool) override { update(); }
    void paintEvent(QPaintEvent *) override;

private:
    bool m_active = false;
};

// A plain button whose look comes from its children and style sheet.
class BoxButton : public parts::PlainButton
{
    Q_OBJECT
public:
    using parts::PlainButton::PlainButton;

protected:
    void paintEvent(QPaintEvent *) override;
};

// A one-line text on a rounded wash (the card panel's request badge): its names give way to
// the row's room, with "…", and the arrow between them stays.
class WashLine : public parts::OneLine
{
    Q_OBJECT
public:
    WashLine(QFont font, QColor color, QColor wash, QWidget *parent = nullptr);
    void setWash(const QColor &wash);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_wash;
};

// The dotted backdrop behind a finished card.
class DotGrid : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override;
};

// The team screens' popovers: the layer's one call, closed by an outside click or Escape through
// `onClose`, faded in.
// A team pane's sources: the store (cards, photos), the UI state and the minute/midnight ticks.
// Each marks the pane's refresh dirty, so a burst of changes costs one rebuild per turn.
void watchPaneSources(QObject *pane, const parts::ScreenEnv &env, kit::Refresh *refresh);

// The team's live channel is down: what others do is not coming in and my edits wait.
bool teamOffline(const parts::ScreenEnv &env, const std::optional<QUuid> &team);
// The line a team pane shows meanwhile (hidden until then).
QWidget *makeOfflineNotice();
inline const QString kOfflineText = QStringLiteral("연결이 끊겼어요. 다시 연결되면 고친 것을 바로 보내요.");

void openPopover(QWidget *card, QWidget *anchor, kit::OverlayLayer::Edge edge, kit::OverlayLayer::Align align,
                 QPoint offset, std::function<void()> onClose, QRect sub = {});

} // namespace varno::teamui
