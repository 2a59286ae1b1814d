#pragma once
// The tray item: keeps a StatusModel in step with the store, shows it in whatever tray the
// desktop has (a StatusNotifierItem icon, our own pill docked into an XEmbed tray, or nothing),
// opens and closes the popover on a press, and is where the "+1" of a capture lands. It is the
// popover's adapter too: one refresh per event-loop turn makes the card's value.
#include "app/Ports.h"
#include "platform/tray/Tray.h"
#include "platform/tray/TrayWatch.h"
#include "ui/menubar/MenuPopoverPanel.h"
#include "ui/menubar/MenuPopoverView.h"
#include "ui/menubar/StatusModel.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QSystemTrayIcon;
class Store;

namespace varno::kit {
class Ticker;
}

namespace varno::menubar {

class MenuPopoverView;
class StatusPillView;

class StatusItemController final : public QObject, public StatusItemPort
{
    Q_OBJECT
public:
    // What the popover's actions reach beyond the store.
    struct Hooks {
        std::function<void()> showWindow;   // bring the main window forward
        std::function<void()> openNow;      // the now pane with its detail closed, then the window
        std::function<void()> showCapture;  // quick capture without a preset
        std::function<void()> checkUpdates; // clear the failure, start a check the user asked for
        std::function<std::optional<QString>()> pendingVersion; // a found update's version
    };

    // `ticker`: midnight and wake refresh today's count; null takes the application's ticker.
    StatusItemController(Store &store, Hooks hooks, tray::TrayKind tray, kit::Ticker *ticker = nullptr,
                         QObject *parent = nullptr);
    ~StatusItemController() override;

    // StatusItemPort.
    std::optional<QPoint> cloudPoint() const override;
    void flightLaunched() override;
    void landed() override;
    std::optional<QRect> itemRect() const override;
    void showPopover(bool reposition) override;
    void closePopover() override;
    bool popoverOpen() const override { return m_panel.isOpen(); }
    void setPick(std::optional<StatusPick> pick) override;
    void setPillHidden(bool hidden) override { m_model.setHidden(hidden); }
    void setPillHighlight(bool on) override { m_model.setHighlight(on); }

    StatusModel &model() { return m_model; }
    MenuPopoverPanel &panel() { return m_panel; }
    tray::TrayKind tray() const { return m_tray; }
    QString toolTip() const { return m_tooltip; }
    StatusPillView *pill() const { return m_pill; }
    QSystemTrayIcon *trayIcon() const { return m_icon; }
    MenuPopoverView *view() const { return m_view; }
    tray::XEmbedDock *dock() const { return m_dock.get(); }
    int layouts() const { return m_layouts; }

    // A press on the item (the pill window answers on mouse-down, the icon on activation).
    void clicked();
    // The day or the machine's wake changed what "today" means.
    void dayChanged() { refresh(); }
    // A found update came or went: an open popover shows it.
    void updateChanged();
    // Runs the refresh now instead of on the next turn (tests, benchmarks).
    void refresh();
    // A tray that appeared after the start takes the item (the watch calls it; tests too).
    void adoptTray(tray::TrayKind kind);
    // Watching for a tray to appear (none at the start).
    bool watchingForTray() const { return m_watch != nullptr; }

Q_SIGNALS:
    void trayChanged(varno::tray::TrayKind kind);

private:
    void scheduleRefresh();
    // Hands the popover's card the value of the store as it is now.
    void refreshPopover();
    PopoverIntents popoverIntents();
    void toggleMore();
    void scheduleLayout();
    void layout();
    void makeXEmbed();
    void makeSni();
    void watchForTray();
    void applyToolTip();

    Store &m_store;
    Hooks m_hooks;
    tray::TrayKind m_tray;
    StatusModel m_model;
    MenuPopoverPanel m_panel;
    std::optional<StatusPick> m_pick;
    QPointer<MenuPopoverView> m_view;
    bool m_moreCloud = false; // the open card shows all of today's thoughts
    StatusPillView *m_pill = nullptr; // a top-level window docked into the tray
    std::unique_ptr<tray::XEmbedDock> m_dock;
    tray::TrayWatch *m_watch = nullptr;
    QSystemTrayIcon *m_icon = nullptr;
    std::optional<QPoint> m_activatedAt;
    QString m_tooltip;
    bool m_refreshQueued = false;
    bool m_layoutQueued = false;
    int m_layouts = 0;
    QElapsedTimer m_outsideClose;
    QElapsedTimer m_lastTrigger; // the tray host's last click on the icon
};

// The square icon of a StatusNotifierItem: the cloud with the count in it, and the dot of a
// now item at its corner.
QImage trayIconImage(int side, bool hasTitle, int shown);

} // namespace varno::menubar
