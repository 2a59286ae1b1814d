/*
 * Carries out the account pane's update actions through an UpdatePort and supplies the port that
 * forwards them to the application's UpdateCheck. State comes back by the relayed changed signal,
 * after which view() can take a fresh snapshot.
 */
#include "ui/account/UpdateLine.h"

#include "platform/update/UpdateCheck.h"
#include "store/Store.h"

#include <QPointer>

namespace varno::account {

void checkNow(UpdatePort *port)
{
    if (!port || !port->hasUpdater())
        return;
    port->clearFailed();
    port->userCheck();
}

void toggleNotice(Store &store, UpdatePort *port)
{
    // The choice is stored even without an updater; only the port calls below need one.
    const bool on = !store.s().updateNoticeEnabled;
    store.setUpdateNoticeEnabled(on);
    if (!port || !port->hasUpdater())
        return;
    // Turning the daily check on may already have started one: never a second.
    if (port->setAutomaticChecks(on) || !on)
        return;
    // Reached only when turning on through a port that answered false; CheckPort answers true
    // here, so its check is not asked twice.
    checkNow(port);
}

namespace {

class CheckPort final : public UpdatePort {
public:
    CheckPort(update::UpdateCheck &check, QObject *parent) : UpdatePort(parent), m_check(&check)
    {
        connect(&check, &update::UpdateCheck::changed, this, &UpdatePort::changed);
    }
    UpdateView view() const override
    {
        UpdateView v;
        // Static, so the version is filled in even once the check is gone; the other fields then
        // keep their defaults.
        v.current = update::UpdateCheck::current();
        if (!m_check)
            return v;
        v.checking = m_check->phase().stage == update::UpdateCheck::Stage::checking;
        if (const auto found = m_check->pending())
            v.pendingVersion = found->version;
        v.lastCheck = m_check->lastCheck();
        v.failed = m_check->failed();
        v.failure = m_check->failure();
        return v;
    }
    bool hasUpdater() const override { return m_check && m_check->started(); }
    void clearFailed() override {} // the check itself clears it when it starts one
    void userCheck() override
    {
        if (m_check)
            m_check->checkNow();
    }
    bool setAutomaticChecks(bool on) override
    {
        if (!m_check)
            return false;
        m_check->setAutomaticChecks(on);
        return on; // the update check starts one itself when turned on
    }

private:
    // Not owned: becomes null when the check is destroyed, so the methods using it test it first.
    QPointer<update::UpdateCheck> m_check;
};

} // namespace

UpdatePort *makeUpdatePort(update::UpdateCheck &check, QObject *parent)
{
    return new CheckPort(check, parent);
}

} // namespace varno::account
