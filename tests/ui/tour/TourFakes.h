/*
 * Test doubles that record what the tour controller does to its screens, and a fixture that wires
 * a controller to them. A test calls the controller, which calls the fakes; the test then reads
 * their public fields or fires a stored callback to play the outside world. Time stands still
 * until the test advances the scheduler, and team answers wait in lists until they are invoked.
 * The fixture fills the store before it builds the controller, which keeps raw pointers to the
 * fixture's members.
 */
#pragma once
// Stand-ins for the screens the tour drives, and a store with a scheduler the test moves.

#include "ui/tour/TourController.h"

#include "app/UIState.h"
#include "store/StoreFixture.h"

#include <QList>

namespace tourtest {

using namespace varno;
using namespace varno::tour;

// Pill and popover state is kept in plain fields, so a test can read what the controller last
// asked for and set where the item is.
class FakeStatus final : public StatusItemPort {
public:
    std::optional<QPoint> cloudPoint() const override { return std::nullopt; }
    std::optional<QRect> itemRect() const override { return item; }
    void flightLaunched() override {}
    void landed() override {}
    void showPopover(bool) override
    {
        open = true;
        // Counts calls, not openings: showing a popover that is already open adds one too.
        ++popoversShown;
    }
    void closePopover() override { open = false; }
    bool popoverOpen() const override { return open; }
    void setPick(std::optional<StatusPick> p) override { pick = std::move(p); }
    void setPillHidden(bool on) override
    {
        hidden = on;
        // Shared by both pill setters and raised even when the value stays the same, so repeated
        // writes show up in the count.
        ++pillWrites;
    }
    void setPillHighlight(bool on) override
    {
        highlight = on;
        ++pillWrites;
    }
    // A press on the item as the tray sees it.
    void press()
    {
        // The tour gets the press first. When its hook returns true the press is used up and the
        // popover does not toggle; with no hook, or a false answer, it toggles as usual.
        if (tourClick && tourClick())
            return;
        if (open)
            closePopover();
        else
            showPopover(false);
    }

    std::optional<QRect> item; // where the tray shows the item, or its stand-in without a tray
    bool open = false;
    int popoversShown = 0;
    std::optional<StatusPick> pick;
    bool hidden = false;
    bool highlight = false;
    int pillWrites = 0;
};

// Quick capture holding a tour sheet the way the panel does: hiding it calls the close hook.
class FakeCapture final : public HeadlessCapture {
public:
    void showTour(const TourSheetConfig &c) override
    {
        show();
        config = c;
        ++tourShows;
    }
    void hide() override
    {
        HeadlessCapture::hide();
        if (config) {
            // Cleared before the hook runs, so a hook that hides the panel again finds no sheet
            // and is not called a second time.
            config.reset();
            if (onTourClose)
                onTourClose();
        }
    }
    void launchFly() override { ++flights; }
    // Return in the guided sheet.
    void submit()
    {
        // Does nothing unless a tour sheet is up. It does not hide the panel itself; that is left
        // to the save hook.
        if (config && onTourSave)
            onTourSave();
    }

    std::optional<TourSheetConfig> config;
    int tourShows = 0;
    int flights = 0;
};

class FakeSheet final : public TourSheetModel {
public:
    QString text() const override { return m_text; }
    QStringList folders() const override { return m_folders; }
    Store::CaptureTarget target() const override { return m_target; }
    void setShake(bool on) override { shake = on; }

    QString m_text;
    QStringList m_folders;
    Store::CaptureTarget m_target;
    bool shake = false;
};

// Team sync whose answers the test releases when it wants.
class FakeTeam final : public TourTeam {
public:
    std::optional<QString> email() const override { return m_email; }
    bool busy() const override { return false; }
    std::optional<QString> error() const override { return m_error; }
    void setError(const std::optional<QString> &e) override { m_error = e; }
    void setRememberedInvite(const QString &code) override { remembered = code; }
    void resetLogin() override { ++loginResets; }
    bool previewUnknown() const override { return unknown; }
    void preview(const QString &code, std::function<void(std::optional<team::InvitePreview>)> done) override
    {
        // Answers are kept in the order asked, so index 0 is the oldest request and can be
        // answered after a newer one.
        previews.append({code, std::move(done)});
    }
    void joinTeam(const QString &code, std::function<void(std::optional<Team>)> done) override
    {
        joins.append({code, std::move(done)});
    }
    void whenSignedIn(const QString &, std::function<void()> then, std::function<void(bool)> done) override
    {
        // A signed-in user gets done(true) at once and `then` is dropped. Otherwise `then` waits
        // in `pending`, where a second call replaces the first. Firing `pending` does not set the
        // e-mail; the test does that itself.
        if (m_email) {
            done(true);
            return;
        }
        pending = std::move(then);
        done(false);
    }

    std::optional<QString> m_email;
    std::optional<QString> m_error;
    std::optional<QString> remembered;
    bool unknown = false; // the last empty preview: no team has the code
    int loginResets = 0;
    QList<std::pair<QString, std::function<void(std::optional<team::InvitePreview>)>>> previews;
    QList<std::pair<QString, std::function<void(std::optional<Team>)>>> joins;
    std::function<void()> pending;
};

class TourTest : public StoreTest {
protected:
    void SetUp() override
    {
        AppState s = fresh();
        s.folderOrder = {QStringLiteral("여행")};
        // The subscript alone creates the folder's empty entry, to match its name in folderOrder.
        s.folders[QStringLiteral("여행")];
        make(s);
        TourController::Deps d;
        d.tour = &tour;
        d.store = &store();
        d.ui = &ui;
        d.status = &status;
        d.capture = &capture;
        d.sheet = &sheet;
        d.team = &team;
        d.scheduler = &m_scheduler;
        ctl = std::make_unique<TourController>(d);
        ctl->openWorkspace = [this](Pane p) { opened.append(p); };
        ctl->activate = [this] { ++activations; };
        ctl->copyText = [this](const QString &t) { clipboard = t; };
        sheet.m_folders = store().captureFolders(Store::CaptureTarget::me());
    }

    // The delegate's first launch.
    void launch(TourMode mode = TourMode::personal)
    {
        ctl->reset(mode);
        tour.setStep(TourStep::welcome);
    }
    // Runs what is due at the current moment without moving the clock.
    void turn() { m_scheduler.advance(0); }
    void type(const QString &text, Store::CaptureTarget target = Store::CaptureTarget::me())
    {
        sheet.m_text = text;
        sheet.m_target = target;
        // Folders depend on the target, so they are refreshed with it; otherwise the sheet would
        // offer the previous target's folders.
        sheet.m_folders = store().captureFolders(target);
    }
    // Hot key, type, Return.
    void capture1(const QString &text, Store::CaptureTarget target = Store::CaptureTarget::me())
    {
        // Has to come first: submit() is ignored while the capture holds no tour sheet.
        ctl->openSheet();
        type(text, target);
        capture.submit();
    }
    Team addTeam(const QString &name, bool remote, const QString &code = QStringLiteral("abcd1234"))
    {
        Team t = Team::create(name);
        t.remote = remote;
        t.inviteCode = code;
        AppState s = store().s();
        s.teams.append(t);
        store().setS(s);
        // Read back from the store, so the test gets the team as stored; value() throws if it did
        // not arrive.
        return store().team(t.id).value();
    }

    Tour tour;
    UIState ui;
    FakeStatus status;
    FakeCapture capture;
    FakeSheet sheet;
    FakeTeam team;
    // Declared after the fakes it points to, so it is destroyed before them.
    std::unique_ptr<TourController> ctl;
    QList<Pane> opened;
    int activations = 0;
    QString clipboard;
};

} // namespace tourtest
