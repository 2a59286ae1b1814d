#pragma once

#include "app/Ports.h"
#include "platform/update/UpdateCheck.h"

#include <memory>

class Store;

namespace varno::update {
class UpdateCheck;
}

namespace varno::updateui {

// The update model behind the delegate's port: owns the model, hands its found and
// download-started moments to whatever the delegate set on the port.
class UpdateCheckPort final : public UpdatePort {
public:
    explicit UpdateCheckPort(std::unique_ptr<update::UpdateCheck> model);
    ~UpdateCheckPort() override;

    void start() override;
    // Only the check itself clears a failure, and only when a check can run: without an
    // updater the failure stays on show.
    void setFailed(bool) override {}
    bool checkForUpdates() override;
    std::optional<Offer> pending() const override;
    QMetaObject::Connection subscribe(QObject *context, std::function<void()> changed) override;
    update::UpdateCheck *model() const override { return m_model.get(); }

private:
    std::unique_ptr<update::UpdateCheck> m_model;
    std::unique_ptr<QObject> m_wake;
};

// Factories for the composition root (AppDeps::makeUpdate, AppDeps::makeUpdateCard).
// `updater` makes the updater once the model starts; none: this copy has no updater.
std::unique_ptr<UpdatePort> makeUpdate(Store &store, update::UpdateCheck::UpdaterFactory updater);
std::unique_ptr<UpdateCardPort> makeUpdateCard(UpdatePort &port);

} // namespace varno::updateui
