/*
 * Maps names to anchors and signals when an anchor's rectangle in the window changes. Both set()
 * and the watch callback go through recheck(), which compares a fresh rect() with the last one
 * reported. Removal signals an empty rectangle only if the last one was not empty.
 */
#include "ui/kit/AnchorRegistry.h"

#include "ui/kit/RectWatch.h"

#include <QWidget>

namespace varno::kit {

AnchorRegistry::AnchorRegistry(QWidget *window) : QObject(window), m_window(window)
{
    setObjectName(QStringLiteral("kit.anchors"));
}

AnchorRegistry::~AnchorRegistry() = default;

AnchorRegistry *AnchorRegistry::of(const QWidget *w)
{
    return w ? w->window()->findChild<AnchorRegistry *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void AnchorRegistry::set(const QString &name, QWidget *widget, QRect sub)
{
    auto a = std::make_shared<Anchor>();
    a->widget = widget;
    a->sub = sub;
    // Carried over so recheck() compares with what listeners last heard: a name moved from a
    // visible widget to a hidden one still reports the empty rectangle.
    if (auto old = m_anchors.value(name))
        a->last = old->last;
    a->watch = std::make_unique<RectWatch>(widget, [this, name] { recheck(name); });
    if (widget)
        connect(widget, &QObject::destroyed, a->watch.get(), [this, name] {
            // Queued out of the widget's destructor: the anchor vanishes, then is forgotten.
            QMetaObject::invokeMethod(this, [this, name] {
                auto found = m_anchors.value(name);
                // The name may have been set to a live widget before this queued call runs; that
                // anchor stays.
                if (found && !found->widget) {
                    const bool wasShown = !found->last.isEmpty();
                    m_anchors.remove(name);
                    if (wasShown)
                        Q_EMIT rectChanged(name, QRect());
                }
            }, Qt::QueuedConnection);
        });
    m_anchors.insert(name, a);
    recheck(name);
}

void AnchorRegistry::remove(const QString &name)
{
    auto a = m_anchors.take(name);
    if (a && !a->last.isEmpty())
        Q_EMIT rectChanged(name, QRect());
}

QWidget *AnchorRegistry::widget(const QString &name) const
{
    auto a = m_anchors.value(name);
    return a ? a->widget.data() : nullptr;
}

QRect AnchorRegistry::rect(const QString &name) const
{
    auto a = m_anchors.value(name);
    if (!a || !a->widget || !m_window)
        return {};
    return RectWatch::rectIn(a->widget, m_window->window(), a->sub);
}

void AnchorRegistry::recheck(const QString &name)
{
    // This shared copy keeps the anchor and its watch alive if a slot removes the name during the
    // signal.
    auto a = m_anchors.value(name);
    if (!a)
        return;
    const QRect r = rect(name);
    if (r == a->last)
        return;
    a->last = r;
    Q_EMIT rectChanged(name, r);
}

} // namespace varno::kit
