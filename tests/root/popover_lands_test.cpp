// A popover opened by a control lands where it stays, in the composed window: what the press
// opened is drawn at its place and size at once, never first somewhere else (over the control
// under the resting pointer, which made the hand's second click there act on nothing), and a
// press at the control's middle still reaches the control, so the second click closes it.
#include "app/UIState.h"
#include "store/Store.h"
#include "support/Overlay.h"
#include "support/RealApp.h"
#include "support/TeamSeed.h"
#include "support/Wait.h"
#include "ui/kit/OutsideClick.h"
#include "ui/kit/OverlayLayer.h"

#include <QAccessible>
#include <QApplication>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace varno;
using namespace Qt::Literals::StringLiterals;

namespace {

QString nameOf(QWidget *w)
{
    QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w);
    return i ? i->text(QAccessible::Name) : QString();
}

// The one shown control in `window` read out as `name` (the last found), or named `object`.
QWidget *control(QWidget *window, const QString &name, const QString &object = {})
{
    QWidget *found = nullptr;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible())
            continue;
        if (object.isEmpty() ? nameOf(w) == name : w->objectName() == object)
            found = w;
    }
    return found;
}

// The layer's shown items (menus, popovers, sheets and panels) in `window`.
QList<QWidget *> items(QWidget *window)
{
    QList<QWidget *> out;
    const kit::OverlayLayer *layer = kit::OverlayLayer::of(window);
    if (!layer)
        return out;
    for (QWidget *w : layer->stack())
        if (layer->zOf(w) < kit::OverlayLayer::ZToast && layer->zOf(w) != kit::OverlayLayer::ZCaptureButton)
            out << w;
    return out;
}

QRect onScreen(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// Where each of the layer's items was each time it was drawn, and where the press left it (the
// window system may draw it at any turn after that).
class Drawn : public QObject
{
public:
    Drawn() { qApp->installEventFilter(this); }
    QHash<QWidget *, QList<QRect>> at;

    void note(QWidget *w)
    {
        QList<QRect> &seen = at[w];
        if (seen.isEmpty() || seen.last() != onScreen(w))
            seen << onScreen(w);
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() != QEvent::Paint || !o->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(o);
        if (qobject_cast<kit::OverlayLayer *>(w->parentWidget()))
            note(w);
        return false;
    }
};

struct Row {
    const char *what;
    std::function<void(AppDelegate &)> prepare;
    QString name, object = {}; // the control, by what it reads out or its object name
    // A menu that opens over its button, as a pop-up menu does: a second press picks the row there.
    bool overOpener = false;
};

class PopoverLands : public ::testing::TestWithParam<QSize>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(real.seed(testapp::kOnboarded));
        app = &real.launch();
        // On the offscreen screen (800 × 600), where a press finds what lies under it.
        app->window()->resize(GetParam());
        app->window()->move(0, 0);
        app->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app->window()));
    }

    void withTeam(const QString &description)
    {
        const testapp::SeededTeam seeded = testapp::seedTeam(app->store(), description);
        team = seeded.team;
        teamCard = seeded.card;
    }

    void check(const Row &row)
    {
        SCOPED_TRACE(row.what);
        QWidget *window = app->window();
        app->ui().closePanels();
        ASSERT_TRUE(testwait::pastTimers(50));
        row.prepare(*app);
        QWidget *opener = nullptr;
        ASSERT_TRUE(testwait::until([&] { return control(window, row.name, row.object) != nullptr; }, 3000));
        ASSERT_TRUE(testwait::pastTimers(300)); // at rest, as the hand finds it
        ASSERT_TRUE((opener = control(window, row.name, row.object)));
        const QList<QWidget *> before = items(window);
        const QPoint middle = opener->mapToGlobal(opener->rect().center());
        // The control there by its name (a bar rebuilt as it opens puts a new one in its place).
        const auto reached = [&] {
            QWidget *hit = kit::pressReceiverAt(middle);
            QWidget *now = control(window, row.name, row.object);
            return now && hit && (hit == now || now->isAncestorOf(hit));
        };
        Drawn drawn;
        QTest::mouseClick(opener, Qt::LeftButton, {}, opener->rect().center());
        for (QWidget *w : items(window))
            if (!before.contains(w))
                drawn.note(w);
        QPointer<QWidget> opened;
        ASSERT_TRUE(testwait::until([&] {
            for (QWidget *w : items(window))
                if (!before.contains(w))
                    opened = w;
            return opened && drawn.at.contains(opened);
        }, 3000)) << "the press opened nothing";
        ASSERT_TRUE(testwait::pastTimers(300));
        ASSERT_TRUE(opened);
        EXPECT_EQ(drawn.at.value(opened), QList<QRect>{onScreen(opened)}) << "it was drawn first at another place";
        if (!row.overOpener) {
            EXPECT_TRUE(reached()) << "a second press at the same spot misses its control";
        }
        app->ui().closePanels();
        app->ui().go(Pane::now);
        EXPECT_TRUE(testwait::until([&] { return items(window).isEmpty(); }, 3000));
    }

    testapp::RealApp real;
    AppDelegate *app = nullptr;
    Team team;
    TeamCard teamCard;
};

// 팀 설정 with no description, a short one, and one long enough to scroll in its field.
TEST_P(PopoverLands, TeamSettingsWhateverItsDescription)
{
    for (const QString &description : {QString(), u"디자인 시안을 함께 다듬는 팀"_s, u"한 줄이 넘는 설명 "_s.repeated(40)}) {
        SCOPED_TRACE(description.size());
        withTeam(description);
        check({"팀 설정", [&](AppDelegate &a) { a.ui().goTeam(team.id, Pane::team, a.store()); }, u"팀 설정"_s});
    }
}

TEST_P(PopoverLands, TheWindowsOtherMenusAndSheets)
{
    withTeam({});
    const std::vector<Row> rows = {
        {"the profile row", [](AppDelegate &a) { a.ui().go(Pane::now); }, {}, u"profileRow"_s},
        {"폴더 메뉴",
         [](AppDelegate &a) {
             a.store().addFolder(u"집"_s);
             a.ui().go(Pane::works);
             a.ui().setWorksSeg(u"집"_s);
         },
         u"폴더 메뉴"_s},
        {"폴더 정리", [](AppDelegate &a) { a.ui().go(Pane::works); }, {}, u"folderSheetDots"_s},
        {"the document panel's folder button",
         [](AppDelegate &a) {
             const std::optional<Card> card = a.store().addToInbox(u"여행 계획"_s);
             a.ui().go(Pane::works);
             a.ui().setOpenNote(card->id);
         },
         kInboxName, {}, true},
        {"the document panel's 더보기",
         [](AppDelegate &a) {
             const std::optional<Card> card = a.store().addToInbox(u"장보기"_s);
             a.ui().go(Pane::works);
             a.ui().setOpenNote(card->id);
         },
         u"더보기"_s},
        {"the team panel's folder button",
         [&](AppDelegate &a) {
             a.ui().goTeam(team.id, Pane::teamhome, a.store());
             a.ui().setTeamDoc(TeamDocRef{team.id, teamCard.id});
         },
         {}, u"folderButton"_s},
        {"the team panel's assignee row",
         [&](AppDelegate &a) {
             a.ui().goTeam(team.id, Pane::teamhome, a.store());
             a.ui().setTeamDoc(TeamDocRef{team.id, teamCard.id});
         },
         {}, u"assignRow"_s},
        {"팀 작업들's 폴더 정리", [&](AppDelegate &a) { a.ui().goTeam(team.id, Pane::teamhome, a.store()); }, u"폴더 정리"_s},
    };
    for (const Row &row : rows)
        check(row);
}

// The window as it opens and at its smallest.
INSTANTIATE_TEST_SUITE_P(Sizes, PopoverLands, ::testing::Values(QSize(780, 580), QSize(760, 560)),
                         [](const auto &info) { return u"w%1"_s.arg(info.param.width()).toStdString(); });

} // namespace
