#include "ui/account/UpdateLine.h"

#include "store/Store.h"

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
    AppState s = store.s();
    s.updateNoticeEnabled = !s.updateNoticeEnabled;
    const bool on = s.updateNoticeEnabled;
    store.setS(std::move(s));
    if (!port || !port->hasUpdater())
        return;
    port->setAutomaticChecks(on);
    // Turning the daily check on may already have started one.
    if (on && !port->view().checking)
        checkNow(port);
}

} // namespace varno::account
