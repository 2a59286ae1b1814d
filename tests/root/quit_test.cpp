// Quitting with text still in an editor: whatever the user typed, a syllable the input method is
// still composing included, is in state.json once the stop sequence has run. And a change the
// store takes after its last save (an editor committing as the window goes) is written, not
// dropped with the waiting save.
#include "support/RealApp.h"
#include "ui/doc/DocPanel.h"
#include "ui/parts/OrderSheet.h"
#include "ui/team/TeamDocPanel.h"
#include "ui/team/TeamSettings.h"
#include "ui/team/TeamStatusView.h"
#include "ui/text/MemoEditor.h"
#include "ui/text/NoteEditor.h"
#include "ui/text/RuledField.h"
#include "ui/text/TitleEditor.h"
#include "support/Wait.h"

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace varno;

namespace {

// Typed through the input method as a person types Korean: a finished run, then a syllable that
// is still being composed when the quit comes.
void typeComposing(QWidget *editor, const QString &done, const QString &composing)
{
    // The first event carries only a commit string, so "새 보고" becomes real text in the editor and
    // replaces the selection. The second has only preedit text: "서" is drawn at the cursor, but
    // the editor's own text does not contain it until it is committed. A save that merely read the
    // text back would therefore store "새 보고" and lose the last syllable.
    QInputMethodEvent finished;
    finished.setCommitString(done);
    QCoreApplication::sendEvent(editor, &finished);
    QInputMethodEvent marked(composing, {});
    QCoreApplication::sendEvent(editor, &marked);
}

// Selecting everything makes the next commit replace the seeded text instead of adding to it,
// which is why the expected value is the typed words alone. A widget that is neither a QLineEdit
// nor a QTextEdit is left as it is, so a new kind of editor needs a branch here.
void selectAll(QWidget *editor)
{
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        line->selectAll();
    else if (auto *text = qobject_cast<QTextEdit *>(editor))
        text->selectAll();
}

// Reads the folder through a second Store, so the check sees what loading gives back and not what
// the first store holds in memory. Call it only once the writing store has stopped or gone; the
// state is returned by value because the reader dies here.
AppState stateOnDisk(const QString &folder)
{
    StoreOptions o;
    o.folder = folder;
    Store read(o);
    return read.s();
}

// Ids that the cases use to open their item and find it again in the state read from disk. An id
// is null if its card could not be added.
struct Seeded {
    QUuid card, team, teamCard;
};

Seeded seed(Store &store)
{
    Seeded out;
    const std::optional<Card> card = store.addToInbox(QStringLiteral("보고서 쓰기"));
    out.card = card ? card->id : QUuid();
    Team team = Team::create(QStringLiteral("디자인팀"));
    // The copy is taken after the card was added, because setS puts back a whole state: a copy
    // from before would lose the card.
    AppState s = store.s();
    s.teams = {team};
    s.activeTeamID = team.id;
    s.teamEnabled = true;
    store.setS(s);
    // The team has to be in the store by now, since the folder and then the card are added to it
    // by id.
    store.addTeamFolder(team.id, QStringLiteral("개발"));
    const std::optional<TeamCard> tc = store.addTeamCard(team.id, QStringLiteral("개발"), QStringLiteral("시안 검토"));
    out.team = team.id;
    out.teamCard = tc ? tc->id : QUuid();
    store.addFolder(QStringLiteral("폴더 01"));
    return out;
}

// Searches every team and folder by id. If the card is gone, a default TeamCard comes back, so the
// caller's comparison decides the result.
TeamCard teamCardOf(const AppState &st, const Seeded &s)
{
    for (const Team &t : st.teams) {
        for (const TeamFolder &f : t.folders) {
            for (const TeamCard &c : f.cards) {
                if (c.id == s.teamCard)
                    return c;
            }
        }
    }
    return {};
}

// The team settings popover of the team pane, opened as its ⋮ button opens it.
teamui::TeamSettings *teamSettings(AppDelegate &app, const Seeded &s)
{
    app.ui().goTeam(s.team, Pane::team, app.store());
    teamui::TeamStatusView *view = nullptr;
    // The view is looked up again on each turn of the wait, so one that appears only after the
    // pane change is still found.
    if (!waitFor([&] { return (view = app.window()->findChild<teamui::TeamStatusView *>()) && view->isVisible(); }, 5000))
        return nullptr;
    // Kept outside the wait on purpose: a wait runs its condition repeatedly, and a toggle in
    // there could close what it had just opened.
    view->toggleSettings();
    return waitFor([&] { return view->settings() && view->settings()->isVisible(); }, 5000) ? view->settings()
                                                                                                   : nullptr;
}

// Waits up to five seconds for a visible T under the widget, passing over hidden ones. The wait's
// own result is dropped because a timeout leaves the pointer null, which the callers test for.
template <typename T>
T *waitForChild(QWidget *within, const QString &name = QString())
{
    T *found = nullptr;
    (void)::waitFor([&] {
        const QList<T *> all = within->findChildren<T *>(name);
        for (T *w : all) {
            if (w->isVisible()) {
                found = w;
                return true;
            }
        }
        return false;
    }, 5000);
    return found;
}

TEST(Quit, EveryOpenEditorIsSavedWithWhatIsStillComposing)
{
    struct Case {
        const char *what;
        // Opens the editor and returns it.
        std::function<QWidget *(AppDelegate &, const Seeded &)> open;
        // Run on the state read back from disk. The lambdas use value(0), which gives a default
        // value on an empty list, so a lost item shows as a mismatch and not as a crash.
        std::function<QString(const AppState &, const Seeded &)> stored;
        QString expected;
    };
    const Case cases[] = {
        {"card title",
         [](AppDelegate &app, const Seeded &s) -> QWidget * {
             app.ui().go(Pane::works);
             app.ui().setOpenNote(s.card);
             auto *panel = waitForChild<doc::DocPanel>(app.window());
             return panel ? panel->titleEditor() : nullptr;
         },
         [](const AppState &st, const Seeded &) { return st.inbox.value(0).text; }, QStringLiteral("새 보고서")},
        {"card memo",
         [](AppDelegate &app, const Seeded &s) -> QWidget * {
             app.ui().go(Pane::works);
             app.ui().setOpenNote(s.card);
             auto *panel = waitForChild<doc::DocPanel>(app.window());
             return panel && panel->memoArea() ? panel->memoArea()->editor()->view() : nullptr;
         },
         [](const AppState &st, const Seeded &) { return st.inbox.value(0).note; }, QStringLiteral("새 보고서")},
        {"team card title",
         [](AppDelegate &app, const Seeded &s) -> QWidget * {
             app.ui().goTeam(s.team, Pane::teamhome, app.store());
             app.ui().setTeamDoc(TeamDocRef{s.team, s.teamCard});
             auto *panel = waitForChild<teamui::TeamDocPanel>(app.window());
             return panel ? panel->titleEditor() : nullptr;
         },
         [](const AppState &st, const Seeded &s) { return teamCardOf(st, s).text; },
         QStringLiteral("새 보고서")},
        {"team card memo",
         [](AppDelegate &app, const Seeded &s) -> QWidget * {
             app.ui().goTeam(s.team, Pane::teamhome, app.store());
             app.ui().setTeamDoc(TeamDocRef{s.team, s.teamCard});
             auto *panel = waitForChild<teamui::TeamDocPanel>(app.window());
             return panel && panel->memoArea() ? panel->memoArea()->editor()->view() : nullptr;
         },
         [](const AppState &st, const Seeded &s) { return teamCardOf(st, s).note; },
         QStringLiteral("새 보고서")},
        {"user's name",
         [](AppDelegate &app, const Seeded &) -> QWidget * {
             app.ui().go(Pane::account);
             return waitForChild<text::RuledField>(app.window(), QStringLiteral("name"));
         },
         [](const AppState &st, const Seeded &) { return st.userName; }, QStringLiteral("새 보고서")},
        {"folder rename in the folder order sheet",
         [](AppDelegate &app, const Seeded &) -> QWidget * {
             app.ui().go(Pane::works);
             app.ui().setFolderSheet(true);
             auto *sheet = waitForChild<parts::OrderSheet>(app.window(), QStringLiteral("folderOrderSheet"));
             if (!sheet)
                 return nullptr;
             // The name must match the folder that seed() adds, and the field is asked for only
             // after the rename has begun.
             sheet->startRename(QStringLiteral("폴더 01"));
             return sheet->renameField();
         },
         [](const AppState &st, const Seeded &) { return st.folderOrder.value(0); }, QStringLiteral("새 보고서")},
        {"team name in the team settings",
         [](AppDelegate &app, const Seeded &s) -> QWidget * {
             teamui::TeamSettings *settings = teamSettings(app, s);
             return settings ? settings->nameField() : nullptr;
         },
         [](const AppState &st, const Seeded &) { return st.teams.value(0).name; }, QStringLiteral("새 보고서")},
        {"team description in the team settings",
         [](AppDelegate &app, const Seeded &s) -> QWidget * {
             teamui::TeamSettings *settings = teamSettings(app, s);
             return settings ? settings->descField() : nullptr;
         },
         [](const AppState &st, const Seeded &) { return st.teams.value(0).desc; }, QStringLiteral("새 보고서")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own application and folder, so one case's edit cannot satisfy
        // another's check. With the card title, "보고서 쓰기" is selected, "새 보고" replaces it, "서" is
        // left composing, and "새 보고서" must be on disk.
        testapp::RealApp real;
        ASSERT_TRUE(real.seed(testapp::kOnboarded));
        AppDelegate &app = real.launch();
        // A widget has keyboard focus only in an active window, so the focus wait below depends on
        // this.
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.window(), 5000));
        const Seeded s = seed(app.store());
        QWidget *editor = c.open(app, s);
        ASSERT_NE(editor, nullptr);
        editor->setFocus();
        ASSERT_TRUE(waitFor([&] { return editor->hasFocus(); }, 5000));
        selectAll(editor);
        typeComposing(editor, QStringLiteral("새 보고"), QStringLiteral("서"));
        // The quit comes a moment later, focus still in the editor and the syllable unfinished.
        QTest::qWait(50);
        real.terminate();
        // Read while `real` is still in scope, as the folder belongs to it. EXPECT lets the
        // remaining cases run after a mismatch, whereas a failed ASSERT above ends the whole test.
        EXPECT_EQ(c.stored(stateOnDisk(real.dir.path()), s).toStdString(), c.expected.toStdString());
    }
}

TEST(Quit, AChangeAfterTheLastSaveIsWrittenWhenTheStoreGoes)
{
    // Declared outside the block so that the folder outlives the store and can still be read
    // afterwards.
    QTemporaryDir dir;
    {
        StoreOptions o;
        o.folder = dir.path();
        o.saveDelay = 60; // far beyond this test
        Store store(o);
        // Settles everything so far on disk, which leaves the card added next as the only unsaved
        // change. With the long delay, its write has to come from the store's destruction at the
        // closing brace.
        store.saveNowAndWait();
        store.addToInbox(QStringLiteral("마지막에 적은 일"));
    }
    EXPECT_EQ(stateOnDisk(dir.path()).inbox.value(0).text.toStdString(), "마지막에 적은 일");
}

} // namespace
