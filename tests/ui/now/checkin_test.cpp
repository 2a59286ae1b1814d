// The check-in card: key routing, the panel's stages and keyboard, the faces; the resume prompt.
#include "ui/now/CheckInCard.h"
#include "ui/now/CheckInPanel.h"

#include "ui/now/ResumePanel.h"
#include "ui/parts/NotifyFloating.h"
#include "ui/parts/NotifyParts.h"
#include "ui/support.h"

#include <QAccessible>
#include <QApplication>
#include <QScreen>
#include <gtest/gtest.h>

using namespace varno;

using namespace varno::now;

namespace {

// One row of the routing table: the key, the number of rows listed and the selected index go in,
// and the whole KeyRoute is compared with want. As the cases use it, want reads in order: whether
// the key is consumed, whether it cancels, the index to start if there is one, and the selection
// afterwards. Return with 3 rows and selection 1 gives {true, false, 1, 1}.
struct KeyCase {
    const char *name;
    int key, picks, sel;
    KeyRoute want;
};

// Arrows clamp instead of wrapping: Down at index 2 of 3 stays at 2, and Up at 0 stays at 0. With
// no rows, Return and Down are still consumed, so they do not pass on to another receiver, and the
// selection stays 0.
TEST(CheckInKeys, RouteTable)
{
    const KeyCase cases[] = {
        {"return chooses the selection", Qt::Key_Return, 3, 1, {true, false, 1, 1}},
        {"enter likewise", Qt::Key_Enter, 3, 2, {true, false, 2, 2}},
        {"return with no rows is eaten", Qt::Key_Return, 0, 0, {true, false, std::nullopt, 0}},
        {"escape cancels", Qt::Key_Escape, 3, 1, {true, true, std::nullopt, 1}},
        {"escape with no rows", Qt::Key_Escape, 0, 0, {true, true, std::nullopt, 0}},
        {"down moves", Qt::Key_Down, 3, 0, {true, false, std::nullopt, 1}},
        {"down stops at the last", Qt::Key_Down, 3, 2, {true, false, std::nullopt, 2}},
        {"up stops at the first", Qt::Key_Up, 3, 0, {true, false, std::nullopt, 0}},
        {"arrows with no rows are eaten", Qt::Key_Down, 0, 0, {true, false, std::nullopt, 0}},
        {"other keys pass", Qt::Key_A, 3, 1, {false, false, std::nullopt, 1}},
        {"tab passes", Qt::Key_Tab, 3, 1, {false, false, std::nullopt, 1}},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the name tells
    // which row failed.
    for (const KeyCase &c : cases)
        EXPECT_EQ(routeKey(c.key, c.picks, c.sel), c.want) << c.name;
}

// Builds n picks with fresh ids and names numbered from 0. The accessibility checks below rebuild
// the same "카드 %1" text to match a row to its index.
QList<Pick> picks(int n)
{
    QList<Pick> out;
    for (int i = 0; i < n; ++i)
        out.append({QUuid::createUuid(), QStringLiteral("카드 %1").arg(i), QStringLiteral("모아둔 일")});
    return out;
}

// A press on the card, where no control is.
void pressInside(CheckInPanel &panel)
{
    // The events go straight to the card widget, in its own coordinates, so neither a real pointer
    // nor a window manager is involved. The release completes the press so that no button stays
    // down for the next step.
    QTest::mousePress(panel.card(), Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseRelease(panel.card(), Qt::LeftButton, {}, QPoint(4, 4));
}

// One panel runs through the whole test, so each block starts from the stage and press left by the
// one before. Taking the keys needs three things together: a shown panel, a list stage (picking or
// next) and a press that still counts.
TEST(CheckInPanel, KeyboardOnlyAtListStagesOnlyOnceShownAndOnlyOncePressed)
{
    CheckInPanel panel;
    panel.setPicks(picks(3));
    panel.go(Stage::picking); // no panel yet: stage changes, keyboard untouched
    EXPECT_EQ(panel.stage(), Stage::picking);
    EXPECT_FALSE(panel.takesKeyboard());
    panel.show();
    ASSERT_TRUE(panel.visible());
    panel.go(Stage::picking);
    EXPECT_FALSE(panel.takesKeyboard()); // shown, not pressed: the keys stay where they are
    pressInside(panel);
    EXPECT_TRUE(panel.takesKeyboard());
    // The press made at picking still counts here: moving from one list stage to the other needs
    // no second press.
    panel.go(Stage::next);
    EXPECT_TRUE(panel.takesKeyboard());
    for (Stage s : {Stage::ask, Stage::started, Stage::done, Stage::resting}) {
        // Each round first returns to a list stage and presses, so that a false result comes from
        // the stage s and not from a missing press.
        panel.go(Stage::next);
        pressInside(panel);
        panel.go(s);
        EXPECT_FALSE(panel.takesKeyboard()) << int(s);
    }
    // "다른 일로" pressed on the question leads to the list by the user's own hand, and so does
    // "끝났어요" to "what next" by way of the finish: it shows its first row with ⏎ and has the keys.
    panel.go(Stage::ask);
    // A press at the question gives no keys yet, but it is remembered and takes effect when the
    // list stage arrives.
    pressInside(panel);
    panel.go(Stage::picking);
    EXPECT_TRUE(panel.takesKeyboard());
    panel.go(Stage::ask);
    pressInside(panel);
    panel.go(Stage::done);
    // The press made at the question has to outlast two stage changes, ask to done and done to
    // next.
    panel.go(Stage::next);
    EXPECT_TRUE(panel.takesKeyboard());
    EXPECT_EQ(panel.model().sel(), 0);
    // Pressed elsewhere while the finish shows: "what next" comes without the keys, and shows no
    // selected row (nor its ⏎) until a press gives it the keys.
    panel.go(Stage::ask);
    pressInside(panel);
    panel.go(Stage::done);
    // A second top-level window of the same application. Pressing it withdraws the press made on
    // the card, which the earlier done-to-next passage kept.
    QWidget elsewhere;
    elsewhere.resize(40, 40);
    elsewhere.show();
    QTest::mousePress(&elsewhere, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseRelease(&elsewhere, Qt::LeftButton, {}, QPoint(4, 4));
    panel.go(Stage::next);
    EXPECT_FALSE(panel.takesKeyboard());
    // -1 stands for no selected row, unlike 0, which is the first row. The press below turns -1
    // into 0 as it hands over the keys.
    EXPECT_EQ(panel.model().sel(), -1);
    for (const CheckInRow *row : panel.card()->rows())
        EXPECT_FALSE(row->selected());
    pressInside(panel);
    EXPECT_TRUE(panel.takesKeyboard());
    EXPECT_EQ(panel.model().sel(), 0);
    panel.hide();
    EXPECT_FALSE(panel.takesKeyboard());
    EXPECT_FALSE(panel.visible());
}

// A second press soon after the first at the same spot reaches the card only as a double-click
// (the first one was spent at a stage that does not take the keys): it is a press all the same.
TEST(CheckInPanel, APressThatArrivesAsADoubleClickTakesTheKeys)
{
    CheckInPanel panel;
    panel.setPicks(picks(3));
    panel.show();
    panel.go(Stage::next);
    pressInside(panel);
    ASSERT_TRUE(panel.takesKeyboard());
    panel.go(Stage::resting); // "잠깐 쉬기": the keys go back
    ASSERT_FALSE(panel.takesKeyboard());
    panel.go(Stage::next);
    ASSERT_FALSE(panel.takesKeyboard());
    QTest::mouseDClick(panel.card(), Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseRelease(panel.card(), Qt::LeftButton, {}, QPoint(4, 4));
    // Checked apart from takesKeyboard(), so a failure shows whether the press went unnoticed or
    // the keys were refused despite it.
    EXPECT_TRUE(panel.pressed());
    EXPECT_TRUE(panel.takesKeyboard());
}

TEST(CheckInPanel, KeysMoveSelectChooseAndCancelOnlyWhileTakingKeys)
{
    // handleKey() returns whether the panel consumed the key. The callbacks here only record, so
    // choosing leaves the panel at picking and Escape can be tried on the same list afterwards.
    CheckInPanel panel;
    QList<int> chosen;
    int cancelled = 0;
    CheckInPanel::Callbacks cb;
    cb.onChoose = [&](int i) { chosen << i; };
    cb.onCancel = [&] { ++cancelled; };
    panel.setCallbacks(cb);
    panel.setPicks(picks(3));
    panel.show();
    EXPECT_FALSE(panel.handleKey(Qt::Key_Return)); // asking: keys go to whoever has them
    panel.go(Stage::picking);
    EXPECT_FALSE(panel.handleKey(Qt::Key_Down)); // not pressed yet
    pressInside(panel);
    EXPECT_TRUE(panel.handleKey(Qt::Key_Down));
    EXPECT_TRUE(panel.handleKey(Qt::Key_Down));
    // The press starts at row 0 and two Downs lead through 1 to 2. The Down refused before the
    // press must not have counted.
    EXPECT_EQ(panel.model().sel(), 2);
    EXPECT_TRUE(panel.card()->rows().at(2)->selected());
    EXPECT_FALSE(panel.card()->rows().at(0)->selected());
    // A screen reader reads the rows as a list's and knows the one Return starts.
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface *row = QAccessible::queryAccessibleInterface(panel.card()->rows().at(i));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->role(), QAccessible::ListItem);
        EXPECT_EQ(row->text(QAccessible::Name), QStringLiteral("카드 %1").arg(i));
        EXPECT_EQ(bool(row->state().selected), i == 2) << i;
    }
    EXPECT_FALSE(panel.handleKey(Qt::Key_A));
    EXPECT_TRUE(panel.handleKey(Qt::Key_Return));
    // onChoose receives the row's index in the list, not the id of the pick.
    EXPECT_EQ(chosen, QList<int>{2});
    EXPECT_TRUE(panel.handleKey(Qt::Key_Escape));
    EXPECT_EQ(cancelled, 1);
    panel.go(Stage::next);
    EXPECT_EQ(panel.model().sel(), 0); // a new stage starts at the first row
}

TEST(CheckInPanel, BackAtTheQuestionTheAnswersWorkAgain)
{
    // The keep-going confirmation of an earlier check-in must not survive a return to the
    // question by another road (the resume prompt's switch, then Escape or undo).
    CheckInPanel panel;
    // Set while the panel is still at the question, then carried through picking and back: the
    // return to ask is what must clear it.
    panel.setPressedKeep(true);
    panel.show();
    panel.go(Stage::picking);
    panel.go(Stage::ask);
    EXPECT_FALSE(panel.pressedKeep());
    const auto answers = panel.card()->face()->findChildren<parts::NotifyAnswer *>();
    // ASSERT on the count, because with an empty list the loop below would pass without checking
    // anything.
    ASSERT_EQ(answers.size(), 2);
    for (auto *a : answers) {
        EXPECT_TRUE(a->isEnabled());
        EXPECT_FALSE(a->dimmed());
    }
}

TEST(CheckInPanel, PlacedAtTheTopRightCornerAtTheCardWidth)
{
    CheckInPanel panel;
    panel.setTitle(QStringLiteral("보고서 쓰기"));
    panel.show();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect card = panel.panel()->cardGeometry();
    EXPECT_EQ(card.width(), 344);
    // QRect::right() is x + width - 1, so both sides add 1 to get the true edge. On an area from x
    // 0 with width 1920 the card's edge is 1920 - 14 = 1906, which puts its left side at 1906 -
    // 344 = 1562.
    EXPECT_EQ(card.right() + 1, area.right() + 1 - 14);
    EXPECT_EQ(card.top(), area.top() + 12);
    EXPECT_GT(card.height(), 100);
}

TEST(CheckInPanel, GrowingContentKeepsTheTopEdge)
{
    CheckInPanel panel;
    panel.setTitle(QStringLiteral("짧은 일"));
    panel.show();
    const QRect before = panel.panel()->cardGeometry();
    panel.setPicks(picks(5));
    panel.go(Stage::picking);
    // The first wait sees the height leave its old value and the second sees it arrive at the
    // fitting height. Only then is the top edge compared, so the check uses the settled geometry.
    ASSERT_TRUE(waitFor([&] { return panel.panel()->cardGeometry().height() != before.height(); }));
    ASSERT_TRUE(waitFor([&] { return panel.panel()->cardGeometry().height() == panel.panel()->fittingHeight(); }));
    EXPECT_EQ(panel.panel()->cardGeometry().top(), before.top());
    EXPECT_GT(panel.panel()->cardGeometry().height(), before.height());
}

// ---- faces

QStringList texts(QWidget *w)
{
    // Collects accessible names, so a widget without one is left out. isVisibleTo(w) asks whether
    // the child would show if w did, which lets this work on a card that was never shown itself.
    QStringList out;
    for (QWidget *c : w->findChildren<QWidget *>())
        if (!c->accessibleName().isEmpty() && c->isVisibleTo(w))
            out << c->accessibleName();
    return out;
}

TEST(CheckInCardView, EveryStageShowsItsTexts)
{
    CheckInModel m;
    m.setTitle(QStringLiteral("보고서 쓰기"));
    m.setSince(QStringLiteral("25분째"));
    m.setDoneOrdinal(3);
    // The card is built once on the model. The loop below changes only the model's stage and
    // expects the face to follow.
    CheckInCard card(m, parts::NotifyTone{});
    card.resize(344, card.heightForWidth(344));
    struct Case {
        Stage stage;
        QStringList want;
    } cases[] = {
        {Stage::ask, {"지금 하는 일", "보고서 쓰기", "계속하고 있나요?", "네, 그대로", "다른 일로", "끝났어요", "25분째"}},
        {Stage::picking, {"내려놓는 중", "esc 취소", "이제 무엇을 할까요", "전부 보기 →", "↑↓ 이동 · ⏎ 시작"}},
        {Stage::started, {"방금 시작", "방금 바꿨어요.", "되돌리기"}},
        {Stage::done, {"끝났어요", "25분째", "오늘 끝낸 3번째 일입니다.", "되돌리기"}},
        {Stage::next, {"방금 끝냈어요", "다음은 무엇을 할까요?", "고를 만한 것", "잠깐 쉬기", "전부 보기 →"}},
        {Stage::resting, {"지금은 쉬는 중입니다.", "다시 시작하기", "닫기"}},
    };
    for (const Case &c : cases) {
        m.setStage(c.stage);
        // Read again after each stage change. Only the presence of the wanted texts is checked, so
        // a face may carry others as well.
        const QStringList got = texts(card.face());
        for (const QString &w : c.want)
            EXPECT_TRUE(got.contains(w)) << int(c.stage) << " lacks " << w.toStdString();
    }
}

TEST(CheckInCardView, KeepGoingFoldsTheQuestionAndStillsTheAnswers)
{
    CheckInModel m;
    m.setTitle(QStringLiteral("보고서 쓰기"));
    m.setShowBackoff(true);
    CheckInCard card(m, parts::NotifyTone{});
    // Seen before the keep answer is set, so that its absence at the end is the result of
    // setPressedKeep() and not of a text that never appeared.
    EXPECT_TRUE(texts(card.face()).contains(QStringLiteral("세 번째 확인이에요. 오늘은 그만 물어볼까요?")));
    m.setPressedKeep(true);
    auto *keep = card.face()->findChild<parts::HighlightWord *>();
    ASSERT_TRUE(keep);
    EXPECT_TRUE(keep->on());
    EXPECT_FALSE(keep->isEnabled());
    for (auto *a : card.face()->findChildren<parts::NotifyAnswer *>()) {
        EXPECT_TRUE(a->dimmed());
        EXPECT_FALSE(a->isEnabled());
    }
    EXPECT_FALSE(texts(card.face()).contains(QStringLiteral("세 번째 확인이에요. 오늘은 그만 물어볼까요?")));
}

TEST(CheckInCardView, ListsRowsOrSaysThereAreNone)
{
    CheckInModel m;
    m.setStage(Stage::picking);
    CheckInCard card(m, parts::NotifyTone{});
    // An empty list yields no row widgets at all; a single hint text takes their place.
    EXPECT_TRUE(card.rows().isEmpty());
    EXPECT_TRUE(texts(card.face()).contains(QStringLiteral("적어둔 일이 없어요 · Alt+Space")));
    QList<Pick> p = picks(5);
    p[1].name = QStringLiteral("아주 긴 카드 이름이 한 줄을 넘어서 계속 이어지는 경우에도 한 줄에 머무릅니다 정말로 길게");
    m.setPicks(p);
    card.resize(344, card.heightForWidth(344));
    card.show();
    ASSERT_EQ(card.rows().size(), 5);
    EXPECT_TRUE(card.rows().at(0)->selected());
    // U+2026 is the ellipsis: the long name is cut to fit the row. The equal heights below show
    // that it did not wrap onto a second line.
    EXPECT_TRUE(card.rows().at(1)->shownName().endsWith(QChar(0x2026)));
    EXPECT_EQ(card.rows().at(1)->height(), card.rows().at(0)->height());
}

// ---- resume prompt

TEST(ResumePrompt, HeadlineByCalendarDays)
{
    // The cases separate calendar days from elapsed hours. 23:00 to 01:00 is only two hours but
    // counts as yesterday; 8:00 on the 10th to 7:00 on the 12th is 47 hours, not two full days,
    // yet reads as 2 days ago. In the last case the last activity lies after now, and the headline
    // falls back to the same-day wording.
    const QDate d(2026, 3, 10);
    struct Case {
        QDateTime last, now;
        const char *want;
    } cases[] = {
        {QDateTime(d, QTime(9, 0)), QDateTime(d, QTime(18, 0)), "아까 여기까지 했어요"},
        {QDateTime(d, QTime(23, 0)), QDateTime(d.addDays(1), QTime(1, 0)), "어제 여기까지 했어요"},
        {QDateTime(d, QTime(8, 0)), QDateTime(d.addDays(2), QTime(7, 0)), "2일 전에 하고 있었어요"},
        {QDateTime(d.addDays(1), QTime(8, 0)), QDateTime(d, QTime(7, 0)), "아까 여기까지 했어요"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ResumeView::headline(c.last, c.now), QString::fromUtf8(c.want));
}

TEST(ResumePrompt, MemoKeepsThreeNonBlankLines)
{
    // Lines are trimmed, blank ones are dropped and the first three left are kept. Of the six
    // lines here the second is blank, so 하나, 둘 and 셋 remain while 넷 and 다섯 are cut. Blank lines do
    // not use up the limit.
    EXPECT_EQ(ResumeView::memo(QStringLiteral("하나\n  \n\t둘 \n셋\n넷\n다섯")), QStringLiteral("하나\n둘\n셋"));
    EXPECT_EQ(ResumeView::memo(QStringLiteral("  \n\t\n")), QString());
    // A Windows line ending leaves no stray carriage return in the result.
    EXPECT_EQ(ResumeView::memo(QStringLiteral("a\r\nb")), QStringLiteral("a\nb"));
    // A lone dash is treated like an empty folder name: nothing is shown.
    EXPECT_EQ(ResumeView::folderShown(QStringLiteral("—")), QString());
    EXPECT_EQ(ResumeView::folderShown(QString()), QString());
    EXPECT_EQ(ResumeView::folderShown(QStringLiteral("디자인")), QStringLiteral("디자인"));
}

TEST(ResumePrompt, EachShowReplacesThePreviousCardAndAnswersReachTheirCallbacks)
{
    ResumePanel panel;
    QStringList calls;
    varno::ResumePrompt p;
    p.title = QStringLiteral("보고서 쓰기");
    p.lastActive = QDateTime::currentDateTime().addDays(-1);
    p.resume = [&] { calls << QStringLiteral("resume"); };
    p.switchTask = [&] { calls << QStringLiteral("switch"); };
    p.close = [&] { calls << QStringLiteral("close"); };
    p.hover = [&](bool in) { calls << (in ? QStringLiteral("in") : QStringLiteral("out")); };
    panel.show(p);
    // A QPointer turns null when its object is destroyed, so the wait below proves that the first
    // card is really deleted and not just hidden behind the second.
    QPointer<parts::FloatingCard> first = panel.controller().panel();
    panel.show(p);
    ASSERT_TRUE(waitFor([&] { return !first; }));
    EXPECT_TRUE(panel.visible());
    parts::FloatingCard *card = panel.controller().panel();
    EXPECT_EQ(card->cardGeometry().width(), 344);
    // Clicks follow the order in which findChildren returns the buttons, so the expected list
    // below also depends on the order of the card's children: close, resume, switch.
    for (QAbstractButton *b : card->findChildren<QAbstractButton *>())
        b->click();
    EXPECT_EQ(calls, (QStringList{"close", "resume", "switch"}));
    card->onHover(true);
    card->onHover(false);
    // mid(3) skips the three clicks recorded above and leaves only the hover calls.
    EXPECT_EQ(calls.mid(3), (QStringList{"in", "out"}));
    panel.hide(true);
    EXPECT_FALSE(panel.visible());
}

// The prompt comes up by itself: a screen reader speaks its window as a notification named by
// its headline, not as an unnamed filler around its buttons.
TEST(ResumePrompt, ItsWindowIsANotificationNamedByItsHeadline)
{
    ResumePanel panel;
    varno::ResumePrompt p;
    p.title = QStringLiteral("보고서 쓰기");
    // One calendar day back selects the "yesterday" headline, which the window's accessible name
    // must repeat below.
    p.lastActive = QDateTime::currentDateTime().addDays(-1);
    panel.show(p);
    parts::FloatingCard *card = panel.controller().panel();
    ASSERT_NE(card, nullptr);
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(card);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Notification);
    EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("어제 여기까지 했어요"));
    panel.hide(false);
}

} // namespace
