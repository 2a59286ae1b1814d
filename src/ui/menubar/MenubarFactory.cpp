/*
 * Builds the tray item and fills its hooks with closures over the delegate, the update port and
 * the update check. The delegate and the check are held through QPointer and tested when a hook
 * runs, so a hook that outlives them does nothing or reports no version.
 */
#include "ui/menubar/MenubarFactory.h"

#include "app/AppDelegate.h"
#include "platform/update/UpdateCheck.h"
#include "ui/menubar/StatusItemController.h"

#include <QPointer>

namespace varno::menubar {

std::unique_ptr<StatusItemPort> makeStatusItem(Store &store, AppDelegate &app, UpdatePort &update,
                                               update::UpdateCheck *check)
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
        // The pane and its detail state are set first, so the window comes forward already on the
        // now pane.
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
    QPointer<update::UpdateCheck> found(check);
    h.pendingVersion = [found]() -> std::optional<QString> {
        if (!found || !found->pending())
            return std::nullopt;
        return found->pending()->version;
    };
    auto item = std::make_unique<StatusItemController>(store, h, tray::detect());
    // With the item as receiver, Qt drops this connection when either object is destroyed.
    if (check)
        QObject::connect(check, &update::UpdateCheck::changed, item.get(), &StatusItemController::updateChanged);
    return item;
}

} // namespace varno::menubar
