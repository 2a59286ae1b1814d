#pragma once

#include "app/CapturePreset.h"
#include "app/ElapsedReminder.h"
#include "app/HotKey.h"
#include "app/MainWindow.h"
#include "app/Navigation.h"
#include "app/Ports.h"
#include "app/UIState.h"
#include "store/Store.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;

namespace varno {

class Scheduler;
namespace platform {
class IdleSource;
class HotKeyBackend;
class GnomeCaptureBinding;
class RunningCopies;
class SystemEvents;
} // namespace platform

class AppDelegate;
struct HeldKeyFacts;

// Everything the delegate does not make itself. Null members get defaults:
// the real platform pieces, Qt timers, and the stand-ins of Ports.h.
struct AppDeps {
    Store::Options store;
    QStringList arguments;
    Scheduler *scheduler = nullptr;
    platform::IdleSource *idle = nullptr;
    platform::HotKeyBackend *hotKeys = nullptr;
    platform::RunningCopies *copies = nullptr;
    bool reminderTimer = true; // false: tests drive the counter's ticks
    // Where the little the delegate remembers between launches goes (an INI file); empty: the
    // user's settings.
    QString settingsFile;

    std::unique_ptr<TourPort> tour;
    std::function<std::unique_ptr<CapturePort>(Store &)> makeCapture;
    std::function<std::unique_ptr<UpdatePort>(Store &)> makeUpdate;
    std::function<std::unique_ptr<UpdateCardPort>(UpdatePort &)> makeUpdateCard;
    std::function<std::unique_ptr<StatusItemPort>(Store &, AppDelegate &, UpdatePort &)> makeStatus;
    std::function<std::unique_ptr<TeamPort>(Store &)> makeTeam;
    std::function<std::unique_ptr<ControlPort>(Store &)> makeControl;
    std::function<std::unique_ptr<CheckInPort>()> makeCheckIn;
    std::function<std::unique_ptr<ResumePort>()> makeResume;
    // The main window's content (the workspace); default: an empty area.
    std::function<QWidget *(AppDelegate &, QWidget *parent)> makeContent;
};

// The composition root: creates every long-lived object, wires them in a fixed
// order at launch, owns them until the process ends and stops cleanly. Main
// thread only. Controllers of subsystems that are not plugged in yet are
// reached through the stand-ins of Ports.h.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    using Deps = AppDeps;

    AppDelegate();
    explicit AppDelegate(Deps deps, QObject *parent = nullptr);
    ~AppDelegate() override;

    // The launch sequence; once.
    void launch();
    // The stop sequence: socket closed and removed, activity stamped, state written.
    void terminate();
    // Open editors hand over what was typed, then the state is written and on disk: the stop
    // sequence's save, also asked for by a session that is ending.
    void saveEverything();

    Store &store() { return *m_store; }
    UIState &ui() { return *m_ui; }
    TourPort &tour() { return *m_tour; }
    TeamPort &team(); // created on first use
    MainWindow *window() const { return m_window; }
    CapturePort *capture() const { return m_capture.get(); }
    StatusItemPort *status() const { return m_status.get(); }
    CheckInPort *notify() const { return m_notify.get(); }
    ResumePort *resume() const { return m_resume.get(); }
    UpdatePort *update() const { return m_update.get(); }
    UpdateCardPort *updateCard() const { return m_updateCard.get(); }
    ElapsedReminder *reminder() const { return m_reminder.get(); }
    HotKey *hotKey() const { return m_hotKey.get(); }
    AbsenceMemo &absence() { return m_absence; }
    QDateTime resumeShownAt() const { return m_resumeShownAt; }
    bool resumeHover() const { return m_resumeHover; }

    // Window and application.
    void showWindow();
    void openWorkspace(Pane pane);
    void reopen();                            // a Dock click or a second launch
    void openUrls(const QStringList &urls);  // URLs handed to the application

    // Global hot key and capture routing.
    bool answersHotKey();
    void toggleCapture();
    void showCapture(const std::optional<CapturePreset> &preset);
    std::optional<CapturePreset> screenPreset() const;
    // The main window is key, visible and the application active.
    bool mainWindowFrontmost() const;

    // Menus (also reachable by name for tests: "menuGo", ...).
    void menuGo(const QString &paneRaw);
    void menuSidebar();
    void menuShortcuts();
    void menuPick();
    void menuFinish();
    void menuUndo();
    void menuSearch();
    void menuShow();
    void menuCapture();
    void menuSettings();
    void menuFormat(const QString &formatID);
    void menuCheckUpdates();
    // Re-reads every delegate item's enabled state.
    void validateMenus();
    QAction *action(const QString &objectName) const;
    QMenuBar *menuBar() const;

    // Check-in, resume and update cards.
    void wireNotify();
    void showElapsed(const NowItem &item, int minutes);
    void refreshAsk();
    // The question on the check-in card follows the now item: finished or set aside elsewhere,
    // the card goes; another item, the card asks about that one.
    void checkInFollowsNow();
    void loadPicks(int limit);
    void maybeResume(const std::optional<QDateTime> &since);
    void scheduleResumeFade(const QDateTime &shownAt, double seconds);
    void wireUpdate();
    void showUpdateCard(bool retry);

    // Wake, unlock and session activation start the resume rule; while the
    // session is locked the user counts as away.
    void observe(platform::SystemEvents *events);
    // Work the first paint does not need (the network watch, the update check's set-up, the
    // system buses): it runs on the turn after the main window's first paint, so a start costs
    // a person nothing of it before the window shows. Without the window on screen it runs at
    // the end of the launch, and at once after that.
    void afterFirstPaint(std::function<void()> task);
    bool sessionLocked() const { return m_sessionLocked && m_sessionLocked(); }

    // Applies a memo format to the focused memo editor; false when the focus is
    // no memo editor. Installed by the text layer.
    std::function<bool(QWidget *focus, const QString &formatID)> formatHook;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void makeWindow();
    void buildMenu();
    void installKeys();
    bool onboarded() const { return m_store->s().onboarded; }
    void stampActive();
    void handOver(); // open editors and a pending finish reach the store
    void after(double seconds, std::function<void(AppDelegate &)> task);
    void takeUndo();
    bool handleKey(QKeyEvent *event);
    void holdWindowEscape();
    void grabHotKey();
    void noteHotKeyStatus();
    void tellHotKeyConflict();
    void presentHotKeyConflict();
    HeldKeyFacts noticeFacts() const; // the moment's facts the capture key's notices share
    void keyLost(bool lost);
    void retryLostKey();
    void presentLostKey();
    void showAbout();
    void runAfterPaint();

    Deps m_deps;
    std::unique_ptr<Scheduler> m_ownScheduler;
    Scheduler *m_scheduler = nullptr;
    std::unique_ptr<platform::IdleSource> m_ownIdle;
    std::unique_ptr<platform::HotKeyBackend> m_ownHotKeys;
    std::unique_ptr<platform::RunningCopies> m_ownCopies;

    std::unique_ptr<Store> m_store;
    std::unique_ptr<UIState> m_ui;
    std::unique_ptr<TourPort> m_tour;
    std::unique_ptr<TeamPort> m_team;
    QPointer<MainWindow> m_window;
    std::unique_ptr<StatusItemPort> m_status;
    std::unique_ptr<ControlPort> m_control;
    std::unique_ptr<HotKey> m_hotKey;
    std::unique_ptr<platform::GnomeCaptureBinding> m_gnomeBinding; // GNOME on Wayland only
    std::unique_ptr<CapturePort> m_capture;
    std::unique_ptr<ResumePort> m_resume;
    std::unique_ptr<CheckInPort> m_notify;
    std::unique_ptr<ElapsedReminder> m_reminder;
    std::unique_ptr<UpdatePort> m_update;
    std::unique_ptr<UpdateCardPort> m_updateCard;
    bool m_keysInstalled = false;
    bool m_windowEscapeHeld = false;
    QDateTime m_resumeShownAt;
    bool m_resumeHover = false;
    AbsenceMemo m_absence;
    std::function<bool()> m_sessionLocked;
    bool m_conflictUntold = false;
    bool m_offerPressed = false; // GNOME's binding asked for on the notice, not made yet
    // The key lost with its holder: told once a launch, asked for again with a back-off.
    bool m_lostUntold = false;
    bool m_lostTold = false;
    int m_keyRetries = 0;
    quint64 m_keyRetry = 0; // the scheduler's task for the next try; 0: none
    QPointer<QWidget> m_lostNotice;
    QPointer<QWidget> m_about;
    bool m_launched = false;
    bool m_terminated = false;
    std::vector<std::function<void()>> m_afterPaint;
    bool m_painted = false;
    std::unique_ptr<QObject> m_paintWatch;
    QMenuBar *m_menuBar = nullptr;
};

} // namespace varno
