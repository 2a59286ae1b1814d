#pragma once

// The application delegate reaches the controllers of other subsystems through
// these small interfaces. Each has a stand-in that does nothing (or keeps its
// state in memory) until the real controller is plugged in; tests use the same
// stand-ins to watch what the delegate does.

#include "app/CapturePreset.h"
#include "app/Navigation.h"
#include "model/Records.h"
#include "model/TeamRecords.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

class QAction;
class QWidget;

namespace varno {

namespace update {
class UpdateCheck;
}

// The guided tour's practice sheet; quick capture keeps it and hands it to the tour's sheet.
struct TourSheetConfig {
    bool folderStep = false;
    bool team = false;
    QString teamName;
    QStringList teamFolders;
    bool hotKeyHeld = false; // another program holds the capture key: the hint must not offer it
    bool operator==(const TourSheetConfig &) const = default;
};

// Quick capture: the floating panel and the in-window overlay.
class CapturePort {
public:
    virtual ~CapturePort() = default;
    virtual bool hasPanel() const = 0;
    virtual void build() = 0;
    virtual bool panelVisible() const = 0; // the floating panel; no panel counts as hidden
    virtual void show() = 0;               // floating, over the screen under the mouse
    virtual void showInApp() = 0;
    // Capture in the window opened by the capture key, which the desktop may bring late: keys the
    // window got and left since the chord are the line's.
    virtual void showInAppByKey() { showInApp(); }
    virtual void hide() = 0;
    // The capture key again: what the panel was given before it is the line's.
    virtual void hideByKey() { hide(); }
    virtual bool inApp() const = 0;
    virtual void preset(const CapturePreset &preset) = 0;
    // The window's own command that opens capture in it (its shortcut): the keys typed on at
    // once after that shortcut are the capture field's, composed ones too.
    virtual void watchInAppOpener(QAction *opener) { Q_UNUSED(opener); }

    // The guided tour: its practice sheet in the floating panel, the "+1" flight after its own
    // save, and where the input is (screen coordinates) to place its panels.
    virtual void showTour(const TourSheetConfig &config) { Q_UNUSED(config); show(); }
    virtual void launchFly() {}
    virtual QRect inputRect() const { return {}; }
    std::function<void()> onTourSave;  // Return in the tour's sheet
    std::function<void()> onTourClose; // the floating panel closed while a tour sheet was set

    // Set by the delegate.
    std::function<std::optional<QPoint>()> cloudPoint;
    std::function<QWidget *()> inAppWindow;
    std::function<void(bool)> onInAppChange;
    std::function<void()> onLaunch;
    std::function<void()> onLanded;
};

// The tour's offer of one card in the tray popover.
struct StatusPick {
    QString label;
    QString title;
    std::function<void()> choose;
};

// The menu-bar (tray) item.
class StatusItemPort {
public:
    virtual ~StatusItemPort() = default;
    virtual std::optional<QPoint> cloudPoint() const = 0;
    virtual void flightLaunched() = 0; // inFlight += 1
    virtual void landed() = 0;

    // What the tour drives. The item's rectangle on screen (none without an item).
    virtual std::optional<QRect> itemRect() const { return std::nullopt; }
    virtual void showPopover(bool reposition) { Q_UNUSED(reposition); }
    virtual void closePopover() {}
    virtual bool popoverOpen() const { return false; }
    // While set the popover shows the pick and stays open through outside presses and Escape.
    virtual void setPick(std::optional<StatusPick> pick) { Q_UNUSED(pick); }
    virtual void setPillHidden(bool hidden) { Q_UNUSED(hidden); }
    virtual void setPillHighlight(bool on) { Q_UNUSED(on); }
    // Asked first on every press of the item; true consumes the press.
    std::function<bool()> tourClick;
    // The popover opened (true) or started to close (false).
    std::function<void(bool)> onPopoverOpen;
};

// The guided tour.
class TourPort {
public:
    enum class Step {
        welcome, leaving, keys, sheet, saved, picking, pinned, folder, folderSaved, invite, appTips,
        joinSheet, joinedChoice, login,
    };
    enum class Mode { personal, invited, joined, creator };

    virtual ~TourPort() = default;
    virtual bool active() const = 0;
    virtual Step step() const = 0;
    virtual void setStep(Step step) = 0;
    // Active and not at the app-tips step.
    bool ownsDesktop() const { return active() && step() != Step::appTips; }
    virtual void reset(Mode mode) = 0;
    virtual void openSheet() = 0;
    virtual void complete() = 0;
    virtual void beginInvite(const QString &link, bool demo) = 0;
    // False while no tour is plugged in: a first run then shows the main window.
    virtual bool available() const { return true; }

    // Set by the delegate.
    std::function<void(Pane)> openWorkspace;
    std::function<QWidget *()> appWindow;
};

// The update check and its card.
class UpdatePort {
public:
    // A release on offer: its display version and the lines of its notes.
    struct Offer {
        QString version;
        QStringList notes;
        bool operator==(const Offer &) const = default;
    };

    virtual ~UpdatePort() = default;
    virtual void start() = 0;
    virtual void setFailed(bool failed) = 0;
    // Asks the updater for a user-initiated check; false when there is no updater.
    virtual bool checkForUpdates() = 0;
    // What the tray's update row and the account pane read.
    virtual std::optional<Offer> pending() const = 0;
    // Runs `changed` after every change of the update state while `context` lives.
    virtual QMetaObject::Connection subscribe(QObject *context, std::function<void()> changed) = 0;
    // The model behind the port, for screens that show more of it; null in stand-ins.
    virtual update::UpdateCheck *model() const { return nullptr; }
    std::function<void()> onFound;
    std::function<void()> onProgress;
};

class UpdateCardPort {
public:
    virtual ~UpdateCardPort() = default;
    virtual void show() = 0;
    virtual bool visible() const = 0;
};

// The check-in card: its model's fields and its panel.
class CheckInPort {
public:
    enum class Stage { ask, picking, started, done, next, resting };
    struct Pick {
        QUuid id;
        QString name;
        QString folder;
        bool operator==(const Pick &) const = default;
    };
    struct Callbacks {
        std::function<void()> onStopToday, onCancel, onUndo, onRest, onPickAgain, onOpenAll;
        // The ask face's answers, with the now item it asked about (item()): nothing once
        // another is under way.
        std::function<void(const QString &item)> onKeep, onSwitch, onFinish;
        std::function<void(int)> onChoose;
    };

    virtual ~CheckInPort() = default;
    // Model.
    virtual Stage stage() const = 0;
    virtual void setCallbacks(const Callbacks &callbacks) = 0;
    virtual QString title() const = 0;
    virtual void setTitle(const QString &title) = 0;
    // Which now item the ask face is about (NowItem::key).
    virtual QString item() const = 0;
    virtual void setItem(const QString &item) = 0;
    virtual QString since() const = 0;
    virtual void setSince(const QString &since) = 0;
    virtual QList<Pick> picks() const = 0;
    virtual void setPicks(const QList<Pick> &picks) = 0;
    virtual void setDoneOrdinal(int ordinal) = 0;
    virtual bool pressedSwitch() const = 0;
    virtual void setPressedSwitch(bool on) = 0;
    virtual bool pressedKeep() const = 0;
    virtual void setPressedKeep(bool on) = 0;
    virtual bool showBackoff() const = 0;
    virtual void setShowBackoff(bool on) = 0;
    // Panel.
    virtual void go(Stage stage) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void dismissUpward() = 0;
    virtual bool visible() const = 0;
};

// "방금 시작", "25분째", "1시간째": the card's elapsed label.
QString checkInSinceLabel(int minutes);

// The resume prompt after a long absence.
struct ResumePrompt {
    QString folder;
    QString title;
    QString context;
    QDateTime lastActive;
    std::function<void()> resume;
    std::function<void()> switchTask;
    std::function<void()> close;
    std::function<void(bool)> hover;
};

class ResumePort {
public:
    virtual ~ResumePort() = default;
    // Replaces any earlier prompt with a new panel.
    virtual void show(const ResumePrompt &prompt) = 0;
    virtual void hide(bool animated) = 0;
    virtual bool visible() const = 0;
};

// Team synchronisation.
class TeamPort {
public:
    virtual ~TeamPort() = default;
    virtual void start() = 0;
    // True for varno://auth-callback..., which completes the sign-in. The address comes as
    // received: a parsed QUrl has already folded the case of scheme and host.
    virtual bool handle(const QString &address) = 0;
    virtual void leave(const Team &team) = 0;
    virtual void pushMyPhoto() = 0;
    // At quit: tells team-mates I am away and writes what sync keeps, waiting for it.
    virtual void stop() {}
};

// The local control socket.
class ControlPort {
public:
    virtual ~ControlPort() = default;
    virtual void start() = 0;
    // Closes the socket and removes its file.
    virtual void stop() = 0;
};

// ---- stand-ins

class HeadlessCapture : public CapturePort {
public:
    bool hasPanel() const override { return m_built; }
    void build() override { m_built = true; }
    bool panelVisible() const override { return m_built && m_visible; }
    void show() override
    {
        if (m_inApp)
            hide();
        m_built = true;
        m_visible = true;
    }
    void showInApp() override
    {
        if (m_inApp)
            return;
        m_visible = false;
        m_inApp = true;
        if (onInAppChange)
            onInAppChange(true);
    }
    void hide() override
    {
        if (m_inApp) {
            m_inApp = false;
            if (onInAppChange)
                onInAppChange(false);
            return;
        }
        m_visible = false;
    }
    bool inApp() const override { return m_inApp; }
    void preset(const CapturePreset &p) override { lastPreset = p; }

    std::optional<CapturePreset> lastPreset;

private:
    bool m_built = false;
    bool m_visible = false;
    bool m_inApp = false;
};

class HeadlessStatusItem : public StatusItemPort {
public:
    std::optional<QPoint> cloudPoint() const override { return std::nullopt; }
    void flightLaunched() override { ++inFlight; }
    void landed() override { inFlight = qMax(0, inFlight - 1); }
    int inFlight = 0;
};

class HeadlessTour : public TourPort {
public:
    bool active() const override { return m_active; }
    Step step() const override { return m_step; }
    void setStep(Step s) override { m_step = s; }
    void reset(Mode mode) override
    {
        lastMode = mode;
        m_active = true;
        m_step = Step::welcome;
    }
    void openSheet() override { ++sheetsOpened; }
    void complete() override
    {
        m_active = false;
        ++completed;
    }
    void beginInvite(const QString &link, bool demo) override
    {
        invites.append(link);
        Q_UNUSED(demo);
    }
    void setActive(bool on) { m_active = on; }
    bool available() const override { return present; }

    bool present = true;
    std::optional<Mode> lastMode;
    int sheetsOpened = 0;
    int completed = 0;
    QStringList invites;

private:
    bool m_active = false;
    Step m_step = Step::welcome;
};

// The stand-in's change signal.
class UpdateChanges : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void changed();
};

class HeadlessUpdate : public UpdatePort {
public:
    void start() override { started = true; }
    void setFailed(bool f) override { failed = f; }
    bool checkForUpdates() override
    {
        ++checks;
        return false;
    }
    std::optional<Offer> pending() const override { return offer; }
    QMetaObject::Connection subscribe(QObject *context, std::function<void()> changed) override
    {
        return QObject::connect(&changes, &UpdateChanges::changed, context, [changed] { changed(); });
    }

    bool started = false;
    bool failed = false;
    int checks = 0;
    std::optional<Offer> offer; // tests set it and emit changes.changed()
    UpdateChanges changes;
};

class HeadlessUpdateCard : public UpdateCardPort {
public:
    void show() override
    {
        m_visible = true;
        ++shown;
    }
    bool visible() const override { return m_visible; }
    void setVisible(bool on) { m_visible = on; }
    int shown = 0;

private:
    bool m_visible = false;
};

class HeadlessCheckIn : public CheckInPort {
public:
    Stage stage() const override { return m_stage; }
    void setCallbacks(const Callbacks &c) override { callbacks = c; }
    QString title() const override { return m_title; }
    void setTitle(const QString &t) override { m_title = t; }
    QString item() const override { return m_item; }
    void setItem(const QString &i) override { m_item = i; }
    QString since() const override { return m_since; }
    void setSince(const QString &s) override { m_since = s; }
    QList<Pick> picks() const override { return m_picks; }
    void setPicks(const QList<Pick> &p) override { m_picks = p; }
    void setDoneOrdinal(int o) override { doneOrdinal = o; }
    bool pressedSwitch() const override { return m_pressedSwitch; }
    void setPressedSwitch(bool on) override { m_pressedSwitch = on; }
    bool pressedKeep() const override { return m_pressedKeep; }
    void setPressedKeep(bool on) override { m_pressedKeep = on; }
    bool showBackoff() const override { return m_showBackoff; }
    void setShowBackoff(bool on) override { m_showBackoff = on; }
    void go(Stage s) override { m_stage = s; }
    void show() override { m_visible = true; }
    void hide() override { m_visible = false; }
    void dismissUpward() override
    {
        m_visible = false;
        ++dismissedUpward;
    }
    bool visible() const override { return m_visible; }

    Callbacks callbacks;
    int doneOrdinal = 1;
    int dismissedUpward = 0;

private:
    Stage m_stage = Stage::ask;
    QString m_title;
    QString m_item;
    QString m_since;
    QList<Pick> m_picks;
    bool m_pressedSwitch = false;
    bool m_pressedKeep = false;
    bool m_showBackoff = false;
    bool m_visible = false;
};

class HeadlessResume : public ResumePort {
public:
    void show(const ResumePrompt &p) override
    {
        prompt = p;
        m_visible = true;
        ++shown;
    }
    void hide(bool animated) override
    {
        Q_UNUSED(animated);
        m_visible = false;
    }
    bool visible() const override { return m_visible; }

    std::optional<ResumePrompt> prompt;
    int shown = 0;

private:
    bool m_visible = false;
};

class HeadlessTeam : public TeamPort {
public:
    void start() override { ++starts; }
    bool handle(const QString &address) override
    {
        const QUrl url(address);
        handled.append(url);
        return address.startsWith(QLatin1String("varno://auth-callback"))
            && url.host() == QLatin1String("auth-callback");
    }
    void leave(const Team &team) override { left.append(team.id); }
    void pushMyPhoto() override { ++photoPushes; }
    void stop() override { ++stops; }

    int starts = 0;
    int stops = 0;
    QList<QUrl> handled;
    QList<QUuid> left;
    int photoPushes = 0;
};

class HeadlessControl : public ControlPort {
public:
    void start() override { ++starts; }
    void stop() override { ++stops; }
    int starts = 0;
    int stops = 0;
};

} // namespace varno
