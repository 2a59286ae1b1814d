// A press acts on what has been shown under the pointer for half a second, in the composed window
// at its smallest size: the pointer rests on an item's control of a screen, something changes what
// lies there (an outside add, remove, start or finish; the person's own keys, search or press),
// and a click without moving comes 0.2, 0.7 or 3 s later. In the first half second after an
// outside change it acts on the item that was under the pointer where the screen kept it there,
// else the rule holds it back; after it, on exactly what is drawn under the pointer at the press,
// never on nothing. What the person's own keys put there is theirs: a click acts on it at once. And a toast that
// comes up over the rows takes a click once it has been shown that long. Pointer events go in as
// the window system delivers them, on the hand's own clock, which the rule reads too.
#include "RestingScreens.h"

#include "app/UIState.h"
#include "store/Store.h"
#include "support/HandClock.h"
#include "support/Pointer.h"
#include "support/Wait.h"
#include "ui/kit/PaintedList.h"
#include "ui/kit/PointerRest.h"
#include "ui/kit/PressRule.h"
#include "ui/parts/Toast.h"
#include "ui/workspace/WorksView.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <cctype>
#include <iostream>

using namespace varno;
using namespace restingtest;
using namespace Qt::Literals::StringLiterals;

namespace {

const QSize kSmallest(760, 560);

// The index of the first item whose control is shown, from `from` on.
qsizetype firstShown(SizedApp &t, const Screen &screen, const QStringList &items, qsizetype from = 0)
{
    for (qsizetype i = from; i < items.size(); ++i)
        if (!screen.rect(t, items.at(i)).isNull())
            return i;
    return -1;
}

// The item whose control is drawn at `at` (empty: none).
QString drawnAt(SizedApp &t, const Screen &screen, QPoint at)
{
    for (const QString &id : screen.items(t))
        if (screen.rect(t, id).contains(at))
            return id;
    return {};
}

std::string shortName(const QString &id)
{
    return id.left(8).toStdString();
}

// One case: the pointer rests on the aimed item's control, `change` comes, and `delay` ms later a
// click without moving. Names a failed case in `failed`.
void playCase(SizedApp &t, const Screen &screen, Change change, int delay, testpointer::Hand &hand,
              std::vector<std::string> &failed)
{
    const std::string what = std::string(screen.what) + " × " + nameOf(change) + " × " + std::to_string(delay) + " ms";
    SCOPED_TRACE(what);
    screen.open(t);
    const bool scrolls = screen.area(t) != nullptr;
    ASSERT_TRUE(testwait::until([&] { return screen.items(t).size() >= (scrolls ? 8 : 1); }))
        << "the screen did not open";
    testwait::pastTimers(300);
    if (QAbstractScrollArea *area = screen.area(t)) {
        QScrollBar *bar = area->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0) << "the list does not scroll: the case proves nothing";
        if (change == Change::lastRemoved) {
            // At the end, its last item shown (room a last case kept below it is scrolled past).
            bar->setValue(bar->maximum());
            testwait::pastTimers(100);
            while (bar->value() > 0 && screen.rect(t, screen.items(t).back()).isNull())
                bar->setValue(bar->value() - 10);
        } else {
            bar->setValue(screen.start == Start::top ? 0 : bar->maximum() / 2);
        }
        testwait::pastTimers(100);
    }

    const QStringList items = screen.items(t);
    const qsizetype first = firstShown(t, screen, items);
    ASSERT_GE(first, 0);
    qsizetype lastShown = first;
    while (lastShown + 1 < items.size() && !screen.rect(t, items.at(lastShown + 1)).isNull())
        ++lastShown;
    const qsizetype aimedAt = change == Change::lastRemoved ? std::max(first, lastShown - 2) : first + screen.aimAt;
    ASSERT_LT(aimedAt, items.size());
    const QString aimed = items.at(aimedAt), above = items.at(first), last = items.back();
    const QPoint at = screen.spot(t, aimed);
    ASSERT_GE(at.x(), 0) << "the aimed item's control is not shown";

    hand.moveTo(at);
    hand.wait(300); // the pointer rests
    testwait::pastTimers(50);
    const int refusedBefore = kit::restRefusedPresses();
    const int gestureRefusedBefore = kit::refusedPresses();
    switch (change) {
    case Change::keyEnd:
    case Change::keyPageDown: {
        QAbstractScrollArea *area = screen.area(t);
        area->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(area, change == Change::keyEnd ? Qt::Key_End : Qt::Key_PageDown);
        break;
    }
    case Change::typed:
        ASSERT_TRUE(QApplication::focusWidget()) << "no field takes the keys";
        QTest::keyClicks(QApplication::focusWidget(), u"1"_s);
        break;
    case Change::press:
        hand.click();
        break;
    default:
        screen.change(t, change, aimed, above, last);
        break;
    }
    testwait::pastTimers(300); // the change is shown
    hand.wait(delay);
    const QString drawn = drawnAt(t, screen, at);
    const QWidget *w = QApplication::widgetAt(at);
    const std::string under = w ? (std::string(w->metaObject()->className()) + " " + w->accessibleName().toStdString()) : "none";
    const QSet<QString> before = screen.acted(t);
    hand.click();
    // (A finish lands once its morph has run.)
    testwait::until([&] { return screen.acted(t) != before; }, 1000);
    testwait::pastTimers(100);
    const QSet<QString> acted = screen.acted(t) - before;
    const bool heldBack = kit::restRefusedPresses() > refusedBefore || kit::refusedPresses() > gestureRefusedBefore;
    bool ok = false;
    // The person's own keys are the hand: what they scrolled or filtered there is what is aimed at.
    const bool own = change == Change::keyEnd || change == Change::keyPageDown || change == Change::typed;
    if (own)
        ok = !heldBack
             && (drawn.isEmpty() ? acted.isEmpty() : acted == QSet<QString>{drawn} || (acted.isEmpty() && before.contains(drawn)));
    else if (delay < kit::kRestSettleMs && drawn == aimed && change != Change::press)
        // The aimed item's control is still drawn where the hand rests: nothing changed under it,
        // and the press acts on it (an item acted on already shows nothing new).
        ok = !heldBack && (acted == QSet<QString>{aimed} || (acted.isEmpty() && before.contains(aimed)));
    else if (delay < kit::kRestSettleMs && change == Change::press)
        // The second press of the hand's own gesture: nothing more acts.
        ok = acted.isEmpty();
    else if (delay < kit::kRestSettleMs)
        // Something else lies there now: a rule held it back, which is why nothing acted.
        ok = heldBack && acted.isEmpty();
    else if (drawn.isEmpty())
        ok = acted.isEmpty();
    else
        ok = acted == QSet<QString>{drawn} || (acted.isEmpty() && before.contains(drawn));
    EXPECT_TRUE(ok) << "drawn under the pointer: " << (drawn.isEmpty() ? "nothing" : shortName(drawn))
                    << "; acted on: " << (acted.isEmpty() ? "nothing" : shortName(*acted.begin()));
    if (!ok)
        failed.push_back(what);
    std::cout << "[ row ] " << what << ": drawn "
              << (drawn == aimed ? "the aimed item" : drawn.isEmpty() ? "nothing" : "another item") << ", acted on "
              << (acted.isEmpty() ? "nothing" : acted.contains(aimed) ? "the aimed item" : acted.contains(drawn) ? "the drawn item" : "ANOTHER item")
              << (heldBack ? ", press held back" : "") << " [" << under << "]" << std::endl;
}

} // namespace

// One screen per case, so that the screens run side by side; its changes and delays in one app.
class RestingPointer : public testing::TestWithParam<size_t>
{
};

TEST_P(RestingPointer, AClickWithoutMovingActsOnNothingInTheFirstHalfSecondThenOnWhatIsDrawnThere)
{
    std::vector<std::string> failed;
    testpointer::Hand hand; // one clock for every case: no two clicks make a double click
    const testpointer::HandClock clock(hand);
    const Screen screen = screens().at(GetParam());
    SizedApp t(kSmallest);
    for (const Change change : screen.changes) {
        for (const int delay : {200, 700, 3000})
            playCase(t, screen, change, delay, hand, failed);
    }
    t.real.terminate();
    for (const std::string &f : failed)
        std::cout << "[ failed ] " << f << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Screens, RestingPointer, testing::Range(size_t(0), screens().size()),
                         [](const testing::TestParamInfo<size_t> &info) {
                             // The screen's name as gtest takes it: letters and digits of ASCII.
                             std::string name = std::to_string(info.param) + "_";
                             for (const char c : std::string(screens().at(info.param).what))
                                 name += std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 128 ? c : '_';
                             return name;
                         });

// A toast over the rows: aimed at by the hand, a click on it acts on nothing beneath. Come up under
// a resting pointer, it is a change there: a click in its first half second acts on nothing, one
// after it lands on the toast as it is drawn there (nothing beneath), and is no press refused.
TEST(RestingPointerToast, AToastTakesTheClicksOnItOnceShownAndNoneMeantForTheRowBeneath)
{
    SizedApp t(kSmallest);
    AppState s = t.store().s();
    s.inbox.clear();
    for (int i = 0; i < 30; ++i)
        s.inbox.append(Card::create(u"할 일 %1"_s.arg(i + 1)));
    t.store().setS(s);
    t.ui().go(Pane::works);
    auto worksList = [&t]() -> kit::PaintedList * {
        auto *v = t.shown<workspace::WorksList>();
        return v ? v->list() : nullptr;
    };
    ASSERT_TRUE(testwait::until([&] { return worksList() && worksList()->count() > 20; }));
    testwait::pastTimers(300);
    parts::ToastView *toast = t.window->findChild<parts::ToastView *>();
    ASSERT_TRUE(toast);

    testpointer::Hand hand;
    const testpointer::HandClock clock(hand);
    for (const bool aimedAtToast : {true, false}) {
        for (const int delay : {200, 700}) {
            SCOPED_TRACE((aimedAtToast ? "the hand moved onto the toast, " : "the toast came under the resting pointer, ")
                         + std::to_string(delay) + " ms");
            t.ui().setOpenNote(std::nullopt);
            t.store().showToast(QString(), 0);
            testwait::pastTimers(400);
            t.store().showToast(u"버렸습니다."_s, 10);
            ASSERT_TRUE(testwait::until([&] { return toast->isVisible() && toast->showing(); }));
            testwait::pastTimers(400); // its entrance
            const QPoint at = toast->mapToGlobal(toast->rect().center());
            kit::PaintedList *list = worksList();
            const int row = list->rowAt(list->viewport()->mapFromGlobal(at).y());
            ASSERT_GE(row, 0) << "no row beneath the toast: the case proves nothing";
            ASSERT_FALSE(QUuid::fromString(list->row(row).key).isNull()) << "no card row beneath the toast: the case proves nothing";

            if (aimedAtToast) {
                hand.moveTo(at);
            } else {
                // The pointer rests there first; the toast comes up under it.
                t.store().showToast(QString(), 0);
                testwait::pastTimers(400);
                hand.moveTo(at);
                hand.wait(300);
                t.store().showToast(u"버렸습니다."_s, 10);
                ASSERT_TRUE(testwait::until([&] { return toast->showing(); }));
                testwait::pastTimers(400);
            }
            hand.wait(delay);
            const int refused = kit::restRefusedPresses();
            hand.click();
            testwait::pastTimers(300);
            EXPECT_FALSE(t.ui().openNote().has_value()) << "a click on the toast opened the card beneath";
            if (aimedAtToast || delay >= kit::kRestSettleMs)
                EXPECT_EQ(kit::restRefusedPresses(), refused) << "a click on a toast shown that long was refused";
            else
                EXPECT_EQ(kit::restRefusedPresses(), refused + 1) << "a click on a toast just come under the pointer was taken";
        }
    }
    t.real.terminate();
}
