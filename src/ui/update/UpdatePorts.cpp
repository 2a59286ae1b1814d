#include "ui/update/UpdatePorts.h"

#include "platform/SystemEvents.h"
#include "platform/update/UpdateCheck.h"
#include "ui/update/UpdatePanel.h"

#include <QTimer>

namespace varno::updateui {

UpdateCheckPort::UpdateCheckPort(std::unique_ptr<update::UpdateCheck> model)
    : m_model(std::move(model))
{
    m_model->onFound = [this](const update::UpdateCheck::Found &) {
        if (onFound)
            onFound();
    };
    m_model->onProgress = [this] {
        if (onProgress)
            onProgress();
    };
}

UpdateCheckPort::~UpdateCheckPort() = default;

void UpdateCheckPort::start()
{
    m_model->start();
    if (!m_model->started() || m_wake)
        return;
    // A day may have passed while the machine slept; the buses are watched from the next turn
    // so they cost nothing before the first paint.
    auto *events = new QObject;
    m_wake.reset(events);
    update::UpdateCheck *model = m_model.get();
    QTimer::singleShot(0, events, [events, model] {
        auto *watcher = new platform::SystemEvents(events);
        QObject::connect(watcher, &platform::SystemEvents::woke, model, &update::UpdateCheck::reevaluate);
    });
}

bool UpdateCheckPort::checkForUpdates()
{
    m_model->checkNow();
    // A copy without an updater says so on the card rather than doing nothing.
    if (!m_model->started() && onFound)
        onFound();
    return m_model->started();
}

std::optional<UpdatePort::Offer> UpdateCheckPort::pending() const
{
    if (const std::optional<update::UpdateCheck::Found> found = m_model->pending())
        return Offer{found->version, found->notes};
    return std::nullopt;
}

QMetaObject::Connection UpdateCheckPort::subscribe(QObject *context, std::function<void()> changed)
{
    return QObject::connect(m_model.get(), &update::UpdateCheck::changed, context, [changed] { changed(); });
}

std::unique_ptr<UpdatePort> makeUpdate(Store &store, update::UpdateCheck::UpdaterFactory updater)
{
    return std::make_unique<UpdateCheckPort>(std::make_unique<update::UpdateCheck>(store, std::move(updater)));
}

std::unique_ptr<UpdateCardPort> makeUpdateCard(UpdatePort &port)
{
    if (update::UpdateCheck *model = port.model())
        return std::make_unique<UpdatePanelController>(*model);
    return std::make_unique<HeadlessUpdateCard>();
}

} // namespace varno::updateui
