// The folder menus of the card panels in the real application, under a window manager, with 50
// folders at the default (940 × 706) and the least (760 × 560) window size: the personal card's
// panel in the works pane and the team card panel. The menu stays inside the window; the keys
// and the wheel reach every folder; the panel's floating pill is never drawn over the open menu,
// so a click on a row where the pill lies moves the card and never finishes it.
#include "support/Wait.h"
#include "support/SuiteDesktop.h"
#include "support/Pointer.h"
#include "support/RealApp.h"
#include "ui/parts/MenuLines.h"
#include "ui/parts/Pills.h"
#include "ui/parts/PopoverChrome.h"

#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QScrollArea>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

#include <functional>

using namespace varno;

// A loaded machine runs the application and the window manager many times slower: every wait
// here names what an idle machine needs, and Wait.h stretches it once by the load factor (never
// a deadline already stretched: the suite's own time limit would end it first).

namespace {

void xdotool(const QStringList &args)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0);
}

QRect globalRect(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

QString folderName(int i)
{
    return QStringLiteral("폴더 %1").arg(i, 2, 10, QLatin1Char('0'));
}

// The rows of the open folder menu, wherever the panel put it.
QList<parts::FolderPickRow *> menuRows(QWidget *window)
{
    QList<parts::FolderPickRow *> rows;
    for (parts::FolderPickRow *r : window->findChildren<parts::FolderPickRow *>())
        if (r->isVisible())
            rows << r;
    return rows;
}

parts::FolderPickRow *menuRow(QWidget *window, const QString &name)
{
    for (parts::FolderPickRow *r : menuRows(window))
        if (r->labelText() == name)
            return r;
    return nullptr;
}

// Where the menu shows its rows on the screen: its scrolling view, else its card.
QRect menuView(QWidget *window)
{
    const QList<parts::FolderPickRow *> rows = menuRows(window);
    if (rows.isEmpty())
        return {};
    for (QWidget *p = rows.first()->parentWidget(); p; p = p->parentWidget()) {
        if (auto *scroll = qobject_cast<QScrollArea *>(p))
            return globalRect(scroll->viewport());
        if (auto *frame = qobject_cast<parts::PopoverFrame *>(p))
            return frame->cardRect().translated(frame->mapToGlobal(QPoint(0, 0)));
    }
    return {};
}

// One panel and its card: how to open it, where its folder button is, and where the card lies.
struct Subject {
    const char *name;
    std::function<QWidget *(AppDelegate &)> open;        // the panel, shown
    std::function<QWidget *(QWidget *panel)> folderButton;
    std::function<std::optional<QString>(AppDelegate &)> folder; // none: finished or gone
};

struct Fixture {
    QUuid card;
    QUuid team;
};
Fixture g_fixture;

QWidget *findVisible(QWidget *window, const char *cls, const QString &objectName)
{
    for (QWidget *w : window->findChildren<QWidget *>(objectName))
        if (w->inherits(cls) && w->isVisible())
            return w;
    return nullptr;
}

const Subject kPersonal{
    "personal",
    [](AppDelegate &app) -> QWidget * {
        app.ui().go(Pane::works);
        app.ui().setOpenNote(g_fixture.card);
        QWidget *panel = nullptr;
        (void)waitFor([&] { return (panel = findVisible(app.window(), "QWidget", QStringLiteral("worksDocPanel"))); },
                      5000);
        return panel;
    },
    [](QWidget *panel) -> QWidget * {
        // The folder name with its caret: the top row's button named by the folder.
        for (parts::PlainButton *b : panel->findChildren<parts::PlainButton *>())
            if (b->isVisible() && (b->accessibleName() == kInboxName || b->accessibleName().startsWith(QStringLiteral("폴더 "))))
                return b;
        return nullptr;
    },
    [](AppDelegate &app) { return app.store().folderOf(g_fixture.card); },
};

const Subject kTeam{
    "team",
    [](AppDelegate &app) -> QWidget * {
        app.ui().go(Pane::teamhome);
        app.ui().setTeamDoc(TeamDocRef{g_fixture.team, g_fixture.card});
        QWidget *panel = nullptr;
        (void)waitFor([&] { return (panel = findVisible(app.window(), "QWidget", QStringLiteral("teamDocPanel"))); },
                      5000);
        return panel;
    },
    [](QWidget *panel) { return panel->findChild<QWidget *>(QStringLiteral("folderButton")); },
    [](AppDelegate &app) -> std::optional<QString> {
        const auto found = app.store().teamCard(g_fixture.team, g_fixture.card);
        if (!found || found->card.isDone())
            return std::nullopt;
        return found->folder;
    },
};

class DocMenuX11 : public testdesk::OnOneDesktop<::testing::TestWithParam<std::tuple<const Subject *, QSize>>> {
protected:
    const Subject &subject() const { return *std::get<0>(GetParam()); }

    void launch()
    {
        ASSERT_TRUE(real.seed(testapp::kOnboarded));
        app = &real.launch();
        Store &store = app->store();
        for (int f = 1; f <= 50; ++f)
            ASSERT_TRUE(store.addFolder(folderName(f)));
        if (&subject() == &kTeam) {
            Team team = Team::create(QStringLiteral("디자인팀"));
            const TeamCard card = TeamCard::create(QStringLiteral("시안 정리"));
            for (int f = 1; f <= 50; ++f)
                team.folders.append(TeamFolder{folderName(f), f == 1 ? QList<TeamCard>{card} : QList<TeamCard>{}});
            AppState s = store.s();
            s.teams = {team};
            s.activeTeamID = team.id;
            s.teamEnabled = true;
            store.setS(s);
            g_fixture = {card.id, team.id};
        } else {
            const std::optional<Card> card = store.addToInbox(QStringLiteral("보고서"));
            ASSERT_TRUE(card);
            g_fixture = {card->id, {}};
        }
        const QSize size = std::get<1>(GetParam());
        app->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app->window()));
        app->window()->resize(size);
        WAIT_FOR(app->window()->size() == size, 1000);
        app->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app->window(), testwait::scaled(5000)));
    }

    QRect client() const { return globalRect(app->window()); }

    // Opens the card's panel and its folder menu with the pointer.
    void openMenu()
    {
        panel = subject().open(*app);
        ASSERT_NE(panel, nullptr);
        QWidget *button = subject().folderButton(panel);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(testpointer::settled(button, 2000)) << "the panel never came to rest";
        QString why;
        ASSERT_TRUE(testpointer::reach(button, button->rect().center(), 2000, &why)) << why.toStdString();
        ASSERT_TRUE(testpointer::click());
        WAIT_FOR(menuRows(app->window()).size() >= 50, 2000);
        ASSERT_TRUE(testpointer::settled(menuRows(app->window()).first(), 2000)) << "the menu never came to rest";
        // The menu's rows are seen inside the window, however many there are.
        const QRect view = menuView(app->window());
        ASSERT_TRUE(client().contains(view)) << view.top() << ".." << view.bottom() << " in " << client().top() << ".."
                                             << client().bottom();
    }

    // The row is shown inside the menu's view and the window.
    bool inView(const QString &name)
    {
        const parts::FolderPickRow *row = menuRow(app->window(), name);
        return row && menuView(app->window()).contains(globalRect(row)) && client().contains(globalRect(row));
    }

    void clickRow(const QString &name)
    {
        parts::FolderPickRow *row = menuRow(app->window(), name);
        ASSERT_NE(row, nullptr);
        QString why;
        ASSERT_TRUE(testpointer::reach(row, row->rect().center(), 2000, &why)) << why.toStdString();
        ASSERT_TRUE(testpointer::click());
    }

    testapp::RealApp real;
    AppDelegate *app = nullptr;
    QPointer<QWidget> panel;
};

// The keys reach the last folders: End selects the last row and brings it into view, Up the one
// before it, Return moves the card there.
TEST_P(DocMenuX11, TheKeysReachEveryFolder)
{
    launch();
    openMenu();
    xdotool({QStringLiteral("key"), QStringLiteral("End")});
    WAIT_FOR(inView(folderName(50)), 2000);
    xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")});
    WAIT_FOR(subject().folder(*app) == folderName(49), 2000);
    WAIT_FOR(menuRows(app->window()).isEmpty(), 2000);
    real.terminate();
}

// The wheel over the menu brings the last folder into view, and the pointer moves the card there.
TEST_P(DocMenuX11, TheWheelAndThePointerReachTheLastFolder)
{
    launch();
    openMenu();
    ASSERT_TRUE(testpointer::arriveAt(menuView(app->window()).center(), 2000));
    for (int i = 0; i < 20 && !inView(folderName(50)); ++i) {
        ASSERT_TRUE(testpointer::wheel(5, true, 2000)) << "the wheel never reached the menu";
        (void)waitFor([&] { return inView(folderName(50)); }, 300);
    }
    ASSERT_TRUE(inView(folderName(50))) << "the wheel never brought 폴더 50 into the window";
    clickRow(folderName(50));
    WAIT_FOR(subject().folder(*app) == folderName(50), 2000);
    real.terminate();
}

// Where the panel's "끝냈어요" pill lies under the open menu, the menu is on top: a click there
// moves the card to that row's folder and leaves it unfinished.
TEST_P(DocMenuX11, AClickOnARowOverThePillMovesTheCard)
{
    launch();
    openMenu();
    parts::PillDone *done = nullptr;
    for (parts::PillDone *p : panel->findChildren<parts::PillDone *>())
        if (p->isVisible() && p->labelText() == QStringLiteral("끝냈어요"))
            done = p;
    ASSERT_NE(done, nullptr);
    const QRect overlap = globalRect(done).intersected(menuView(app->window()));
    ASSERT_FALSE(overlap.isEmpty()) << "the menu does not reach the pill here; the test proves nothing";
    const QPoint at = overlap.center();
    QString name;
    for (parts::FolderPickRow *r : menuRows(app->window()))
        if (globalRect(r).contains(at))
            name = r->labelText();
    ASSERT_FALSE(name.isEmpty());
    ASSERT_TRUE(testpointer::arriveAt(at, 2000));
    ASSERT_TRUE(testpointer::click());
    ASSERT_TRUE(waitFor([&] { return subject().folder(*app) != folderName(1) && subject().folder(*app) != kInboxName; },
                        2000))
        << "the click never reached the row";
    EXPECT_EQ(subject().folder(*app).value_or(QStringLiteral("(finished)")), name);
    real.terminate();
}

INSTANTIATE_TEST_SUITE_P(Panels, DocMenuX11,
                         ::testing::Combine(::testing::Values(&kPersonal, &kTeam),
                                            ::testing::Values(QSize(940, 706), QSize(760, 560))),
                         [](const auto &info) {
                             const QSize s = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param)->name) + "_" + std::to_string(s.width()) + "x"
                                 + std::to_string(s.height());
                         });

} // namespace
