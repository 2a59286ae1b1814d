/*
 * Builds an AppDelegate whose folder, clock, delays and cards are under the test's control. A test
 * that needs saved state calls seed first, then create or launch; until then store, ui and edit
 * have no delegate to work on. The factories give the delegate ownership and leave a raw pointer
 * here, through which tests read what was shown and fire callbacks.
 */
#pragma once

#include "app/AppDelegate.h"
#include "app/AppFakes.h"
#include "model/AppState.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

// A delegate on a temporary folder with a fake clock, manual delays and the
// in-memory stand-ins, so each test sees what the delegate did.
class DelegateTest : public ::testing::Test {
protected:
    // clock is declared before scopedClock and scheduler, so it exists when both take it. Test
    // mode points the standard paths away from the user's own folders.
    DelegateTest() : scopedClock(clock), scheduler(clock) { QStandardPaths::setTestModeEnabled(true); }
    ~DelegateTest() override
    {
        // The delegate holds plain pointers to the clock, the scheduler and the fakes, so it must
        // end before they do.
        delegate.reset();
    }

    // Writes state.json before the store reads it.
    void seed(const std::function<void(AppState &)> &f)
    {
        AppState s;
        f(s);
        QFile file(dir.filePath(QStringLiteral("state.json")));
        // A failed open leaves this function alone; the calling test goes on without the seeded
        // state.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is flushed and closed as it goes out of scope, so a delegate built after seed
        // returns finds it whole.
        file.write(encodeState(s).value());
    }

    void create(QStringList args = {})
    {
        varno::AppDelegate::Deps d;
        d.store.folder = dir.path();
        d.store.clock = &clock;
        d.store.scheduler = &scheduler;
        d.arguments = args;
        d.scheduler = &scheduler;
        d.idle = &idle;
        d.hotKeys = realHotKeys ? nullptr : &hotKeys;
        d.copies = &copies;
        // Tests move the clock and call the reminder's step themselves.
        d.reminderTimer = false;
        d.settingsFile = dir.filePath(QStringLiteral("settings.ini"));
        auto tourOwned = std::make_unique<varno::HeadlessTour>();
        // Taken before the move, which empties tourOwned.
        tour = tourOwned.get();
        d.tour = std::move(tourOwned);
        d.makeCapture = [this](Store &) {
            auto c = std::make_unique<varno::HeadlessCapture>();
            capture = c.get();
            return c;
        };
        d.makeTeam = [this](Store &) {
            auto t = std::make_unique<varno::HeadlessTeam>();
            team = t.get();
            return t;
        };
        d.makeCheckIn = [this] {
            auto c = std::make_unique<varno::HeadlessCheckIn>();
            checkIn = c.get();
            return c;
        };
        d.makeResume = [this] {
            auto r = std::make_unique<varno::HeadlessResume>();
            resume = r.get();
            return r;
        };
        d.makeUpdate = [this](Store &) {
            auto u = std::make_unique<varno::HeadlessUpdate>();
            update = u.get();
            return u;
        };
        d.makeUpdateCard = [this](varno::UpdatePort &) {
            auto u = std::make_unique<varno::HeadlessUpdateCard>();
            updateCard = u.get();
            return u;
        };
        d.makeControl = [this](Store &) {
            auto c = std::make_unique<varno::HeadlessControl>();
            control = c.get();
            return c;
        };
        // On a second call the new delegate is built before the old one is destroyed, so a test
        // that starts over resets delegate first.
        delegate = std::make_unique<varno::AppDelegate>(std::move(d));
    }

    void launch(QStringList args = {})
    {
        create(args);
        delegate->launch();
    }

    Store &store() { return delegate->store(); }
    varno::UIState &ui() { return delegate->ui(); }

    void edit(const std::function<void(AppState &)> &f)
    {
        // f changes a copy, and the result goes back through setS in one write.
        AppState s = store().s();
        f(s);
        store().setS(s);
    }

    // Shows the main window and waits until it is the active window.
    bool focusMainWindow()
    {
        delegate->showWindow();
        // Gives up after 2 s and returns false, so the caller has to check the result.
        return QTest::qWaitForWindowActive(delegate->window(), 2000);
    }

    bool realHotKeys = false; // the X11 grab instead of the fake backend
    QTemporaryDir dir;
    FakeClock clock;
    ScopedClock scopedClock;
    ManualScheduler scheduler;
    FakeIdle idle;
    FakeHotKeys hotKeys;
    FakeCopies copies;
    varno::HeadlessTour *tour = nullptr;
    varno::HeadlessCapture *capture = nullptr;
    varno::HeadlessTeam *team = nullptr;
    varno::HeadlessCheckIn *checkIn = nullptr;
    varno::HeadlessResume *resume = nullptr;
    varno::HeadlessUpdate *update = nullptr;
    varno::HeadlessUpdateCard *updateCard = nullptr;
    varno::HeadlessControl *control = nullptr;
    std::unique_ptr<varno::AppDelegate> delegate;
};

// The visible message boxes of one name.
inline QList<QMessageBox *> visibleBoxes(const QString &name)
{
    QList<QMessageBox *> out;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // Closed boxes that are not yet deleted are still top-level widgets, hence the visibility
        // check.
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->objectName() == name && box->isVisible())
            out.append(box);
    }
    return out;
}

// An onboarded state with a now item started at `at`.
inline void onboardedWithNow(AppState &s, const QDateTime &at, const QDateTime &lastActive)
{
    s.onboarded = true;
    NowItem n;
    n.title = QStringLiteral("보고서 쓰기");
    n.folder = QStringLiteral("일");
    n.context = QStringLiteral("메모");
    n.at = at;
    s.now = n;
    s.lastActiveAt = lastActive;
}

inline Card card(const QString &text)
{
    // A fresh id each time keeps two cards with the same text apart.
    Card c;
    c.id = QUuid::createUuid();
    c.text = text;
    c.createdAt = Clock::now();
    return c;
}
