// Long names in every sentence, sheet and field that shows one, at the window's default size
// (940 × 706) and its smallest (760 × 560): the buttons stay in the window, showing and pressable
// through the accessibility interface, and the words around the name stay; the name gives way.
#include "app/UIState.h"
#include "store/Store.h"
#include "support/RealApp.h"
#include "ui/ShownTexts.h"
#include "ui/account/TeamSheets.h"
#include "ui/capture/CaptureField.h"
#include "ui/capture/CaptureModel.h"
#include "ui/capture/CaptureSheet.h"
#include "ui/capture/TourSheet.h"
#include "ui/support.h"
#include "ui/tour/TourCoach.h"
#include "ui/tour/views/CoachCard.h"
#include "ui/tour/views/JoinCards.h"
#include "ui/tour/views/MateScreen.h"
#include "ui/workspace/WorksPopovers.h"

#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace varno;
using namespace Qt::Literals::StringLiterals;

namespace {

const QSize kDefault(940, 706);
const QSize kSmallest(760, 560);

// A name of `n` Hangul syllables, with a space now and then as names have.
QString syllables(int n)
{
    // One round is 14 characters, each a single QChar, so the result holds exactly `n` of them:
    // for 50, three full rounds (42) and the first 8 again. `expectPlace` relies on that count in
    // `name.size()`.
    const QString word = u"가나다라마바사아자차카타파하"_s;
    QString out;
    for (int i = 0; i < n; ++i)
        out += word[i % word.size()];
    return out;
}

// What a place shows with a long name in it: the buttons that must stay reachable (and what
// pressing the first one through the accessibility interface must do), and the words that
// must show whole beside the name.
struct Place {
    QWidget *root = nullptr; // what holds the place: the window, or a stand-in of its size
    // Order matters when `pressed` is set: the first button is the one pressed, so it has to be
    // the one whose effect `pressed` looks for. A null entry, from a lookup that found nothing,
    // fails the check in `expectPlace`.
    QList<QWidget *> buttons;
    std::function<bool()> pressed; // after the first button's press action; none: not checked
    // Each entry is looked for inside one shown text at a time, so a sentence is given as the
    // pieces around the name, spaces included, and not as one string running across it.
    QStringList words;
    QWidget *field = nullptr; // a field that must keep its room
    int fieldAtLeast = 0;
};

// `button` shows in `root`: visible, wholly inside it, and not clipped by a parent.
bool shows(QWidget *button, QWidget *root)
{
    if (!button || !button->isVisible() || button->width() <= 0)
        return false;
    // `mapTo` needs `root` to be an ancestor of `button`; the rectangle is then in the same
    // coordinates as `root->rect()`.
    const QRect inRoot(button->mapTo(root, QPoint(0, 0)), button->size());
    // The first half catches a button pushed past the window's edge, the second one cut by a
    // parent that still lies inside it. Only the bounding rectangle of the visible region is
    // compared, so a cut along a side counts but a hole in the middle would not.
    return root->rect().contains(inRoot) && button->visibleRegion().boundingRect() == button->rect();
}

// An ASSERT here ends this function only; the calling test records the failure and goes on to its
// next lines, so callers can't take it that every check or the press has run.
void expectPlace(const Place &p, const QString &name)
{
    ASSERT_TRUE(p.root);
    for (QWidget *b : p.buttons) {
        ASSERT_TRUE(b);
        SCOPED_TRACE(b->accessibleName().toStdString());
        EXPECT_TRUE(shows(b, p.root)) << "at " << b->mapTo(p.root, QPoint(0, 0)).x() << ","
                                      << b->mapTo(p.root, QPoint(0, 0)).y() << " in " << p.root->width() << "×"
                                      << p.root->height();
        // What a screen reader gets is asked separately from the geometry above: a widget can be
        // fully painted and still be reported as invisible or offscreen, or offer no press action.
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(b);
        ASSERT_TRUE(a && a->isValid());
        EXPECT_FALSE(a->state().invisible);
        EXPECT_FALSE(a->state().offscreen);
        ASSERT_TRUE(a->actionInterface());
        EXPECT_TRUE(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }
    const QStringList texts = testui::shownTexts(p.root);
    for (const QString &w : p.words) {
        bool found = false;
        // Containment, not equality, because the text around the fragment holds the name in
        // whatever shortened form it took.
        for (const QString &t : texts)
            found = found || t.contains(w);
        EXPECT_TRUE(found) << "\"" << w.toStdString() << "\" not shown";
    }
    // The name itself never shows whole past a line or two: some text gave way.
    bool whole = false;
    // The limit is strict, so of the lengths 50, 300 and 1500 used below only 1500 is held to
    // this; a name of 50 or 300 may show in full.
    for (const QString &t : texts)
        whole = whole || (name.size() > 300 && t.contains(name));
    EXPECT_FALSE(whole) << "the whole long name shows";
    if (p.field) {
        EXPECT_GE(p.field->width(), p.fieldAtLeast);
    }
    // Pressing comes last because it may close what is being measured. The loop above has already
    // asserted a valid interface with actions for each button, so the first one's is used here
    // without checks.
    if (p.pressed && !p.buttons.isEmpty()) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(p.buttons.first());
        a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The effect may arrive through the event loop after `doAction` returns, hence polling for
        // up to 3 seconds instead of one look.
        EXPECT_TRUE(waitFor(p.pressed, 3000)) << "the press did nothing";
    }
}

QWidget *named(QWidget *root, const QString &objectName)
{
    // Searches the whole tree below `root`, not only direct children. A null root gives null, so a
    // failed lookup can be passed on and is reported where the result is asserted.
    return root ? root->findChild<QWidget *>(objectName) : nullptr;
}

QWidget *byAccessibleName(QWidget *root, const QString &name)
{
    for (QWidget *w : root->findChildren<QWidget *>()) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
        // Asking for an action interface passes over a plain label that carries the same text as
        // the button. The name must match exactly, and `isVisibleTo` leaves out hidden widgets, so
        // look up only after the sheet has been shown.
        if (w->isVisibleTo(root) && a && a->actionInterface() && a->text(QAccessible::Name) == name)
            return w;
    }
    return nullptr;
}

// The composed window at a size.
struct SizedApp {
    // EXPECT is used throughout since a constructor can't make the early return that ASSERT needs;
    // after a failure the test body still runs with whatever was set up.
    explicit SizedApp(QSize size)
    {
        EXPECT_TRUE(real.seed(testapp::kOnboarded));
        app = &real.launch();
        window = app->window();
        window->resize(size);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        // Waits for the exact size, as the resize may be applied late or held back by a minimum
        // size; without this a run meant for 760 × 560 could pass while measuring a larger window.
        EXPECT_TRUE(waitFor([&] { return window->size() == size; }, 3000));
    }
    testapp::RealApp real;
    AppDelegate *app = nullptr;
    QWidget *window = nullptr;
};

// A window-sized stand-in that holds a sheet or card centred, as the overlay puts it.
struct Stage {
    explicit Stage(QSize size)
    {
        host.resize(size);
        host.show();
    }
    // Takes `w` over: the host becomes its parent and deletes it with itself unless it is deleted
    // earlier.
    void hold(QWidget *w)
    {
        // Reparenting hides a widget, which is why `show()` is called again at the end.
        w->setParent(&host);
        w->adjustSize();
        // The width has to be settled first, since wrapped text gets its height from it: a long
        // name that wraps to more lines makes a taller sheet, which the plain size hint may not
        // tell.
        const int h = w->hasHeightForWidth() ? w->heightForWidth(w->width()) : w->sizeHint().height();
        w->resize(w->width(), qMax(h, w->height()));
        // A 560 × 400 sheet in the 760 × 560 host lands at (100, 80). One 700 high would get y =
        // −70 and is held at 0, so the excess runs out at the bottom, where `shows` catches a
        // button that went with it.
        w->move((host.width() - w->width()) / 2, qMax(0, (host.height() - w->height()) / 2));
        w->show();
        // Lets pending layout and show events run, so that the lookups and measurements that
        // follow see final positions.
        QApplication::processEvents();
    }
    QWidget host;
};

TEST(LongNames, TheFolderDeleteQuestionKeepsItsButtonsAndItsWords)
{
    for (const int n : {50, 300, 1500}) {
        for (const QSize size : {kDefault, kSmallest}) {
            SCOPED_TRACE(std::to_string(n) + " syllables at " + std::to_string(size.width()));
            // A new app for each of the six combinations, so a folder or an open menu from one run
            // can't carry over into the next.
            SizedApp t(size);
            const QString name = syllables(n);
            // Edited as a copy and handed back in one `setS`, so the store never holds the name in
            // `folderOrder` without its entry in `folders`. The single card inside is what the
            // "1개" in the expected words counts.
            AppState s = t.app->store().s();
            s.folderOrder.append(name);
            s.folders.insert(name, {Card::create(u"안에 든 일"_s)});
            t.app->store().setS(s);
            t.app->ui().go(Pane::works);
            t.app->ui().setWorksSeg(name);
            t.app->ui().setWorksMenu(true);
            t.app->ui().setWorksMenuAsk(true);
            workspace::FolderMenu *menu = nullptr;
            // The menu is looked up afresh at each poll, and the delete button must be visible
            // too: the menu alone doesn't prove that the question is showing.
            ASSERT_TRUE(waitFor([&] {
                menu = t.window->findChild<workspace::FolderMenu *>();
                return menu && menu->isVisible() && named(menu, u"deleteConfirm"_s) && named(menu, u"deleteConfirm"_s)->isVisible();
            }, 5000));
            QTest::qWait(50);
            Place p;
            p.root = t.window;
            // Cancel goes first because the first button gets pressed. Pressing it must clear
            // `worksMenuAsk`, and the last check then makes sure the folder was not deleted on the
            // way.
            p.buttons = {named(menu, u"deleteCancel"_s), named(menu, u"deleteConfirm"_s)};
            p.pressed = [&] { return !t.app->ui().worksMenuAsk(); };
            p.words = {u" 삭제하면 안에 있던 1개는"_s, u"할 일은 사라지지 않아요."_s};
            expectPlace(p, name);
            EXPECT_TRUE(t.app->store().s().folders.contains(name)) << "취소 kept the folder";
        }
    }
}

// The capture card's destination chip with a team's long name leaves the field its room.
TEST(LongNames, TheCaptureFieldKeepsItsRoomBesideATeamsName)
{
    for (const int n : {50, 300, 1500}) {
        for (const int card : {560, 480}) {
            SCOPED_TRACE(std::to_string(n) + " syllables, card " + std::to_string(card));
            capture::CaptureModel m;
            const QUuid team = QUuid::createUuid();
            m.setTargets({{u"me"_s, u"내 작업"_s, Store::CaptureTarget::me()},
                          {u"T"_s, syllables(n), Store::CaptureTarget::team(team)}});
            // Choosing the team as the target puts the long name into the chip; with the personal
            // target the chip would carry a short name and the test would prove nothing.
            m.setTarget(Store::CaptureTarget::team(team));
            m.setFolders({u"기획"_s});
            // `m` is declared before the sheet and so is destroyed after it; keep that order.
            capture::CaptureSheet sheet(m, true);
            sheet.setCardWidth(card);
            sheet.resize(card + 80, 400);
            sheet.show();
            QApplication::processEvents();
            QTest::qWait(20);
            capture::CaptureField *field = sheet.field();
            ASSERT_TRUE(field && field->isVisible());
            // Integer division gives 186 for the 560 card and 160 for the 480 one. The field must
            // have at least that much and the chip at most that much, whatever the length of the
            // name.
            EXPECT_GE(field->width(), card / 3) << "the team's name took the field's room";
            QWidget *chip = named(&sheet, u"captureDestination"_s);
            ASSERT_TRUE(chip && chip->isVisible());
            EXPECT_LE(chip->width(), card / 3);
        }
    }
}

// The sheets and cards of the team flow and the tour: each with a long team or member name.
TEST(LongNames, TeamSheetsToastsCoachesAndHintsKeepTheirWordsAndButtons)
{
    struct Case {
        const char *place;
        // `open` builds the widget, puts it on the stage and returns what to check. Objects the
        // widget uses but doesn't own go into `keep`, which holds them until the widget has been
        // deleted.
        std::function<Place(Stage &, const QString &name, std::vector<std::unique_ptr<QObject>> &keep)> open;
        bool heardWhole = true; // a coach's sentence says the name's start, as it shows
    };
    const Case cases[] = {
        {"invite sheet", [](Stage &st, const QString &name, auto &) {
             auto *sheet = new account::InviteTeamSheet(name, u"https://varno.app/join/ABCD"_s, [] {}, [] {});
             st.hold(sheet);
             Place p;
             p.root = &st.host;
             p.buttons = {byAccessibleName(sheet, u"나중에"_s), byAccessibleName(sheet, u"링크 복사"_s)};
             p.words = {u" 팀을 만들었어요"_s};
             return p;
         }},
        {"join confirm sheet", [](Stage &st, const QString &name, auto &) {
             account::JoinConfirm v;
             v.email = u"minji@example.com"_s;
             v.inviter = name;
             // Inviter and team both get the long name, so the sheet has to make room for two of
             // them at once.
             v.teamName = name;
             auto *sheet = new account::JoinConfirmSheet(v, [] {}, kit::ItemAct(QString(), {}));
             st.hold(sheet);
             Place p;
             p.root = &st.host;
             p.buttons = {named(sheet, u"decline"_s), named(sheet, u"join"_s)};
             p.words = {u" 초대했습니다"_s, u" 로그인됨"_s};
             return p;
         }},
        {"join toast", [](Stage &st, const QString &name, auto &) {
             auto *toast = new tourviews::JoinToastView(name, name);
             st.hold(toast);
             Place p;
             p.root = &st.host;
             // A toast has no buttons to reach, so only the words around its two names are
             // checked.
             p.words = {u"가 "_s, u"에 들어왔어요"_s, u"이제 서로 지금 하는 일이 보여요"_s};
             return p;
         }},
        {"joined card", [](Stage &st, const QString &name, auto &) {
             auto *card = new tourviews::JoinedCard(name, u"둘러볼까요?"_s, u"30초면 돼요"_s, [] {}, [] {});
             st.hold(card);
             Place p;
             p.root = &st.host;
             p.buttons = {byAccessibleName(card, u"건너뛰기"_s), byAccessibleName(card, u"둘러보기"_s)};
             p.words = {u"에 참여했어요"_s};
             return p;
         }},
        {"joined tour's coach: the team step", [](Stage &st, const QString &name, auto &) {
             tour::CoachInput in;
             in.step = tour::TourStep::folder;
             in.mode = tour::TourMode::invited;
             in.teamName = name;
             const auto spec = tour::coachSpec(in);
             auto *card = new tourviews::CoachCard(spec->content, {3, 2}, {});
             st.hold(card);
             Place p;
             p.root = &st.host;
             p.buttons = {byAccessibleName(card, u"건너뛰기"_s)};
             p.words = {u" 보낸 일만 팀이 봐요. 입력창 왼쪽에서 바꾸고 끝에 #팀폴더를 붙여요."_s};
             return p;
         }, false},
        {"joined tour's coach: saved to the team", [](Stage &st, const QString &name, auto &) {
             tour::CoachInput in;
             in.step = tour::TourStep::folderSaved;
             in.mode = tour::TourMode::invited;
             in.teamName = name;
             in.last = tour::Tour::Saved{u"시안 정리"_s, name, false, true};
             const auto spec = tour::coachSpec(in);
             auto *card = new tourviews::CoachCard(spec->content, {3, 3}, {});
             st.hold(card);
             Place p;
             p.root = &st.host;
             p.buttons = {byAccessibleName(card, u"앱 열어보기"_s)};
             p.words = {u"에 들어갔어요."_s};
             return p;
         }, false},
        {"guided sheet's hint", [](Stage &st, const QString &name, auto &keep) {
             auto model = std::make_unique<capture::CaptureModel>();
             const QUuid team = QUuid::createUuid();
             model->setTargets({{u"me"_s, u"내 작업"_s, Store::CaptureTarget::me()},
                                {u"T"_s, name, Store::CaptureTarget::team(team)}});
             // The personal target stays selected while the hint names the team, so the long name
             // is tested in the hint's sentence, not as the chosen destination.
             model->setTarget(Store::CaptureTarget::me());
             auto *sheet = new capture::TourCaptureSheet(*model, TourSheetConfig{true, true, name, {u"스프린트"_s}},
                                                         QColor(0x8A, 0x54, 0x26));
             // Moving the pointer leaves the model itself where it is, so the reference given to
             // the sheet stays good after this local variable is gone.
             keep.push_back(std::move(model));
             sheet->resize(560 + 80, 300);
             st.hold(sheet);
             // `hold` has just fitted the sheet to its own hint, so the size is set again. Both
             // hosts are wider than 640, so the width comes out as 640 in each.
             sheet->resize(qMin(st.host.width(), 640), 300);
             QApplication::processEvents();
             Place p;
             p.root = &st.host;
             p.words = {u"팀 할 일은 저장 위치를 "_s, u"로 바꿔요"_s};
             return p;
         }},
    };
    for (const Case &c : cases) {
        for (const int n : {50, 300, 1500}) {
            for (const QSize size : {kDefault, kSmallest}) {
                SCOPED_TRACE(std::string(c.place) + ", " + std::to_string(n) + " syllables at " + std::to_string(size.width()));
                Stage st(size);
                // Declared after the stage and therefore destroyed before it, which is why the
                // sheets are deleted by hand at the end of the loop body.
                std::vector<std::unique_ptr<QObject>> keep;
                const QString name = syllables(n);
                const Place p = c.open(st, name, keep);
                QTest::qWait(20);
                expectPlace(p, name);
                // Whatever is cut, the screen reader hears the whole name.
                bool heard = false;
                for (QWidget *w : st.host.findChildren<QWidget *>()) {
                    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
                    // Every widget below the host is asked, so the full name may sit on the sheet,
                    // a label or a button. Cases with `heardWhole` false run the search too, but
                    // its result doesn't count for them.
                    heard = heard || (a && a->text(QAccessible::Name).contains(name));
                }
                EXPECT_TRUE(heard || !c.heardWhole) << "no node names the whole name";
                // Deletes the sheets while the models in `keep` still exist. Only direct children
                // are listed: each takes its own children with it, and a full list would go on to
                // delete those a second time.
                for (QWidget *w : st.host.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
                    delete w;
            }
        }
    }
}

} // namespace
