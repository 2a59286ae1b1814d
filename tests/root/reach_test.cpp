// No name pushes a control out of reach, on any screen: the composed window holding the longest
// names the app keeps (folder and card titles of 1,500 syllables, member names at their cap, a
// team name at its 60 characters) is put through each of its screens, sheets, menus, panels and
// floating cards from one table, at the window's smallest size and at its default one. On each,
// every control the accessibility tree shows must be pressable there, have room, lie whole inside
// its window and its panel, and every floating card must fit on the screen (tests/support/Reach.h);
// the words around a name stay whole. Each screen shows at least one pressable control (a screen
// that finds none is no screen reached). The team's description, which a team-mate sets for
// everyone, comes long and at 300 syllables.
#include "app/UIState.h"
#include "model/NameText.h"
#include "store/Store.h"
#include "support/Reach.h"
#include "support/RealApp.h"
#include "ui/kit/PlainText.h"
#include "ui/support.h"
#include "ui/team/TeamModel.h"
#include "ui/team/TeamNowPicker.h"
#include "ui/team/TeamSettings.h"

#include <QAccessible>
#include <QMainWindow>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace varno;
using namespace Qt::Literals::StringLiterals;

namespace {

const QSize kSmallest(760, 560);
const QSize kDefault(940, 706);

// `n` Hangul syllables.
QString syllables(int n, int from = 0)
{
    const QString word = u"가나다라마바사아자차카타파하"_s;
    QString out;
    for (int i = 0; i < n; ++i)
        out += word[(i + from) % word.size()];
    return out;
}

// The longest names the app keeps, each a different one.
const QString kFolder = syllables(1500);
const QString kTitle = syllables(1500, 3);
const QString kMate = syllables(teamui::kPersonNameMax, 5);
const QString kMe = syllables(teamui::kPersonNameMax, 7);
const QString kTeam = u"Quorvelle Studio Design Team Alpha Beta Gamma Delta Epsilon Z"_s.left(Text::kTeamNameLimit);
const QString kTeamFolder = syllables(teamui::kFolderNameMax, 9);
const QString kNote = syllables(1500, 12);
constexpr int kLongDesc = 1500;

// The app with every kind of record holding a longest name.
struct LongApp {
    explicit LongApp(QSize size, int descLength = kLongDesc)
    {
        EXPECT_TRUE(real.seed(testapp::kOnboarded));
        app = &real.launch();
        const QDateTime now = QDateTime::currentDateTime();
        AppState s = app->store().s();
        s.userName = kMe;
        Card card = Card::create(kTitle);
        Card stale = Card::create(syllables(1500, 1));
        stale.createdAt = now.addDays(-30);
        Card other = Card::create(u"짧은 일"_s);
        cardID = card.id;
        s.folderOrder = {kFolder, u"집"_s};
        s.folders.insert(kFolder, {card, stale});
        s.folders.insert(u"집"_s, {other});
        s.inbox = {Card::create(syllables(1500, 2))};
        s.trash = {Card::create(syllables(1500, 4))};
        s.cloudItems = {CloudItem::create(syllables(1500, 6), kFolder)};
        HistoryItem h;
        h.id = QUuid::createUuid();
        h.folder = kFolder;
        h.title = kTitle;
        h.at = now.addSecs(-3600);
        h.endedAt = now.addSecs(-1800);
        h.context = kTitle;
        s.history = {h};
        history = h;
        NowItem n;
        n.folder = kFolder;
        n.title = kTitle;
        n.at = now.addSecs(-600);
        n.cardID = card.id;
        s.now = n;

        team = Team::create(kTeam);
        team.desc = syllables(descLength, 13);
        team.invited = {syllables(teamui::kPersonNameMax, 2)};
        TeamMember mate = TeamMember::create(kMate);
        mate.userID = QUuid::createUuid();
        mate.now = kTitle;
        mate.folder = kTeamFolder;
        mate.status = u"working"_s;
        mate.since = now.addSecs(-900);
        TeamMember me = TeamMember::create(kMe);
        team.members = {me, mate};
        TeamCard asked = TeamCard::create(kTitle);
        asked.note = kNote;
        asked.askFrom = kMate;
        asked.askTo = kMe;
        TeamCard doing = TeamCard::create(syllables(1500, 8));
        doing.doer = kMate;
        doing.note = kNote;
        TeamCard assigned = TeamCard::create(syllables(1500, 10));
        assigned.assignee = kMate;
        TeamCard done = TeamCard::create(syllables(1500, 11));
        done.doneAt = now.addSecs(-60);
        done.doneBy = kMate;
        team.folders = {TeamFolder{kTeamFolder, {asked, doing, assigned, done}}};
        askedID = asked.id;
        doingID = doing.id;
        doneID = done.id;
        s.teams = {team};
        s.activeTeamID = team.id;
        s.teamEnabled = true;
        app->store().setS(s);

        window = app->window();
        window->resize(size);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_TRUE(waitFor([&] { return window->size() == size; }, 3000));
    }

    UIState &ui() { return app->ui(); }

    testapp::RealApp real;
    AppDelegate *app = nullptr;
    QMainWindow *window = nullptr;
    Team team;
    QUuid cardID, askedID, doingID, doneID;
    HistoryItem history;
};

// One screen or layer: how to bring it up, and what tells it is up (none: a turn of the loop).
struct Screen {
    const char *name;
    std::function<void(LongApp &)> open;
    std::function<bool(LongApp &)> up = {};
    // What must be on show there, whole inside its window: the start of each one's name.
    QStringList needs = {};
};

// How many pressable controls the windows on show offer.
int pressables(QAccessibleInterface *n, int depth = 0)
{
    if (!n || !n->isValid() || depth > 80 || n->state().invisible)
        return 0;
    if (auto *w = qobject_cast<QWidget *>(n->object()); w && !w->isVisible())
        return 0;
    int count = reach::pressable(n) && n->rect().width() >= 2 && n->rect().height() >= 2 ? 1 : 0;
    for (int i = 0; i < n->childCount(); ++i)
        count += pressables(n->child(i), depth + 1);
    return count;
}

int pressables()
{
    int count = 0;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->width() > 0 && top->windowType() != Qt::ToolTip)
            count += pressables(QAccessible::queryAccessibleInterface(top));
    return count;
}

// Whether a press on the middle of `r` (global) reaches `in`, the widget the control is drawn in,
// rather than something lying over it.
bool uncovered(QWidget *in, const QRect &r)
{
    if (!in)
        return true;
    QWidget *top = in->window();
    QWidget *hit = top->childAt(top->mapFromGlobal(r.center()));
    return hit && (hit == in || in->isAncestorOf(hit));
}

// The node on show whose name starts with `name`, lying whole in its window, uncut and uncovered.
bool shownWhole(QAccessibleInterface *n, const QString &name, const QRect &window, int depth = 0)
{
    if (!n || !n->isValid() || depth > 80 || n->state().invisible)
        return false;
    if (auto *w = qobject_cast<QWidget *>(n->object()); w && !w->isVisible())
        return false;
    if (n->text(QAccessible::Name).startsWith(name)) {
        const QRect r = n->rect();
        QWidget *in = reach::drawnIn(n);
        if (r.width() >= 2 && r.height() >= 2 && reach::mostlyKept(r, r & window) && (!in || reach::clippedBy(in, r).isEmpty())
            && uncovered(in, r))
            return true;
    }
    for (int i = 0; i < n->childCount(); ++i)
        if (shownWhole(n->child(i), name, window, depth + 1))
            return true;
    return false;
}

QStringList missing(const QStringList &names)
{
    QStringList out;
    for (const QString &name : names) {
        bool found = false;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (!top->isVisible() || top->width() <= 0)
                continue;
            QAccessibleInterface *root = QAccessible::queryAccessibleInterface(top);
            found |= root && shownWhole(root, name, root->rect());
        }
        if (!found)
            out << name;
    }
    return out;
}

// The team status pane's 팀 설정 card, opened by its button as a person presses it.
void openTeamSettings(LongApp &a)
{
    a.ui().go(Pane::team);
    QWidget *dots = nullptr;
    waitFor([&] {
        for (QWidget *w : a.window->findChildren<QWidget *>())
            if (w->isVisible() && w->accessibleName() == u"팀 설정"_s)
                dots = w;
        return dots != nullptr;
    }, 3000);
    QAccessibleInterface *i = dots ? QAccessible::queryAccessibleInterface(dots) : nullptr;
    if (i && i->actionInterface())
        i->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// What 팀 설정 keeps in reach, whatever the description.
QStringList teamSettingsNeeds()
{
    return {kMe.left(8), kMate.left(8), u"초대 코드 복사"_s, u"팀 나가기"_s, u"닫기"_s};
}

template <class W>
bool anyShown()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        for (W *w : top->findChildren<W *>())
            if (w->isVisible() && w->width() > 0)
                return true;
    return false;
}

template <class W>
std::function<bool(LongApp &)> shows()
{
    return [](LongApp &) { return anyShown<W>(); };
}

// Nothing under way: the screens offer a pick instead.
void stopNow(LongApp &a)
{
    AppState s = a.app->store().s();
    s.now.reset();
    a.app->store().setS(s);
}

// The team status pane's picker: opened by pressing, through the accessibility interface, the
// row that offers it.
void openTeamPicker(LongApp &a)
{
    a.ui().go(Pane::team);
    stopNow(a); // nothing of mine is under way: my row offers the picker
    QWidget *rows = nullptr;
    waitFor([&] { return (rows = a.window->findChild<QWidget *>(u"teamRows"_s)) && rows->isVisible(); }, 3000);
    QAccessibleInterface *list = rows ? QAccessible::queryAccessibleInterface(rows) : nullptr;
    for (int i = 0; list && i < list->childCount(); ++i) {
        QAccessibleInterface *row = list->child(i);
        if (!row || !row->actionInterface() || row->text(QAccessible::Name).isEmpty())
            continue;
        row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        if (waitFor([] { return anyShown<teamui::TeamNowPicker>(); }, 300))
            return;
        a.ui().setTeamDoc(std::nullopt);
    }
}

// Back to the now pane with nothing open over it and the records as they were.
void reset(LongApp &a, const AppState &records)
{
    if (a.app->status())
        a.app->status()->closePopover();
    if (a.app->notify())
        a.app->notify()->hide();
    UIState &ui = a.ui();
    ui.setTeamFlow(std::nullopt);
    ui.setCaptureOpen(false);
    ui.setProfileMenu(false);
    ui.setWorksMenuAsk(false);
    ui.setWorksMenu(false);
    ui.setFolderSheet(false);
    ui.setPickOpen(false);
    ui.setTeamSheet(false);
    ui.setTeamDoneOpen(false);
    ui.setTeamDoc(std::nullopt);
    ui.setArchiveDoc(std::nullopt);
    ui.setPastDoc(std::nullopt);
    ui.setYesterdayOpen(false);
    ui.setNowDetail(false);
    ui.closePanels();
    ui.setArchiveTab(u"done"_s);
    ui.setWorksSeg(std::nullopt);
    ui.setTeamSeg(std::nullopt);
    ui.go(Pane::now);
    a.app->store().setS(records);
    testwait::pastTimers(0);
}

// Brings each screen up in turn in the app at each size and reads what is out of reach.
void expectAll(const std::vector<Screen> &screens, int descLength = kLongDesc)
{
    for (const QSize size : {kSmallest, kDefault}) {
        LongApp a(size, descLength);
        const AppState records = a.app->store().s();
        for (const Screen &screen : screens) {
            SCOPED_TRACE(std::string(screen.name) + " at " + std::to_string(size.width()) + "×"
                         + std::to_string(size.height()));
            reset(a, records);
            screen.open(a);
            if (screen.up) {
                EXPECT_TRUE(waitFor([&] { return screen.up(a); }, 5000)) << "did not come up";
            }
            testwait::pastTimers(0);
            QStringList faults;
            // Layout settles over a few turns; what is still out of reach after that is.
            const bool fine = waitFor([&] {
                faults = reach::faults() + reach::lostWords();
                return faults.isEmpty();
            }, 800);
            EXPECT_TRUE(fine) << faults.join(u'\n').toStdString();
            // A screen where nothing can be pressed was never reached: every one offers a way on.
            EXPECT_GT(pressables(), 0) << "no pressable control on show";
            const QStringList gone = missing(screen.needs);
            EXPECT_TRUE(gone.isEmpty()) << "not in reach: " << gone.join(u", "_s).toStdString();
            // For looking at: VARNO_REACH_SHOTS=<dir> keeps each window of each screen as a PNG.
            if (const QString dir = qEnvironmentVariable("VARNO_REACH_SHOTS"); !dir.isEmpty()) {
                int i = 0;
                for (QWidget *top : QApplication::topLevelWidgets())
                    if (top->isVisible() && top->width() > 0)
                        top->grab().save(QStringLiteral("%1/%2_%3_%4.png")
                                             .arg(dir, QString::fromUtf8(screen.name).replace(QRegularExpression(u"[^\\w]+"_s), u"_"_s))
                                             .arg(size.width())
                                             .arg(i++));
            }
        }
    }
}

} // namespace

TEST(Reach, ThePanesAndTheirPanels)
{
    expectAll({
        {"now, a long card under way", [](LongApp &a) { a.ui().go(Pane::now); }},
        {"now, its detail", [](LongApp &a) { a.ui().go(Pane::now); a.ui().setNowDetail(true); }},
        {"now, a past item's panel", [](LongApp &a) { a.ui().go(Pane::now); a.ui().setPastDoc(a.history); }},
        {"now, yesterday", [](LongApp &a) { a.ui().go(Pane::now); a.ui().setYesterdayOpen(true); }},
        {"works, a long folder", [](LongApp &a) { a.ui().go(Pane::works); a.ui().setWorksSeg(kFolder); }},
        {"works, a card's panel", [](LongApp &a) {
             a.ui().go(Pane::works);
             a.ui().setWorksSeg(kFolder);
             a.ui().setOpenNote(a.cardID);
         }},
        {"works, the folder's panel", [](LongApp &a) {
             a.ui().go(Pane::works);
             a.ui().setPanel(SidePanel::forFolder(kFolder));
         }},
        {"works, the review", [](LongApp &a) { a.ui().go(Pane::works); a.ui().setPanel(SidePanel::review()); }},
        {"archive, done", [](LongApp &a) { a.ui().go(Pane::archive); }},
        {"archive, an item's panel", [](LongApp &a) { a.ui().go(Pane::archive); a.ui().setArchiveDoc(a.history); }},
        {"archive, trash", [](LongApp &a) { a.ui().go(Pane::archive); a.ui().setArchiveTab(u"trash"_s); }},
        {"account", [](LongApp &a) { a.ui().go(Pane::account); }},
        {"shortcuts", [](LongApp &a) { a.ui().go(Pane::shortcuts); }},
    });
}

TEST(Reach, SheetsMenusAndPopovers)
{
    expectAll({
        {"profile menu", [](LongApp &a) { a.ui().setProfileMenu(true); }},
        {"folder order sheet", [](LongApp &a) { a.ui().go(Pane::works); a.ui().setFolderSheet(true); }},
        {"folder menu", [](LongApp &a) {
             a.ui().go(Pane::works);
             a.ui().setWorksSeg(kFolder);
             a.ui().setWorksMenu(true);
         }},
        {"folder delete question", [](LongApp &a) {
             a.ui().go(Pane::works);
             a.ui().setWorksSeg(kFolder);
             a.ui().setWorksMenu(true);
             a.ui().setWorksMenuAsk(true);
         }},
        {"now picker", [](LongApp &a) {
             stopNow(a);
             a.ui().go(Pane::now);
             a.ui().setPickOpen(true);
         }},
        {"capture in the window", [](LongApp &a) { a.ui().setCaptureOpen(true); }},
        {"team invite sheet", [](LongApp &a) { a.ui().setTeamFlow(TeamFlow::invite(a.team.id)); }},
        {"a toast about a long folder", [](LongApp &a) { a.app->store().showToast(kit::PlainText::shortName(kFolder) + u"에 두었습니다."_s, 30); }},
    });
}

TEST(Reach, TeamScreens)
{
    expectAll({
        {"team status", [](LongApp &a) { a.ui().go(Pane::team); }},
        {"team status, its picker", openTeamPicker, shows<teamui::TeamNowPicker>()},
        {"team home", [](LongApp &a) { a.ui().go(Pane::teamhome); }},
        {"team home, its folder", [](LongApp &a) { a.ui().go(Pane::teamhome); a.ui().setTeamSeg(kTeamFolder); }},
        {"team home, done cards", [](LongApp &a) { a.ui().go(Pane::teamhome); a.ui().setTeamDoneOpen(true); }},
        {"team settings sheet", [](LongApp &a) { a.ui().go(Pane::teamhome); a.ui().setTeamSheet(true); }},
        {"team status, 팀 설정", openTeamSettings, shows<teamui::TeamSettings>(), teamSettingsNeeds()},
        {"team card asked of me", [](LongApp &a) {
             a.ui().go(Pane::teamhome);
             a.ui().setTeamDoc(TeamDocRef{a.team.id, a.askedID});
         }},
        {"team card a teammate is doing", [](LongApp &a) {
             a.ui().go(Pane::teamhome);
             a.ui().setTeamDoc(TeamDocRef{a.team.id, a.doingID});
         }},
        {"team card done", [](LongApp &a) {
             a.ui().go(Pane::teamhome);
             a.ui().setTeamDoc(TeamDocRef{a.team.id, a.doneID});
         }},
    });
}

// The cards that float over the desktop: the tray's card and the check-in card.
TEST(Reach, FloatingCardsFitTheScreen)
{
    expectAll({
        {"tray card, a long card under way", [](LongApp &a) { a.app->status()->showPopover(true); },
         [](LongApp &a) { return a.app->status()->popoverOpen(); }},
        {"check-in card, asking", [](LongApp &a) {
             CheckInPort *c = a.app->notify();
             c->setTitle(kTitle);
             c->setSince(checkInSinceLabel(25));
             c->go(CheckInPort::Stage::ask);
             c->show();
         }, [](LongApp &a) { return a.app->notify()->visible(); }},
        {"check-in card, picking", [](LongApp &a) {
             CheckInPort *c = a.app->notify();
             c->setTitle(kTitle);
             c->setPicks({{QUuid::createUuid(), kTitle, kFolder}, {QUuid::createUuid(), u"짧은 일"_s, kFolder}});
             c->go(CheckInPort::Stage::picking);
             c->show();
         }, [](LongApp &a) { return a.app->notify()->visible(); }},
    });
}

// A team-mate's description of 300 syllables, the length that first pushed 팀 설정's members and
// buttons out of the smallest window.
TEST(Reach, TeamSettingsWithAMidLengthDescription)
{
    expectAll({
        {"team status", [](LongApp &a) { a.ui().go(Pane::team); }},
        {"team status, 팀 설정", openTeamSettings, shows<teamui::TeamSettings>(), teamSettingsNeeds()},
    }, 300);
}
