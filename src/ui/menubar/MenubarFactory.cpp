#include "ui/menubar/MenubarFactory.h"

#include "app/AppDelegate.h"
#include "ui/menubar/StatusItemController.h"

#include <QPointer>

namespace varno::menubar {

std::unique_ptr<StatusItemPort> makeStatusItem(Store &store, AppDelegate &app, UpdatePort &update)
{
    QPointer<AppDelegate> delegate(&app);
    UpdatePort *updates = &update;
    StatusItemController::Hooks h;
    h.showWindow = [delegate] {
        if (delegate)
            delegate->showWindow();
    };
    h.openNow = [delegate] {
        if (!delegate)
            return;
        delegate->ui().go(Pane::now);
        delegate->ui().setNowDetail(false);
        delegate->showWindow();
    };
    h.showCapture = [delegate] {
        if (delegate)
            delegate->showCapture(std::nullopt);
    };
    // The update port lives as long as the delegate, which outlives the tray item.
    h.checkUpdates = [delegate, updates] {
        if (!delegate)
            return;
        updates->setFailed(false);
        updates->checkForUpdates();
    };
    return std::make_unique<StatusItemController>(store, h, platform::tray::detect());
}

} // namespace varno::menubar
