// The update card and its panel, offscreen: what each phase shows, the answers, and when the
// card goes by itself.
#include "UpdateFakes.h"

#include "ui/parts/NotifyFloating.h"
#include "ui/parts/NotifyParts.h"
#include "ui/update/UpdateCard.h"
#include "ui/update/UpdateCardContent.h"
#include "ui/update/UpdatePanel.h"
#include "ui/update/UpdatePorts.h"
#include "platform/update/Updater.h"
#include "support/Wait.h"

#include <QApplication>
#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace varno;

using namespace varno::update;
using namespace varno::updateui;
using Stage = UpdateCheck::Stage;

namespace {

// Runs three passes, since handling one event can post another that a single pass might not reach.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Delivers the event straight to the widget, so no real pointer is needed. sendEvent returns only
// after the handlers ran, which is why the event can live on the stack and callers can check the
// result at once.
void hover(QWidget *w, bool in)
{
    if (in) {
        QEnterEvent e(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(w, &e);
    } else {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(w, &e);
    }
}

} // namespace

// Compares whole content values, so a stray text in a section that should be empty fails too. Five
// notes are cut to the first three, and an offer without notes gets the fallback sentence instead.
TEST(UpdateCardContent, EachPhaseShowsItsTitleAndSection)
{
    const UpdateCheck::Found three{QStringLiteral("0.2.0"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")}};
    const struct {
        const char *name;
        UpdateCheck::Phase phase;
        std::optional<UpdateCheck::Found> pending;
        UpdateCardContent expected;
    } cases[] = {
        {"offer with five notes", {Stage::found}, three,
         {QStringLiteral("업데이트 소식을 전해드려요"), QStringLiteral("0.2.0"), false, std::nullopt,
          {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, QString(), QString(), QString(),
          QStringLiteral("지금 0.0.0 · 적어둔 것은 그대로 있습니다.")}},
        {"nothing pending", {Stage::idle}, std::nullopt,
         {QStringLiteral("업데이트 소식을 전해드려요"), QString(), false, std::nullopt, {}, QStringLiteral("고친 것들이 담겨 있어요."),
          QString(), QString(), QStringLiteral("지금 0.0.0 · 적어둔 것은 그대로 있습니다.")}},
        {"checking with notes", {Stage::checking}, UpdateCheck::Found{QStringLiteral("1.0"), {}},
         {QStringLiteral("업데이트 소식을 전해드려요"), QStringLiteral("1.0"), false, std::nullopt, {}, QStringLiteral("고친 것들이 담겨 있어요."),
          QString(), QString(), QStringLiteral("지금 0.0.0 · 적어둔 것은 그대로 있습니다.")}},
        {"downloading at 0", UpdateCheck::Phase::downloading(0), three,
         {QStringLiteral("새 버전을 받는 중이에요"), QStringLiteral("0.2.0"), true, 0.0, {}, QString(),
          QStringLiteral("그대로 두셔도 됩니다. 하던 일은 그대로 있습니다."), QStringLiteral("0%"),
          QStringLiteral("지금 0.0.0 · 적어둔 것은 그대로 있습니다.")}},
        {"downloading at 0.29", UpdateCheck::Phase::downloading(0.29), three,
         {QStringLiteral("새 버전을 받는 중이에요"), QStringLiteral("0.2.0"), true, 0.29, {}, QString(),
          QStringLiteral("그대로 두셔도 됩니다. 하던 일은 그대로 있습니다."), QStringLiteral("29%"),
          QStringLiteral("지금 0.0.0 · 적어둔 것은 그대로 있습니다.")}},
        {"installing", {Stage::installing}, three,
         {QStringLiteral("바꾸는 중이에요"), QStringLiteral("0.2.0"), true, std::nullopt, {}, QString(),
          QStringLiteral("다 받았어요 · 곧 스스로 다시 시작합니다."), QString(), QStringLiteral("지금 0.0.0 · 적어둔 것은 그대로 있습니다.")}},
    };
    // The 0.29 case guards the rounding: 0.29 * 100 is slightly below 29 in a double, so cutting
    // it off would print 28%.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(updateCardContent(c.phase, c.pending, QStringLiteral("0.0.0")), c.expected);
    }
    // The bar never gets narrower than 3: 0.005 of 306 would be 1.53. At 0.4 it is 122.4, and
    // without a fraction, as while installing, it is full.
    EXPECT_DOUBLE_EQ(updateBarFill(306, 0.0), 3);
    EXPECT_DOUBLE_EQ(updateBarFill(306, 0.005), 3);
    EXPECT_DOUBLE_EQ(updateBarFill(306, 0.4), 306 * 0.4);
    EXPECT_DOUBLE_EQ(updateBarFill(306, 1.0), 306);
    EXPECT_DOUBLE_EQ(updateBarFill(306, std::nullopt), 306);
}

TEST(UpdateCard, AnswersAndGrowth)
{
    // Declared before the card, which works on its model, so the model outlives the card.
    ModelHost host;
    int later = 0;
    UpdateCardView card(*host.model, parts::NotifyTone{}, [&] { ++later; }, {});
    card.resize(344, card.heightForWidth(344));

    // "받기" without an offer changes nothing.
    card.acceptButton()->click();
    EXPECT_EQ(host.model->phase().stage, Stage::idle);
    EXPECT_EQ(host.accepted, 0);
    // Height with the one fallback sentence, the base the three notes are measured against.
    const int fallbackHeight = card.heightForWidth(344);

    host.offer(QStringLiteral("0.2.0"), QStringLiteral("하나\n둘\n셋"));
    const int threeNotes = card.heightForWidth(344);
    EXPECT_GT(threeNotes, fallbackHeight);
    // Still three notes, so any extra height can only come from the middle one wrapping at width
    // 344.
    host.offer(QStringLiteral("0.2.0"), QStringLiteral("하나\n") + QString(40, QChar(u'긴')) + QStringLiteral(" 줄이 여러 줄로 감깁니다\n셋"));
    EXPECT_GT(card.heightForWidth(344), threeNotes) << "a long note wraps instead of being cut";

    EXPECT_EQ(card.accessibleName(), QStringLiteral("업데이트 소식을 전해드려요 0.2.0"));
    EXPECT_TRUE(card.accessibleDescription().startsWith(QStringLiteral("하나\n"))) << "painted notes reach screen readers";

    // Later only calls the callback given to the card. The model keeps the offer, so it can still
    // be accepted below.
    card.laterButton()->click();
    EXPECT_EQ(later, 1);
    EXPECT_EQ(host.model->phase().stage, Stage::found);

    card.acceptButton()->click();
    EXPECT_EQ(host.accepted, 1);
    // The model moves to downloading at 0 within the click, before any updater reports a download.
    EXPECT_EQ(host.model->phase(), UpdateCheck::Phase::downloading(0));
    EXPECT_TRUE(card.content().progress);
    // isHidden tells whether the button itself was hidden. isVisible would be no use here, as the
    // card is never shown.
    EXPECT_TRUE(card.acceptButton()->isHidden()) << "the progress section offers no answer";
    EXPECT_LT(card.heightForWidth(344), threeNotes);
}

// Gives each test a fresh model, clock and controller. The controller's timers go to the step
// clock, so its waits pass only through advance.
class Panel : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The controller goes first, and what its end leaves in the event queue is handled while
        // the model and clock still exist.
        panel.reset();
        settle();
    }
    ModelHost host;
    StepScheduler clock;
    std::unique_ptr<UpdatePanelController> panel = std::make_unique<UpdatePanelController>(*host.model, &clock);
};

TEST_F(Panel, ShowsAtTheTopRight344Wide)
{
    host.offer(QStringLiteral("0.2.0"), QStringLiteral("하나\n둘\n셋"));
    panel->show();
    ASSERT_TRUE(panel->visible());
    const QRect card = panel->panel()->cardGeometry();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(card.width(), 344);
    // QRect::right() is the last pixel inside, so both sides count alike. On an area 800 wide
    // starting at 0, right() is 799 and the card covers 442 to 785.
    EXPECT_EQ(card.right(), area.right() - 14);
    EXPECT_EQ(card.top(), area.top() + 12);
    EXPECT_EQ(card.height(), panel->card()->heightForWidth(344));

    // The offer becomes a download: the card shrinks, its top edge stays.
    host.model->acceptOffer();
    // Polled in real time for up to 2000 ms, since the new height need not be there when
    // acceptOffer returns. The step clock plays no part in this wait.
    EXPECT_TRUE(waitFor([&] { return panel->panel()->cardGeometry().height() == panel->card()->heightForWidth(344); }, 2000));
    EXPECT_EQ(panel->panel()->cardGeometry().top(), area.top() + 12);
    EXPECT_EQ(panel->panel()->cardGeometry().height(), panel->card()->heightForWidth(344));
    EXPECT_LT(panel->panel()->cardGeometry().height(), card.height());
}

TEST_F(Panel, AnOfferLeavesByItselfAfterThirtySecondsUnlessThePointerRestsOnIt)
{
    host.offer(QStringLiteral("0.2.0"), QString());
    panel->show();
    // The offer's count is 30 s: still up at 29, gone at 30.5.
    clock.advance(29);
    EXPECT_TRUE(panel->visible());
    clock.advance(1.5);
    EXPECT_FALSE(panel->visible());
    EXPECT_EQ(panel->panel(), nullptr) << "the panel is let go; the next showing builds a new one";

    panel->show();
    ASSERT_TRUE(panel->visible());
    // Entering stops the count altogether, so even 120 s change nothing.
    hover(panel->card(), true);
    clock.advance(120);
    EXPECT_TRUE(panel->visible()) << "the pointer rests on the card";
    hover(panel->card(), false);
    // Leaving starts a new count of 8 s rather than resuming the old one: up at 7.5, gone at 8.5.
    clock.advance(7.5);
    EXPECT_TRUE(panel->visible());
    clock.advance(1);
    EXPECT_FALSE(panel->visible());
}

TEST_F(Panel, ADownloadStaysOnScreen)
{
    // Accepted ten seconds in; the download-started wiring shows the card again a little later.
    host.offer(QStringLiteral("0.2.0"), QString());
    panel->show();
    clock.advance(10);
    panel->card()->acceptButton()->click();
    settle();
    // This makes 35 s since showing, past the 30 at which the offer would have left.
    clock.advance(25);
    EXPECT_TRUE(panel->visible()) << "the offer's timer must not take the download away";
    // Reports 40 of 100 bytes, which the card shows as 40% below.
    host.downloading(0.4);
    panel->show();
    EXPECT_FALSE(panel->hidePending());
    // Leaving an offer's card would start the 8 s count. During a download it must not, and 600 s
    // would expose any timer left running.
    hover(panel->card(), true);
    hover(panel->card(), false);
    clock.advance(600);
    EXPECT_TRUE(panel->visible());
    EXPECT_EQ(panel->card()->content().percent, QStringLiteral("40%"));

    // Shown first while downloading: no auto-hide either.
    panel->hide();
    panel->show();
    EXPECT_FALSE(panel->hidePending());
}

TEST_F(Panel, LaterHidesAndTheNextShowingIsANewCard)
{
    int dismissed = 0;
    panel->onDismiss = [&] { ++dismissed; };
    host.offer(QStringLiteral("0.2.0"), QString());
    panel->show();
    // A QPointer turns null when its object is destroyed, so the check below can tell deletion
    // from mere hiding.
    QPointer<parts::FloatingCard> first = panel->panel();
    panel->card()->laterButton()->click();
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(panel->visible());
    EXPECT_EQ(host.model->phase().stage, Stage::found) << "the offer still waits";
    settle();
    EXPECT_TRUE(first.isNull()) << "the old panel is gone once it hid";

    panel->show();
    EXPECT_TRUE(panel->visible());
    // Shown again while up: same card, timer restarted from 30.
    parts::FloatingCard *second = panel->panel();
    // The second show comes at 20 s. At 40 s the first count would have run out, but the new one
    // is only at 20; 11 more make 31, and the card goes.
    clock.advance(20);
    panel->show();
    EXPECT_EQ(panel->panel(), second);
    clock.advance(20);
    EXPECT_TRUE(panel->visible());
    clock.advance(11);
    EXPECT_FALSE(panel->visible());
}

// A failure is said on the card, which then offers nothing to accept; an offer replaces it.
TEST(UpdateCardContent, AFailureSaysWhatFailed)
{
    const QString refused = QStringLiteral("받은 파일의 서명이 맞지 않습니다 · 이 파일은 설치하지 않았고 다시 받지 않습니다");
    const UpdateCardContent c = updateCardContent({Stage::idle}, std::nullopt, QStringLiteral("0.1.0"), refused);
    EXPECT_TRUE(c.failed);
    EXPECT_EQ(c.title, QStringLiteral("새 버전으로 바꾸지 못했어요"));
    EXPECT_EQ(c.fallback, refused);
    EXPECT_TRUE(c.notes.isEmpty());
    // The last argument says whether there is an updater at all. With false the title says the
    // feature is missing, and the text must not blame the internet connection.
    const UpdateCardContent none =
        updateCardContent({Stage::idle}, std::nullopt, QStringLiteral("0.1.0"), UpdateCheck::noUpdater(), false);
    EXPECT_EQ(none.title, QStringLiteral("업데이트 기능이 없어요"));
    EXPECT_FALSE(none.fallback.contains(QStringLiteral("인터넷")));
    const UpdateCheck::Found found{QStringLiteral("0.2.0"), {QStringLiteral("a")}};
    EXPECT_FALSE(updateCardContent({Stage::found}, found, QStringLiteral("0.1.0"), refused).failed);
    EXPECT_FALSE(updateCardContent(UpdateCheck::Phase::downloading(0.5), found, QStringLiteral("0.1.0"), refused).failed);

    // On the card: the failure replaces the offer's notes and "받기" goes.
    ModelHost host;
    // A model of its own, built with an updater factory, which the one in ModelHost lacks. Only
    // the host's store is used.
    UpdateCheck model(*host.store, [](varno::update::UserDriver &d) { return std::make_unique<Updater>(Config(), d); });
    model.updateFound(varno::update::Offer{QStringLiteral("0.2"), QVersionNumber(0, 2), QStringLiteral("a")}, {});
    UpdateCardView card(model, parts::NotifyTone{}, {}, {});
    EXPECT_FALSE(card.acceptButton()->isHidden());
    // The error has to arrive in the middle of a download, as a refused file would.
    model.downloadStarted({});
    model.updaterError({QStringLiteral("받은 파일의 서명이 맞지 않습니다"), QStringLiteral("bad"), false, true}, {});
    EXPECT_TRUE(model.failed());
    // The error carried only the part before the dot. The model adds that the file was not
    // installed and will not be fetched again.
    EXPECT_EQ(model.failure(), refused);
    EXPECT_FALSE(model.pending()) << "the refused offer is over: nothing to accept any more";
    EXPECT_TRUE(card.content().failed) << card.content().title.toStdString();
    EXPECT_TRUE(card.acceptButton()->isHidden());
    // Later stays, so the user can still dismiss the card.
    EXPECT_FALSE(card.laterButton()->isHidden());
    EXPECT_TRUE(card.accessibleDescription().contains(QStringLiteral("서명이 맞지 않습니다")));
}

TEST(UpdatePorts, ThePortReadsTheModelAndHandsOnItsMoments)
{
    ModelHost host;
    auto owned = std::make_unique<UpdateCheck>(*host.store, [](varno::update::UserDriver &d) {
        return std::make_unique<Updater>(Config(), d);
    });
    // Taken before the move, because the port owns the model from then on. The pointer is good as
    // long as the port lives.
    UpdateCheck *model = owned.get();
    UpdateCheckPort port(std::move(owned));
    int found = 0, progress = 0, changes = 0;
    port.onFound = [&] { ++found; };
    port.onProgress = [&] { ++progress; };
    // Destroyed before the port, as it is declared after it.
    QObject context;
    port.subscribe(&context, [&] { ++changes; });

    port.start(); // this build has no feed: no updater
    EXPECT_TRUE(model->failed());
    // Clears the failure that start left, so the failure seen after the check was set by the check
    // itself.
    port.setFailed(false); // the menu's reset before its check
    EXPECT_FALSE(port.checkForUpdates());
    EXPECT_TRUE(model->failed()) << "without an updater the failure stays on show";
    EXPECT_EQ(model->failure(), UpdateCheck::noUpdater());
    EXPECT_EQ(found, 1) << "the card comes up to say there is no updater";

    model->updateFound(varno::update::Offer{QStringLiteral("0.2"), QVersionNumber(0, 2), QStringLiteral("a\nb")}, {});
    EXPECT_EQ(found, 2);
    ASSERT_TRUE(port.pending());
    // The port hands on the notes as a list, one entry for each line: "a\nb" becomes a and b.
    EXPECT_EQ(*port.pending(), (varno::UpdatePort::Offer{QStringLiteral("0.2"), {QStringLiteral("a"), QStringLiteral("b")}}));
    model->downloadStarted({});
    EXPECT_EQ(progress, 1);
    // Only a lower bound, since one step of the model may announce more than one change.
    EXPECT_GE(changes, 3);
    EXPECT_EQ(port.model(), model);

    // The factory picks the card by the kind of port: one over a real model gets the panel
    // controller, a headless one gets a headless card.
    auto card = makeUpdateCard(port);
    EXPECT_NE(dynamic_cast<UpdatePanelController *>(card.get()), nullptr);
    varno::HeadlessUpdate headless;
    EXPECT_NE(dynamic_cast<varno::HeadlessUpdateCard *>(makeUpdateCard(headless).get()), nullptr);
}
