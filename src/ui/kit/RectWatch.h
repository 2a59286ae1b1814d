#pragma once
// Follows a widget's rectangle in its window: it or any ancestor moved, resized, was shown,
// hidden or re-parented (scrolling moves an ancestor, so it counts too).
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>

namespace varno::kit {

class RectWatch : public QObject
{
    Q_OBJECT
public:
    // `changed` runs synchronously on every such event; a null target watches nothing.
    RectWatch(QWidget *target, std::function<void()> changed, QObject *parent = nullptr);
    ~RectWatch() override;
    QWidget *target() const { return m_target; }
    // The target's rectangle (or `sub` inside it) in the coordinates of `to`; empty when the
    // target is gone or hidden.
    static QRect rectIn(const QWidget *target, const QWidget *to, QRect sub = {});

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void hook();
    void unhook();
    QPointer<QWidget> m_target;
    std::function<void()> m_changed;
    QList<QPointer<QWidget>> m_chain;
};

} // namespace varno::kit
