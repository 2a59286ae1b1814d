#pragma once
// The outside-click rule of popovers and menus: a release of the left or right button anywhere
// in the application outside the watched widget, more than 0.35 s after it appeared, calls
// `onDismiss` on a later turn. The click still reaches its target.
#include <QList>
#include <QMargins>
#include <QRect>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace varno::kit {

// A popover's transparent room around its card (its shadow, which may lie over the toggle that
// opened it) takes no presses nor wheel turns: they go to what lies under it, so a second click
// on the toggle closes the popover, and they count as outside the popover.
void setPressMargins(QWidget *item, QMargins margins);
// A control takes presses only where it is drawn: presses, wheel turns and the hand's moves
// outside `drawn` (a point in `item`'s coordinates; the room for a round button's shadow) go to
// what lies under it, as on the margins above.
void setPressShape(QWidget *item, std::function<bool(QPoint)> drawn);
// Presses and wheel turns that reach `w` itself, not one of its children, go to what lies under
// it: a layer holds them only where an item that takes no presses (the toast) widens its mask.
void passPressesBeneath(QWidget *w);
// Where `item` takes presses, in its own coordinates: its rectangle less those margins.
QRect pressRect(const QWidget *item);
// Those margins themselves (none unless set).
QMargins pressMargins(const QWidget *item);
// The widget a press at `global` reaches, past margins and shapes that hand presses beneath.
QWidget *pressReceiverAt(QPoint global);

// Exactly one application filter while the watched widget is shown.
class DismissOnOutsideClick : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 graceMs = 350;
    DismissOnOutsideClick(QWidget *content, std::function<void()> onDismiss);
    ~DismissOnOutsideClick() override;
    // Widgets whose clicks never dismiss (the toggle that opened the content handles itself).
    void ignore(QWidget *w) { m_ignored << w; }
    // The clock, in ms; replaceable for tests.
    std::function<qint64()> now;
    bool monitoring() const { return m_monitoring; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void install();
    void remove();
    QPointer<QWidget> m_content;
    std::function<void()> m_onDismiss;
    QList<QPointer<QWidget>> m_ignored;
    qint64 m_shownAt = 0;
    bool m_monitoring = false;
    quint64 m_lastStamp = 0;
    QPoint m_lastPos;
};

} // namespace varno::kit
