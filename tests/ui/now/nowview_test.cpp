// The now pane offscreen: finishing and undoing, the picker, the document panel's editors.
#include "store/Store.h"
#include "store/NowActs.h"
#include "ui/now/NowView.h"
#include "ui/now/PickPopover.h"
#include "ui/now/Timeline.h"
#include "ui/now/TimelineRows.h"
#include "ui/doc/DocPanel.h"
#include "ui/support.h"
#include "ui/text/MemoFocus.h"
#include "ui/text/RuledField.h"

#include <QAccessible>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace varno;
using namespace varno::now;

namespace {

Card card(const QString &text)
{
    Card c;
    c.id = QUuid::createUuid();
    c.text = text;
    c.createdAt = QDateTime::currentDateTime();
    return c;
}

class NowPane : public ::testing::Test {
protected:
    NowPane() : store(options()) {}
    StoreOptions options()
    {
        StoreOptions o;
        o.folder = dir.path();
        return o;
    }
    void SetUp() override
    {
        AppState s = store.s();
        s.onboarded = true;
        s.inbox = {card(QStringLiteral("우유 사기")), card(QStringLiteral("메일 답장"))};
        store.setS(s);
        store.startNow(QStringLiteral("보고서 쓰기"), QStringLiteral("일"), QStringLiteral("첫 줄\n둘째 줄"));
        view = std::make_unique<NowView>(store, ui);
        view->resize(1000, 800);
        view->show();
        view->refreshNow();
    }
    void settle()
    {
        QApplication::processEvents();
        view->refreshNow();
    }
    QTemporaryDir dir;
    Store store;
    UIState ui;
    std::unique_ptr<NowView> view;
};

TEST_F(NowPane, FinishMorphsThenFinishesOnceAndOffersUndoOnItsEntry)
{
    view->finish();
    view->finish(); // ignored while finishing
    EXPECT_TRUE(view->finishing());
    EXPECT_TRUE(store.s().now); // the store waits for the morph
    ASSERT_TRUE(waitFor([&] { return !store.s().now; }, 2000));
    EXPECT_FALSE(view->finishing());
    const QList<HistoryItem> &h = store.s().history;
    ASSERT_EQ(std::count_if(h.cbegin(), h.cend(), [](const HistoryItem &e) { return e.state == HistoryState::done; }), 1);
    settle();
    ASSERT_EQ(view->undoID(), h.last().id);
    EXPECT_FALSE(view->timeline()->pastList()->undoRect(h.last().id).isEmpty());
    EXPECT_EQ(view->timeline()->slotKind(), QStringLiteral("askNext"));
    // Undo from the link: the item runs again and the link is gone.
    QTest::mouseClick(view->timeline()->pastList()->viewport(), Qt::LeftButton, {},
                      view->timeline()->pastList()->undoRect(h.last().id).center());
    ASSERT_TRUE(store.s().now);
    EXPECT_EQ(store.s().now->title, QStringLiteral("보고서 쓰기"));
    EXPECT_FALSE(view->undoID());
}

// A screen reader undoes a finish from the entry's own "되돌리기" link.
TEST_F(NowPane, TheUndoLinkOfAFinishedEntryIsPressableThroughAccessibility)
{
    view->finish();
    ASSERT_TRUE(waitFor([&] { return !store.s().now; }, 2000));
    settle();
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view->timeline()->pastList());
    ASSERT_TRUE(list);
    QAccessibleInterface *undo = nullptr;
    for (int i = 0; i < list->childCount(); ++i)
        for (int j = 0; j < list->child(i)->childCount(); ++j)
            if (list->child(i)->child(j)->text(QAccessible::Name) == QStringLiteral("되돌리기"))
                undo = list->child(i)->child(j);
    ASSERT_TRUE(undo);
    EXPECT_EQ(undo->role(), QAccessible::Link);
    EXPECT_EQ(undo->parent()->parent(), list);
    EXPECT_TRUE(undo->parent()->text(QAccessible::Name).endsWith(QStringLiteral("보고서 쓰기")));
    undo->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(waitFor([&] { return bool(store.s().now); }, 2000));
    EXPECT_EQ(store.s().now->title, QStringLiteral("보고서 쓰기"));
}

TEST_F(NowPane, PaintedRowsAreReachableThroughAccessibility)
{
    store.setAside();
    store.startNow(QStringLiteral("둘째 일"), QString(), QString());
    settle();
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view->timeline()->pastList());
    ASSERT_TRUE(list);
    // The "오늘" divider, then the entry.
    ASSERT_EQ(list->childCount(), 2);
    EXPECT_EQ(list->child(0)->role(), QAccessible::Heading);
    QAccessibleInterface *row = list->child(1);
    EXPECT_TRUE(row->text(QAccessible::Name).endsWith(QStringLiteral("보고서 쓰기 중단")));
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(waitFor([&] { return bool(ui.pastDoc()); }, 2000));
    EXPECT_EQ(ui.pastDoc()->title, QStringLiteral("보고서 쓰기"));
}

// A long day: the past rows take their full height in the pane's scrolling, a screen reader is
// given only the rows in view, and the wheel over them is left to the pane.
TEST_F(NowPane, ALongDayExposesOnlyTheRowsInViewAndLeavesTheWheelToThePane)
{
    AppState s = store.s();
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 80; ++i) {
        HistoryItem h;
        h.id = QUuid::createUuid();
        h.title = QStringLiteral("일 %1").arg(i);
        h.state = HistoryState::done;
        h.endedAt = now.addMSecs(-10 * (80 - i));
        h.at = h.endedAt.addSecs(-60);
        s.history.append(h);
    }
    store.setS(s);
    view->resize(1000, 500);
    settle();
    PastList *past = view->timeline()->pastList();
    auto *scroll = view->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    EXPECT_EQ(past->height(), past->contentHeight());
    EXPECT_GT(past->contentHeight(), 80 * PastList::entryHeight());
    // The pane opens with the now row in view (and keeps it there as it shrinks, clear of the
    // "+"); at its top, the first row exposed is the day's, and only as many as the view holds.
    scroll->verticalScrollBar()->setValue(0);
    settle();
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(past);
    ASSERT_TRUE(list);
    const int shown = list->childCount();
    EXPECT_GT(shown, 3);
    EXPECT_LE(shown, 500 / PastList::entryHeight() + 2);
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), QStringLiteral("오늘"));

    // The list leaves the wheel to the pane (a list that took it would stop the pane's scrolling).
    const QPoint at = past->viewport()->rect().center();
    QWheelEvent wheel(at, past->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(past->viewport(), &wheel);
    EXPECT_FALSE(wheel.isAccepted());
    EXPECT_EQ(past->verticalScrollBar()->value(), 0);

    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_LE(list->childCount(), 500 / PastList::entryHeight() + 2);
    EXPECT_EQ(list->child(0)->role(), QAccessible::ListItem);
    EXPECT_TRUE(list->child(list->childCount() - 1)->text(QAccessible::Name).endsWith(QStringLiteral("일 79")));
}

TEST_F(NowPane, TheMorphKeepsTheTitleCornerAndFoldsMemoAndActions)
{
    NowRow *row = view->timeline()->nowRow();
    ASSERT_TRUE(row);
    const QPointF corner = row->titleRect().topLeft();
    row->setProgress(1);
    EXPECT_EQ(row->titleRect().topLeft(), corner);
    EXPECT_NEAR(row->titleScale(), 14.0 / titleSize(view->titleW()), 1e-9);
    EXPECT_EQ(row->memoView()->height(), 0);
    EXPECT_EQ(row->actionsView()->height(), 0);
    row->setProgress(0);
}

TEST_F(NowPane, NoUndoOfferWhenTheItemWentAwayDuringTheMorph)
{
    view->finish();
    // Finished elsewhere (the check-in card) before the pane's own step.
    store.takeUndoSnapshot();
    store.finishNow();
    const qint64 token = store.undoToken();
    ASSERT_TRUE(waitFor([&] { return !view->finishing(); }, 2000));
    settle();
    EXPECT_FALSE(view->undoID());
    EXPECT_EQ(store.undoToken(), token); // the other screen's undo is left alone
}

TEST_F(NowPane, LeavingThePaneOrQuittingCompletesAPendingFinish)
{
    view->finish();
    ASSERT_TRUE(ui.settleHook);
    ui.settleHook(); // what the stop sequence does before its final save
    EXPECT_FALSE(store.s().now);
    EXPECT_EQ(store.s().history.size(), 1);

    store.startNow(QStringLiteral("다음 일"), QString(), QString());
    settle();
    view->finish();
    view->hide();
    EXPECT_FALSE(store.s().now);
    EXPECT_FALSE(ui.finishHook);
}

TEST_F(NowPane, AnOldPaneDeletedLaterLeavesTheNewPanesHooks)
{
    // The workspace shows the new pane before the old one is deleted.
    auto fresh = std::make_unique<NowView>(store, ui);
    fresh->show();
    view->hide();
    fresh->show();
    view.reset();
    ASSERT_TRUE(ui.finishHook);
    ASSERT_TRUE(ui.settleHook);
    ui.finishHook();
    EXPECT_TRUE(fresh->finishing());
}

TEST_F(NowPane, StartingAnotherItemWithdrawsTheOffer)
{
    view->finish();
    ASSERT_TRUE(waitFor([&] { return !store.s().now; }, 2000));
    settle();
    ASSERT_TRUE(view->undoID());
    store.startNow(QStringLiteral("새 일"), QString(), QString());
    settle();
    EXPECT_FALSE(view->undoID());
}

TEST_F(NowPane, PickerStartsACardOrOpensItWhileAnItemRuns)
{
    settle();
    ASSERT_EQ(view->timeline()->slotKind(), QStringLiteral("rest"));
    view->openPick();
    ASSERT_TRUE(waitFor([&] { return ui.pickOpen(); }, 1000));
    settle();
    PickPopover *pick = view->picker();
    ASSERT_TRUE(pick);
    ASSERT_EQ(pick->entries().size(), 2);
    pick->moveHighlight(+1);
    pick->enter(); // an item runs: the card opens in the panel instead
    EXPECT_FALSE(ui.pickOpen());
    ASSERT_TRUE(ui.cardDoc());
    EXPECT_EQ(ui.cardDoc()->id, store.s().inbox.at(1).id);
    EXPECT_EQ(store.s().now->title, QStringLiteral("보고서 쓰기"));
    settle();
    ASSERT_TRUE(view->docPanel());
    EXPECT_EQ(view->docPanel()->shown().kind, doc::DocShown::Kind::card);

    // A typed title that matches nothing becomes an inbox card and starts.
    view->openPick();
    ASSERT_TRUE(waitFor([&] { return ui.pickOpen(); }, 1000));
    settle();
    view->picker()->setQuery(QStringLiteral("  완전히 새 일 "));
    EXPECT_TRUE(view->picker()->entries().isEmpty());
    view->picker()->enter();
    ASSERT_TRUE(store.s().now);
    EXPECT_EQ(store.s().now->title, QStringLiteral("완전히 새 일"));
    EXPECT_EQ(store.s().inbox.first().text, QStringLiteral("완전히 새 일"));
}

// On many cards a key lists the first rows found, and more come as the highlight or the scrolling
// nears their end. A narrower key, the arrows and Return all act as on the whole list.
TEST(PickerList, ALongListGrowsAsItIsReached)
{
    AppState s;
    for (int f = 0; f < 3; ++f) {
        const QString name = QStringLiteral("폴더 %1").arg(f);
        s.folderOrder.append(name);
        QList<Card> cards;
        for (int i = 0; i < 100; ++i)
            cards.append(Card::create(QStringLiteral("card %1").arg(f * 100 + i, 3, 10, QLatin1Char('0'))));
        s.folders.insert(name, cards);
    }
    PickPopover pick;
    std::optional<Card> started;
    pick.onStart = [&](std::optional<Card> c, QString, QString) { started = c; };
    pick.setCards(s);
    pick.reset();
    pick.show();

    pick.setQuery(QStringLiteral("card"));
    EXPECT_EQ(pick.entries().size(), PickPopover::kFirstRows);

    // Narrower keys find what lies past the rows listed.
    pick.setQuery(QStringLiteral("card 2"));
    pick.setQuery(QStringLiteral("card 29"));
    ASSERT_EQ(pick.entries().size(), 10);
    EXPECT_EQ(pick.entries().first().card.text, QStringLiteral("card 290"));

    // The arrows go on past the rows listed at first, in order.
    pick.setQuery(QStringLiteral("card"));
    for (int i = 0; i < PickPopover::kFirstRows + 5; ++i)
        pick.moveHighlight(+1);
    EXPECT_EQ(pick.highlighted(), PickPopover::kFirstRows + 5);
    ASSERT_GT(pick.entries().size(), PickPopover::kFirstRows + 5);
    EXPECT_EQ(pick.entries().at(PickPopover::kFirstRows + 5).card.text, QStringLiteral("card 045"));
    // Scrolled to the end, again and again: every card, and then no more.
    for (int i = 0; i < 5; ++i) {
        pick.list()->verticalScrollBar()->setValue(pick.list()->verticalScrollBar()->maximum());
        QApplication::processEvents();
    }
    EXPECT_EQ(pick.entries().size(), 300);
    EXPECT_EQ(pick.entries().last().card.text, QStringLiteral("card 299"));

    // A card found only at the end starts on Return; nothing new is made.
    pick.setQuery(QStringLiteral("card 299"));
    pick.enter();
    ASSERT_TRUE(started);
    EXPECT_EQ(started->text, QStringLiteral("card 299"));
}

TEST_F(NowPane, DelayedPickerOpenIsDroppedAfterAPaneChange)
{
    view->resize(1000, 300); // little room under the link: the pane scrolls first
    settle();
    const auto pickerShown = [&] { return view->picker() && view->picker()->isVisible(); };
    view->openPick();
    EXPECT_FALSE(pickerShown()); // asked for, but the picker waits for the scroll
    ui.go(Pane::works);
    view->hide();
    ASSERT_TRUE(testwait::pastTimers(kNow.pickOpenDelayMs));
    EXPECT_FALSE(pickerShown());
    EXPECT_FALSE(ui.pickOpen());
}

TEST_F(NowPane, DocPanelFollowsTheNavigationState)
{
    view->openNowDetail();
    settle();
    ASSERT_TRUE(view->docPanel());
    EXPECT_EQ(view->docPanel()->shown().kind, doc::DocShown::Kind::now);
    EXPECT_EQ(view->docPanel()->width(), 400);
    // Finishing with the panel open closes it and reopens it on the finished entry.
    view->finish();
    EXPECT_FALSE(ui.nowDetail());
    ASSERT_TRUE(waitFor([&] { return !store.s().now; }, 2000));
    settle();
    ASSERT_TRUE(ui.pastDoc());
    EXPECT_EQ(ui.pastDoc()->id, store.s().history.last().id);
    ASSERT_TRUE(view->docPanel());
    EXPECT_EQ(view->docPanel()->shown().kind, doc::DocShown::Kind::done);
    // A past reference that no longer resolves falls through to a valid card.
    HistoryItem gone;
    gone.id = QUuid::createUuid();
    ui.setPastDoc(gone);
    ui.setCardDoc(CardRef{store.s().inbox.first().id, QStringLiteral("모아둔 일")});
    settle();
    EXPECT_EQ(view->docPanel()->shown().kind, doc::DocShown::Kind::card);
}

TEST_F(NowPane, DocPanelActionsOfThePane)
{
    doc::DocActions a = view->docActions();
    // Set aside: the panel goes on showing the entry just set aside.
    ui.setNowDetail(true);
    a.setAside(varno::nowKey(*store.s().now));
    EXPECT_FALSE(ui.nowDetail());
    ASSERT_TRUE(ui.pastDoc());
    const HistoryItem paused = store.s().history.last();
    EXPECT_EQ(ui.pastDoc()->id, paused.id);
    // Marked done: the updated entry shows and offers undo.
    a.markDone(paused);
    ASSERT_TRUE(ui.pastDoc());
    EXPECT_EQ(ui.pastDoc()->state, HistoryState::done);
    EXPECT_EQ(view->undoID(), paused.id);
    // Resume the entry: it runs and the panel shows it.
    store.undoLast();
    a.resume(store.s().history.last());
    EXPECT_TRUE(store.s().now);
    EXPECT_FALSE(ui.pastDoc());
    EXPECT_TRUE(ui.nowDetail());
    // Finishing a card takes an undo snapshot but offers no link.
    const qint64 token = store.undoToken();
    const Card c = store.s().inbox.first();
    ui.setCardDoc(CardRef{c.id, QStringLiteral("모아둔 일")});
    a.finishCard(c.id);
    EXPECT_NE(store.undoToken(), token);
    EXPECT_TRUE(store.hasUndoSnapshot());
    EXPECT_FALSE(ui.cardDoc());
    EXPECT_FALSE(store.card(c.id));
    // Start a card: it runs and the panel follows it as the now item.
    const Card d = store.s().inbox.first();
    ui.setCardDoc(CardRef{d.id, QStringLiteral("모아둔 일")});
    a.start(d);
    EXPECT_EQ(store.s().now->cardID, d.id);
    EXPECT_FALSE(ui.cardDoc());
    EXPECT_TRUE(ui.nowDetail());
    a.close();
    EXPECT_FALSE(ui.nowDetail());
}

TEST_F(NowPane, MemoEditsStayWithTheItemTheEditorWasOpenedFor)
{
    view->openNowDetail();
    settle();
    doc::DocPanel *doc = view->docPanel();
    ASSERT_TRUE(doc);
    text::MemoArea *first = doc->memoArea();
    // Another item starts under the panel (an assistant, the check-in card).
    store.startNow(QStringLiteral("다른 일"), QString(), QStringLiteral("다른 메모"));
    // The old editor reports a late edit: it must not land on the new item.
    first->onChange(QStringLiteral("보고서 메모 고침"));
    EXPECT_EQ(store.s().now->context, QStringLiteral("다른 메모"));
    settle();
    // The memo took the keyboard as the panel opened: the panel stays on its item and says the
    // now item changed, until the person follows.
    ASSERT_TRUE(doc->holding());
    EXPECT_EQ(doc->memoArea(), first);
    doc->followNow();
    settle();
    EXPECT_NE(doc->memoArea(), first); // fresh editor for the new item
    doc->memoArea()->onChange(QStringLiteral("다른 메모 더"));
    EXPECT_EQ(store.s().now->context, QStringLiteral("다른 메모 더"));
}

// The pane of the smallest window (760 wide less the sidebar) with the document panel open:
// the now row's actions are drawn whole inside the row, and both take a click.
TEST_F(NowPane, NarrowPaneKeepsTheNowRowsActionsWholeAndClickable)
{
    ui.setNowDetail(true);
    for (int width : {548, 700, 1000}) {
        SCOPED_TRACE(width);
        view->resize(width, 490);
        settle();
        NowRow *row = view->timeline()->nowRow();
        ASSERT_TRUE(row);
        waitFor([&] { settle(); return row->height() >= row->heightForWidth(row->width()); }, 2000);
        QWidget *actions = row->actionsView();
        for (const QString &name : {QStringLiteral("나중에 하기"), QStringLiteral("끝냈어요")}) {
            QWidget *button = nullptr;
            for (QWidget *w : actions->findChildren<QWidget *>())
                if (w->accessibleName() == name)
                    button = w;
            ASSERT_TRUE(button) << name.toStdString();
            const QRect inRow(button->mapTo(row, QPoint(0, 0)), button->size());
            EXPECT_TRUE(actions->rect().contains(button->geometry())) << name.toStdString();
            EXPECT_TRUE(row->rect().contains(inRow)) << name.toStdString();
            EXPECT_GE(button->width(), button->sizeHint().width()) << name.toStdString();
            // Not under the document panel.
            const QRect inView(button->mapTo(view.get(), QPoint(0, 0)), button->size());
            EXPECT_LE(inView.right(), view->docPanel()->geometry().left()) << name.toStdString();
        }
    }
    // The finish still works from there.
    view->resize(548, 490);
    settle();
    QWidget *fin = nullptr;
    for (QWidget *w : view->timeline()->nowRow()->actionsView()->findChildren<QWidget *>())
        if (w->accessibleName() == QStringLiteral("끝냈어요"))
            fin = w;
    ASSERT_TRUE(fin);
    QTest::mouseClick(fin, Qt::LeftButton, {}, fin->rect().center());
    EXPECT_TRUE(view->finishing());
    view->runFinish();
    EXPECT_FALSE(store.s().now.has_value());
}

} // namespace
