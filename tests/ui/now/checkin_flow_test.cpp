// The delegate's check-in answers against the store.
#include "app/DelegateFixture.h"
#include "model/Clock.h"

namespace {

using Stage = varno::CheckInPort::Stage;

class CheckInFlow : public DelegateTest {
protected:
    void SetUp() override
    {
        const QDateTime now = clock.currentTime();
        seed([&](AppState &s) {
            s.onboarded = true;
            NowItem n;
            n.title = QStringLiteral("보고서 쓰기");
            n.at = now.addSecs(-3000);
            s.now = n;
            s.lastActiveAt = now;
            for (const char *t : {"하나", "둘"}) {
                Card c;
                c.id = QUuid::createUuid();
                c.text = QString::fromUtf8(t);
                c.createdAt = now;
                s.inbox.append(c);
            }
        });
        launch();
    }
};

TEST_F(CheckInFlow, ChoosingAVanishedCardKeepsThePreviousUndo)
{
    delegate->showElapsed(*store().s().now, 62);
    checkIn->callbacks.onSwitch(checkIn->item());
    scheduler.advance(0.2);
    ASSERT_EQ(checkIn->stage(), Stage::picking);
    ASSERT_EQ(checkIn->picks().size(), 2);
    // An undo another screen offers, then the listed card disappears.
    store().takeUndoSnapshot();
    const qint64 token = store().undoToken();
    store().removeCardEverywhere(checkIn->picks().at(0).id);
    checkIn->callbacks.onChoose(0);
    EXPECT_EQ(checkIn->stage(), Stage::picking);
    EXPECT_EQ(store().undoToken(), token);
    EXPECT_TRUE(store().hasUndoSnapshot());
    checkIn->callbacks.onChoose(1); // the other card still starts, with its own undo
    EXPECT_EQ(checkIn->stage(), Stage::started);
    EXPECT_NE(store().undoToken(), token);
}

// The question follows the now item: finished from the main window, the card goes rather than
// offer a dead "끝났어요"; another item started there, the card asks about that one.
TEST_F(CheckInFlow, TheQuestionFollowsTheNowItem)
{
    delegate->showElapsed(*store().s().now, 62);
    ASSERT_TRUE(checkIn->visible());
    store().startNow(QStringLiteral("기획안"), kInboxName, QString());
    QCoreApplication::processEvents();
    EXPECT_TRUE(checkIn->visible());
    EXPECT_EQ(checkIn->title(), QStringLiteral("기획안"));
    store().finishNow();
    QCoreApplication::processEvents();
    EXPECT_FALSE(checkIn->visible());

    // Its own "끝났어요" still shows the done stage.
    store().startNow(QStringLiteral("셋째"), kInboxName, QString());
    delegate->showElapsed(*store().s().now, 5);
    checkIn->callbacks.onFinish(checkIn->item());
    QCoreApplication::processEvents();
    EXPECT_TRUE(checkIn->visible());
    EXPECT_EQ(checkIn->stage(), Stage::done);
}

TEST_F(CheckInFlow, StopSequenceWritesAPendingFinishBeforeTheFinalSave)
{
    // The now pane leaves its finish to this hook when the application stops mid-morph.
    ui().settleHook = [this] { store().finishNow(); };
    delegate->terminate();
    const Store::Loaded saved = Store::load(dir.filePath(QStringLiteral("state.json")));
    EXPECT_FALSE(saved.state.now);
    ASSERT_FALSE(saved.state.history.isEmpty());
    EXPECT_EQ(saved.state.history.last().title, QStringLiteral("보고서 쓰기"));
}

} // namespace
