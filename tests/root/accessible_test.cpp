// The composed window as a screen reader has it: each control found by its role and name in the
// accessibility tree and pressed there does what a click does; no node reads out an id; what is
// hidden is not in the tree.
#include "store/Store.h"
#include "support/RealApp.h"
#include "ui/capture/CaptureModel.h"
#include "ui/capture/CapturePanel.h"
#include "ui/parts/OrderSheet.h"
#include "ui/support.h"

#include <QAccessible>
#include <QFile>
#include <QMainWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace varno;

namespace {

// The shown nodes under `root`, depth first.
void shownNodes(QAccessibleInterface *root, QList<QAccessibleInterface *> &out, int depth = 0)
{
    // An invisible or invalid node ends the walk for its whole subtree, so a child is not listed
    // under a hidden parent even if its own state says visible. The root is depth 0 and depth 60
    // still passes, so at most 61 levels are walked; the limit also ends the recursion should the
    // tree loop back on itself.
    if (!root || !root->isValid() || root->state().invisible || depth > 60)
        return;
    // The parent goes in before its children, so a shown root is itself the first entry. The list
    // is appended to and not cleared here, so callers pass an empty one.
    out.append(root);
    for (int i = 0; i < root->childCount(); ++i)
        shownNodes(root->child(i), out, depth + 1);
}

// One "role number:name" line per node, in the order given. The tests print it when a control is
// not found, to show what the tree held instead.
QString describe(const QList<QAccessibleInterface *> &nodes)
{
    QString s;
    for (QAccessibleInterface *n : nodes)
        s += QString::number(int(n->role())) + QLatin1Char(':') + n->text(QAccessible::Name) + QLatin1Char('\n');
    return s;
}

// Launches the application over a seeded state, puts a few cards of its own into the store, and
// shows the window. Each test that uses it makes a fresh one, so changes made in one test do not
// reach the next.
struct App {
    App()
    {
        const QDateTime now = QDateTime::currentDateTime();
        EXPECT_TRUE(real.seed(testapp::kOnboarded));
        app = &real.launch();

        // A copy of the whole state is edited and set back, so what the seed gave and this code
        // does not touch stays as it was.
        AppState s = app->store().s();
        Card old = Card::create(QStringLiteral("오래된 일"));
        // The date is moved back ten days after creation, so that this card turns up among
        // staleCards(); the review case below follows it by the id kept in `stale`.
        old.createdAt = now.addDays(-10);
        stale = old.id;
        Card fresh = Card::create(QStringLiteral("새 일"));
        s.folderOrder = {QStringLiteral("집")};
        // The order matters: the old card is at index 0 and the fresh one at index 1, and the memo
        // case further down opens the card at index 1.
        s.folders.insert(QStringLiteral("집"), {old, fresh});
        Card gone = Card::create(QStringLiteral("버린 카드"));
        trashed = gone.id;
        // One card here is what makes the archive tab read "휴지통 1", the name the first test looks
        // for.
        s.trash = {gone};
        app->store().setS(s);

        window = app->window();
        window->resize(1200, 800);
        window->show();
        // Nodes in the invisible state are skipped by the walk, so nothing is looked up before the
        // window is really on screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    QList<QAccessibleInterface *> tree() const
    {
        // Walked anew on each call, so a lookup that is retried sees rows made or hidden since the
        // last try.
        QList<QAccessibleInterface *> nodes;
        shownNodes(QAccessible::queryAccessibleInterface(window), nodes);
        return nodes;
    }
    // The shown node of `role` whose name is `name` (or starts with it, for rows that also read
    // their details).
    QAccessibleInterface *find(QAccessible::Role role, const QString &name) const
    {
        QAccessibleInterface *found = nullptr;
        // The result of the wait is dropped on purpose: `found` stays null when time runs out, and
        // the callers test the pointer. The assignment inside the return is meant too; it keeps
        // the node and ends the wait at once. The first match in depth-first order wins, so "휴지통"
        // finds the tab reading "휴지통 1".
        waitFor([&] {
            for (QAccessibleInterface *n : tree())
                if (n->role() == role && n->text(QAccessible::Name).startsWith(name))
                    return bool(found = n);
            return false;
        }, 3000);
        return found;
    }

    testapp::RealApp real;
    AppDelegate *app = nullptr;
    QMainWindow *window = nullptr;
    QUuid stale, trashed;
};

// A step in a sequence run on one App: `setup` brings the screen to where the control is shown,
// and may be empty when the step before already left it there.
struct Case {
    const char *what;
    std::function<void(App &)> setup;
    QAccessible::Role role;
    const char *name;
    std::function<bool(App &)> pressed; // holds once the press did what a click does
};

// The cases share one App and run in order, each starting from what the one before left behind. A
// lookup that fails therefore ends the test with ASSERT, as later steps build on it, while a press
// without effect is noted and the run goes on.
TEST(Accessible, EveryScreenControlIsFoundByNameAndPressedLikeAClick)
{
    App a;
    UIState &ui = a.app->ui();
    Store &store = a.app->store();
    // A setup also undoes the previous press or makes sure the goal does not hold yet: the first
    // goes to the now pane, so that reaching the works pane can come from the press. Moving or
    // removing a case changes the start of those after it.
    const Case cases[] = {
        {"sidebar row", [](App &a) { a.app->ui().go(Pane::now); }, QAccessible::Button, "할 일",
         [](App &a) { return a.app->ui().pane() == Pane::works; }},
        {"profile row", [](App &a) { a.app->ui().go(Pane::works); }, QAccessible::Button, "민지",
         [](App &a) { return a.app->ui().profileMenu(); }},
        {"icon button named by its help text", [](App &a) { a.app->ui().setProfileMenu(false); }, QAccessible::Button,
         "폴더 정리", [](App &a) { return a.app->ui().folderSheet(); }},
        {"painted works row", [](App &a) { a.app->ui().setFolderSheet(false); }, QAccessible::ListItem, "새 일",
         [](App &a) { return a.app->ui().openNote().has_value(); }},
        {"archive tab", [](App &a) { a.app->ui().closePanels(); a.app->ui().go(Pane::archive); }, QAccessible::Button,
         "휴지통 1", [](App &a) { return a.app->ui().archiveTab() == QStringLiteral("trash"); }},
        {"trash row link", {}, QAccessible::Link, "되돌리기", [](App &a) { return a.app->store().s().trash.isEmpty(); }},
        {"review row link", [](App &a) { a.app->ui().setPanel(SidePanel::review()); }, QAccessible::Link, "남기기",
         [](App &a) {
             // The press must take the old card out of the list. Other stale cards may remain, and
             // an empty list passes as well.
             const QList<Store::StaleCard> rows = a.app->store().staleCards();
             return std::none_of(rows.begin(), rows.end(), [&](const Store::StaleCard &c) { return c.card.id == a.stale; });
         }},
        {"review close (painted text button)", {}, QAccessible::Button, "닫기",
         [](App &a) { return !a.app->ui().panel().has_value(); }},
    };
    // Not anchored, so an id anywhere inside a longer name is caught. It takes lower-case hex
    // digits, the way QUuid writes them.
    static const QRegularExpression uuid(QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.setup)
            c.setup(a);
        QAccessibleInterface *node = a.find(c.role, QString::fromUtf8(c.name));
        // The tree is printed with the failure, which tells a missing control from one with
        // another name or role.
        ASSERT_NE(node, nullptr) << describe(a.tree()).toStdString();
        ASSERT_NE(node->actionInterface(), nullptr);
        EXPECT_TRUE(node->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // The press goes through the accessibility interface, with no mouse event, so it works for
        // painted rows and links that have no widget of their own.
        node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // What the press did is read from the application's state and not from `node`, which may
        // be gone once the screen has changed.
        EXPECT_TRUE(waitFor([&] { return c.pressed(a); }, 3000));

        // Nothing on screen reads out an id, a key or an empty pair, and nothing hidden is read.
        for (QAccessibleInterface *n : a.tree()) {
            const QString name = n->text(QAccessible::Name);
            EXPECT_FALSE(uuid.match(name).hasMatch()) << name.toStdString();
            EXPECT_FALSE(name.startsWith(QStringLiteral("p:")) || name.startsWith(QStringLiteral("f:"))
                         || name.startsWith(QStringLiteral("t:")) || name == QStringLiteral(", "))
                << name.toStdString();
            // A node that stands for something other than a widget gives null here and skips the
            // visibility check; its name has been checked already.
            if (auto *w = qobject_cast<QWidget *>(n->object())) {
                EXPECT_TRUE(w->isVisible()) << w->metaObject()->className() << " " << name.toStdString();
            }
        }
    }
    (void)ui;
    (void)store;
}

// A button's state follows what it shows: the selected tab and navigation row, the checked
// menu line of the card's folder.
TEST(Accessible, SelectedTabsAndRowsReadAsSelected)
{
    App a;
    a.app->ui().go(Pane::archive);
    QAccessibleInterface *done = a.find(QAccessible::Button, QStringLiteral("끝낸 것"));
    // Matched by its start, since the tab's label also carries the count of cards in the trash.
    QAccessibleInterface *trash = a.find(QAccessible::Button, QStringLiteral("휴지통"));
    QAccessibleInterface *nav = a.find(QAccessible::Button, QStringLiteral("끝난 일"));
    ASSERT_TRUE(done && trash && nav);
    // All three are read in one condition, so they have to hold at the same moment; the unselected
    // tab is checked too, or two tabs reading selected would pass.
    EXPECT_TRUE(waitFor([&] { return done->state().selected && !trash->state().selected && nav->state().selected; }));
    a.app->ui().setArchiveTab(QStringLiteral("trash"));
    EXPECT_TRUE(waitFor([&] { return !done->state().selected && trash->state().selected; }));
}

// Every team has "팀 현황", "팀 작업들" and "접기": each is read with its own team's name.
TEST(Accessible, EachTeamsRowsReadTheirTeam)
{
    App a;
    AppState s = a.app->store().s();
    s.teamEnabled = true;
    s.teams = {Team::create(QStringLiteral("디자인팀")), Team::create(QStringLiteral("마케팅"))};
    a.app->store().setS(s);
    for (const char *name : {"팀 현황", "팀 작업들", "접기"}) {
        SCOPED_TRACE(name);
        QStringList teams;
        ASSERT_TRUE(waitFor([&] {
            // Emptied on each try, or names gathered in an earlier try would be counted again and
            // the size could reach 2 with one row shown.
            teams.clear();
            for (QAccessibleInterface *n : a.tree())
                if (n->text(QAccessible::Name) == QString::fromUtf8(name))
                    teams << n->text(QAccessible::Description);
            // Exactly one row per team: a missing row and a doubled one both fail.
            return teams.size() == 2;
        }, 3000)) << describe(a.tree()).toStdString();
        // Sorted so that the test rests on which teams are read and not on the order of the rows.
        teams.sort();
        EXPECT_EQ(teams, (QStringList{QStringLiteral("디자인팀"), QStringLiteral("마케팅")}));
    }
}

// The folder sheet's rows can be pressed (a press renames, as a double click does); a works row
// whose panel closed no longer reads selected; the capture panel is a dialog whose picked folder
// chip and chosen destination read checked.
TEST(Accessible, SheetRowsPressAndPickedThingsReadAsPicked)
{
    App a;
    UIState &ui = a.app->ui();
    ui.go(Pane::works);
    QAccessibleInterface *row = a.find(QAccessible::ListItem, QStringLiteral("새 일"));
    ASSERT_NE(row, nullptr);
    row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(waitFor([&] { return ui.openNote().has_value(); }, 3000));
    ui.setOpenNote(std::nullopt);
    // Looked up again, because the row found before the panel opened and closed may have been
    // replaced.
    row = a.find(QAccessible::ListItem, QStringLiteral("새 일"));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(waitFor([&] { return !row->state().selected; }, 3000));

    ui.setFolderSheet(true);
    QAccessibleInterface *folder = a.find(QAccessible::ListItem, QStringLiteral("집"));
    ASSERT_NE(folder, nullptr);
    ASSERT_NE(folder->actionInterface(), nullptr);
    folder->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    auto *sheet = a.window->findChild<parts::OrderSheet *>(QStringLiteral("folderOrderSheet"));
    ASSERT_NE(sheet, nullptr);
    // The press on the row is judged by the sheet's own record of which folder is being renamed.
    EXPECT_TRUE(waitFor([&] { return sheet->renaming() == QStringLiteral("집"); }, 3000));
    ui.setFolderSheet(false);

    auto *panel = dynamic_cast<capture::CapturePanel *>(a.app->capture());
    ASSERT_NE(panel, nullptr);
    panel->show();
    // Set through the model and not by a press, so the chip's checked state has to follow the
    // model.
    panel->model().setFolder(QStringLiteral("집"));
    // The panel has a window of its own, which App::find does not reach as it starts from the main
    // window; the search below starts from this root instead.
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(panel->panelWindow());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->role(), QAccessible::Dialog);
    EXPECT_EQ(root->text(QAccessible::Name), QStringLiteral("담아두기"));
    const auto findIn = [&](QAccessible::Role role, const QString &name) {
        QAccessibleInterface *found = nullptr;
        waitFor([&] {
            QList<QAccessibleInterface *> nodes;
            shownNodes(root, nodes);
            // The whole name has to match here, where App::find takes a prefix.
            for (QAccessibleInterface *n : nodes)
                if (n->role() == role && n->text(QAccessible::Name) == name)
                    return bool(found = n);
            return false;
        }, 3000);
        return found;
    };
    QAccessibleInterface *chip = findIn(QAccessible::CheckBox, QStringLiteral("#집"));
    ASSERT_NE(chip, nullptr);
    EXPECT_TRUE(waitFor([&] { return chip->state().checked; }, 3000));
    // The destinations are looked up after the menu opens, since hidden nodes are left out of the
    // walk.
    panel->model().setMenuOpen(true);
    // The name is asked of the store, so the test follows whatever the store calls this
    // destination.
    QAccessibleInterface *dest = findIn(QAccessible::RadioButton, a.app->store().captureTargetName(Store::CaptureTarget::me()));
    ASSERT_NE(dest, nullptr);
    EXPECT_TRUE(waitFor([&] { return dest->state().checked; }, 3000));
    panel->dismiss();
}

// What a screen reader calls each plain text: a day's label heads its rows, a sentence is
// static text (never a heading), and an empty memo is "메모" with its placeholder said after.
TEST(Accessible, TextsAreReadAsWhatTheyAre)
{
    App a;
    AppState s = a.app->store().s();
    HistoryItem h;
    h.id = QUuid::createUuid();
    h.title = QStringLiteral("장보기");
    h.folder = QStringLiteral("집");
    h.endedAt = QDateTime::currentDateTime().addSecs(-60);
    // Counted back from the end: the item ended 60 seconds ago and began 660 seconds ago.
    h.at = h.endedAt.addSecs(-600);
    h.state = HistoryState::done;
    s.history = {h};
    a.app->store().setS(s);
    UIState &ui = a.app->ui();
    // One text to look for after its setup. `description` left at its default means the node must
    // have none, which is compared as strictly as a given one.
    struct Text {
        const char *what;
        std::function<void(App &)> setup;
        QAccessible::Role role;
        const char *name;
        const char *description = "";
    };
    // Run in order on one App: the search is cleared before the trash tab opens, and the trash is
    // emptied after its intro has been read with a card still in it.
    const Text texts[] = {
        {"a day's label", [](App &a) { a.app->ui().go(Pane::archive); }, QAccessible::Heading, "오늘"},
        {"a search that finds nothing", [](App &a) { a.app->ui().setArchiveQuery(QStringLiteral("zz")); },
         QAccessible::StaticText, "‘zz’가 들어간 끝낸 일이 없어요."},
        {"the trash's intro",
         [](App &a) {
             a.app->ui().setArchiveQuery(QString());
             a.app->ui().setArchiveTab(QStringLiteral("trash"));
         },
         QAccessible::StaticText, "안 하기로 한 것. 자동으로 지우지 않습니다."},
        {"an empty trash",
         [](App &a) {
             AppState s = a.app->store().s();
             s.trash.clear();
             a.app->store().setS(s);
         },
         QAccessible::StaticText, "지운 카드는 여기서 다시 꺼낼 수 있어요."},
        {"an empty memo",
         [&](App &a) {
             a.app->ui().go(Pane::works);
             // Index 1 is "새 일", whose note this test never fills in, so the editor shows its
             // placeholder.
             ui.setOpenNote(a.app->store().s().folders.value(QStringLiteral("집")).at(1).id);
         },
         QAccessible::EditableText, "메모", "메모를 남겨두세요. 다시 열었을 때 바로 이어갈 수 있게."},
    };
    for (const Text &t : texts) {
        SCOPED_TRACE(t.what);
        t.setup(a);
        const QString name = QString::fromUtf8(t.name);
        QAccessibleInterface *node = nullptr;
        const bool found = waitFor([&] {
            // The name alone picks the node and the role is judged afterwards. So a text under the
            // wrong role is still found and its real role is printed, while a text that is absent
            // leaves null and fails the check after the wait. Among several with the same name the
            // last one counts.
            node = nullptr;
            for (QAccessibleInterface *n : a.tree())
                if (n->text(QAccessible::Name) == name)
                    node = n;
            return node && node->role() == t.role;
        }, 3000);
        ASSERT_NE(node, nullptr) << describe(a.tree()).toStdString();
        EXPECT_TRUE(found) << int(node->role());
        EXPECT_EQ(node->text(QAccessible::Description), QString::fromUtf8(t.description));
        // Skipped for texts without a description, as the empty string would then be compared with
        // the name of each unnamed node.
        if (*t.description) {
            for (QAccessibleInterface *n : a.tree())
                EXPECT_NE(n->text(QAccessible::Name), QString::fromUtf8(t.description)) << "a placeholder read as a name";
        }
    }
}

// The tray popover's "끝냈어요" is read with the title it finishes, so a press by the now view's
// name never lands on it, and its own press finishes and closes the popover.
TEST(Accessible, ThePopoversFinishIsToldApartFromTheNowViews)
{
    App a;
    AppState s = a.app->store().s();
    NowItem now;
    now.folder = QStringLiteral("집");
    now.title = QStringLiteral("보고서 쓰기");
    now.at = QDateTime::currentDateTime().addSecs(-600);
    s.now = now;
    a.app->store().setS(s);
    a.app->ui().go(Pane::now);
    ASSERT_NE(a.app->status(), nullptr);
    a.app->status()->showPopover(false);
    ASSERT_TRUE(waitFor([&] { return a.app->status()->popoverOpen(); }, 3000));

    // Every window of the application, the popover's included.
    const auto named = [](const QString &prefix) {
        QList<QAccessibleInterface *> nodes, out;
        // Starting from the application object takes in its top-level windows, where App::tree()
        // would stop at the main window.
        shownNodes(QAccessible::queryAccessibleInterface(qApp), nodes);
        for (QAccessibleInterface *n : nodes)
            if (n->role() == QAccessible::Button && n->text(QAccessible::Name).startsWith(prefix))
                out << n;
        return out;
    };
    QList<QAccessibleInterface *> finishes;
    // The list is assigned inside the condition, so the one that satisfied the wait is the one
    // used below. Both the now view and the popover must be showing their button before the names
    // are compared.
    ASSERT_TRUE(waitFor([&] { return (finishes = named(QStringLiteral("끝냈어요"))).size() == 2; }, 3000))
        << finishes.size();
    QStringList names;
    for (QAccessibleInterface *n : finishes)
        names << n->text(QAccessible::Name);
    // Sorting puts the plain name first, as it is the beginning of the longer one, so the order of
    // the windows does not matter.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("끝냈어요"), QStringLiteral("끝냈어요 · 보고서 쓰기")}));

    // The separator in the prefix leaves out the now view's plain "끝냈어요". value(0) gives null for
    // an empty list, which the next check reports, where at(0) would stop the program.
    QAccessibleInterface *fromTray = named(QStringLiteral("끝냈어요 · ")).value(0);
    ASSERT_NE(fromTray, nullptr);
    // Confirms that the button belongs to another window than the main one before it is pressed.
    EXPECT_NE(fromTray->window(), a.window->windowHandle());
    fromTray->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(waitFor([&] { return !a.app->store().s().now && !a.app->status()->popoverOpen(); }, 3000));
}

} // namespace

// A name kept in an older state file, or edited there by hand, with controls, a direction
// override and spaces around it is read clean, as a typed one is: the profile row reads the name
// alone, the file is written back clean, and nothing else in the file is lost.
TEST(Accessible, AHostileNameFromTheStateFileIsReadClean)
{
    // Uses RealApp directly, because App sets parts of the state itself and here the seeded file
    // is what is being tested.
    testapp::RealApp real;
    // In a raw string the backslash escapes are left as written, so it is the JSON reader that
    // turns them into a right-to-left override, a bell, a line break and an isolate mark around
    // the name.
    ASSERT_TRUE(real.seed(QByteArrayLiteral(
        R"({"version":4,"onboarded":true,"userName":" \u202e 민지\u0007\n\u2067 ","folderOrder":["집"],)"
        R"("folders":{"집":[{"id":"5b0e9f7e-3c1a-4d5e-9f00-0000000000a1","text":"남길 일",)"
        R"("createdAt":"2026-03-04T03:00:00Z","note":""}]}})")));
    AppDelegate &app = real.launch();
    // Checked straight after launch, before the test changes anything, so the cleaning must have
    // happened while the state was read.
    EXPECT_EQ(app.store().s().userName, QStringLiteral("민지"));
    ASSERT_EQ(app.store().s().folders.value(QStringLiteral("집")).size(), 1);

    QMainWindow *window = app.window();
    window->resize(1200, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    app.ui().go(Pane::works);
    QString profile;
    EXPECT_TRUE(waitFor([&] {
        QList<QAccessibleInterface *> nodes;
        shownNodes(QAccessible::queryAccessibleInterface(window), nodes);
        // The row is picked by its object name and not by the name it reads out, so a wrongly read
        // name is kept in `profile` and shown in the failure message.
        for (QAccessibleInterface *n : nodes)
            if (auto *w = qobject_cast<QWidget *>(n->object()); w && w->objectName() == QStringLiteral("profileRow"))
                profile = n->text(QAccessible::Name);
        return profile == QStringLiteral("민지");
    }, 3000)) << profile.toStdString();

    // The application is ended before the file is opened, so that what is read is the state it
    // left behind and not one it may still write to.
    real.terminate();
    QFile file(real.dir.filePath(QStringLiteral("state.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Result<AppState> saved = decodeState(file.readAll());
    // The result is tested before it is dereferenced, as a file that does not decode holds no
    // state.
    ASSERT_TRUE(bool(saved));
    EXPECT_EQ(saved->userName, QStringLiteral("민지"));
    const QList<Card> cards = saved->folders.value(QStringLiteral("집"));
    // Ends the test if the card was lost, since first() on an empty list is not allowed.
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards.first().text, QStringLiteral("남길 일"));
}
