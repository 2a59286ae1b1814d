// The document panel in the composed application: a memo being typed in meets a note that an
// assistant appends through the control commands (the socket's and the MCP tool's path), and
// neither is lost.
#include "automation/ControlCommands.h"
#include "store/NowActs.h"
#include "model/Uuid.h"
#include "OpenCard.h"
#include "support/RealApp.h"
#include "ui/now/CheckInPanel.h"
#include "ui/now/NowView.h"
#include "ui/now/Timeline.h"
#include "ui/now/TimelineRows.h"
#include "ui/doc/DocPanel.h"

#include "ui/workspace/WorksView.h"

#include "ui/parts/NowBlocks.h"
#include "ui/text/MemoEditor.h"
#include "ui/text/PendingEdits.h"
#include "ui/text/TitleEditor.h"
#include "ui/theme/Theme.h"
#include "support/Wait.h"

#include <QAccessible>
#include <functional>
#include <QFontMetricsF>
#include <QApplication>
#include <QJsonObject>
#include <QPointer>
#include <QTextEdit>
#include <QWindow>
#include <QTest>
#include <gtest/gtest.h>

using namespace varno;

namespace {

TEST(DocPanelInApp, AnAssistantsNoteAndTypingMeetInTheOpenMemo)
{
    testapp::OpenCard t;
    ASSERT_TRUE(t.open(QStringLiteral("보고서"), QStringLiteral("- [ ] 초안")));
    text::MemoTextView *view = t.panel->memoArea()->editor()->view();
    view->setFocus();
    QTextCursor c(view->document());
    c.movePosition(QTextCursor::End);
    view->setTextCursor(c);
    QTest::keyClicks(view, QStringLiteral(" draft"));
    ASSERT_TRUE(waitFor([&] { return t.note() == QStringLiteral("- [ ] 초안 draft"); }, 5000));

    // The assistant appends while the memo is focused; the reply says ok.
    const QJsonObject reply = ControlCommands(t.store()).handle({{QStringLiteral("cmd"), QStringLiteral("note")},
                                                                 {QStringLiteral("id"), Uuid::text(t.card->id)},
                                                                 {QStringLiteral("text"), QStringLiteral("자료 찾음")},
                                                                 {QStringLiteral("append"), true}});
    ASSERT_TRUE(reply.value(QStringLiteral("ok")).toBool());
    const QString both = QStringLiteral("- [ ] 초안 draft\n\n자료 찾음");
    // Shown in the open memo, and the caret stays where the person was typing.
    ASSERT_TRUE(waitFor([&] { return t.panel->memoArea()->editor()->text() == both; }, 5000))
        << t.panel->memoArea()->editor()->text().toStdString();
    EXPECT_TRUE(view->hasFocus());
    QTest::keyClicks(view, QStringLiteral("!"));
    const QString after = QStringLiteral("- [ ] 초안 draft!\n\n자료 찾음");
    EXPECT_TRUE(waitFor([&] { return t.note() == after; }, 5000))
        << t.note().toStdString();
    EXPECT_EQ(t.panel->memoArea()->editor()->text(), after);
    t.app->terminate();
}

// What a screen reader hears of the panel: the title field and the memo by their names; an empty
// memo's placeholder is its description, never its name.
TEST(DocPanelInApp, TheTitleAndTheMemoHaveNamesForAScreenReader)
{
    testapp::OpenCard t;
    ASSERT_TRUE(t.open(QStringLiteral("보고서"), QStringLiteral("적어둔 것")));
    auto said = [](QWidget *w, QAccessible::Text what) {
        QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w);
        return i ? i->text(what) : QString();
    };
    auto name = [&](QWidget *w) { return said(w, QAccessible::Name); };
    EXPECT_EQ(name(t.panel->titleEditor()), QStringLiteral("제목"));
    text::MemoTextView *memo = t.panel->memoArea()->editor()->view();
    EXPECT_EQ(name(memo), QStringLiteral("메모"));
    t.store().updateNote(t.card->id, QString());
    ASSERT_TRUE(waitFor([&] { return memo->document()->isEmpty(); }, 5000));
    EXPECT_EQ(name(memo), QStringLiteral("메모"));
    EXPECT_EQ(said(memo, QAccessible::Description), memo->placeholder());
    t.app->terminate();
}

// The now row's memo line opens the panel with the memo taking the keys, as the line promises.
TEST(DocPanelInApp, TheNowRowsMemoLineOpensThePanelWithTheMemoFocused)
{
    testapp::RealApp real;
    ASSERT_TRUE(real.seed(testapp::kOnboarded));
    AppDelegate &app = real.launch();
    Store &store = app.store();
    store.startNow(QStringLiteral("기획안"), kInboxName, QStringLiteral("첫 줄"));
    app.window()->show();
    app.ui().setPane(Pane::now);
    now::NowView *view = nullptr;
    ASSERT_TRUE(waitFor([&] {
        view = app.window()->findChild<now::NowView *>();
        return view && view->isVisible() && view->timeline()->nowRow() && view->timeline()->nowRow()->memoView()->isVisible();
    }, 10000));
    QWidget *line = view->timeline()->nowRow()->memoView();
    QTest::mouseClick(line, Qt::LeftButton, {}, line->rect().center());
    doc::DocPanel *panel = nullptr;
    ASSERT_TRUE(waitFor([&] {
        panel = view->findChild<doc::DocPanel *>();
        return panel && panel->isVisible() && panel->memoArea() && panel->memoArea()->editor()->view()->hasFocus();
    }, 5000));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("!"));
    EXPECT_TRUE(waitFor([&] { return store.s().now && store.s().now->context == QStringLiteral("첫 줄!"); }, 5000))
        << (store.s().now ? store.s().now->context.toStdString() : std::string());
    app.terminate();
}

// A card clicked in the list while the review of week-old cards lies over the list's right side:
// its panel opens where it can be seen, not under the review (the review gives way; its pill
// comes back once the card is closed).
TEST(DocPanelInApp, ACardClickedBesideTheReviewOpensInSight)
{
    testapp::RealApp real;
    ASSERT_TRUE(real.seed(testapp::kOnboarded));
    AppDelegate &app = real.launch();
    Store &store = app.store();
    AppState s = store.s();
    Card old = Card::create(QStringLiteral("오래된 일"));
    old.createdAt = QDateTime::currentDateTime().addDays(-10);
    const Card fresh = Card::create(QStringLiteral("새 일"));
    s.inbox = {fresh, old};
    store.setS(s);
    app.window()->resize(1200, 800);
    app.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.window()));
    app.ui().go(Pane::works);
    app.ui().setPanel(SidePanel::review());
    workspace::WorksList *list = nullptr;
    QWidget *review = nullptr;
    ASSERT_TRUE(waitFor([&] {
        list = app.window()->findChild<workspace::WorksList *>();
        review = app.window()->findChild<QWidget *>(QStringLiteral("sidePanel"));
        return list && list->isVisible() && !list->cardRect(fresh.id).isEmpty() && review && review->isVisible();
    }, 10000));
    const QRect row = list->cardRect(fresh.id);
    QTest::mouseClick(list->list()->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 40, row.center().y()));
    doc::DocPanel *panel = nullptr;
    ASSERT_TRUE(waitFor([&] {
        panel = app.window()->findChild<doc::DocPanel *>(QStringLiteral("worksDocPanel"));
        return panel && panel->isVisible() && panel->memoArea();
    }, 5000));
    ASSERT_EQ(app.ui().openNote(), fresh.id);
    // What lies at the panel's title, its middle and its bar is the panel, once what its opening
    // set off (a layout, a scroll) has run.
    ASSERT_TRUE(testwait::pastTimers(400));
    const std::pair<QWidget *, QPoint> spots[] = {{panel->titleEditor(), panel->titleEditor()->rect().center()},
                                                  {panel, panel->rect().center()},
                                                  {panel, QPoint(panel->width() / 2, panel->height() - 40)}};
    for (const auto &[w, p] : spots) {
        const QPoint at = app.window()->mapFromGlobal(w->mapToGlobal(p));
        QWidget *hit = app.window()->childAt(at);
        EXPECT_TRUE(hit && (hit == panel || panel->isAncestorOf(hit)))
            << "at " << at.x() << "," << at.y() << ": " << (hit ? hit->metaObject()->className() : "nothing") << " "
            << (hit ? hit->objectName().toStdString() : std::string());
    }
    app.terminate();
}

// The now row's memo placeholder is one sentence: with the panel open beside the timeline it goes
// onto a second line, whole, not cut with "…"; the row makes room for both lines. Only at the
// smallest window, where the column is narrower than half the sentence, does the second line end
// cut.
TEST(DocPanelInApp, TheNowRowsPlaceholderStaysWholeWithThePanelOpen)
{
    testapp::RealApp real;
    ASSERT_TRUE(real.seed(testapp::kOnboarded));
    AppDelegate &app = real.launch();
    app.store().startNow(QStringLiteral("기획안"), kInboxName, QString());
    const struct {
        QSize size;
        bool whole;
    } cases[] = {{QSize(940, 706), true}, {QSize(1100, 760), true}, {QSize(760, 560), false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size.width());
        app.window()->resize(c.size);
        app.window()->show();
        app.ui().go(Pane::now);
        app.ui().setNowDetail(true);
        now::NowView *view = nullptr;
        ASSERT_TRUE(waitFor([&] {
            view = app.window()->findChild<now::NowView *>();
            doc::DocPanel *panel = view ? view->findChild<doc::DocPanel *>() : nullptr;
            return panel && panel->isVisible() && view->timeline()->nowRow() && view->timeline()->nowRow()->memoView()->isVisible();
        }, 10000));
        ASSERT_TRUE(testwait::pastTimers(300)); // the row has laid out its lines at the new width
        auto *line = static_cast<parts::NoteLine *>(view->timeline()->nowRow()->memoView());
        ASSERT_TRUE(line->placeholder());
        const QStringList shown = line->shownLines();
        const QFontMetricsF fm(Brand::nsFont(15, 400));
        const QString sentence = line->lines().join(QLatin1Char(' '));
        EXPECT_EQ(line->height(), line->heightForWidth(line->width()));
        if (c.whole) {
            EXPECT_EQ(shown.join(QLatin1Char(' ')), sentence);
            for (const QString &l : shown)
                EXPECT_LE(fm.horizontalAdvance(l), line->width()) << l.toStdString();
        } else {
            ASSERT_EQ(shown.size(), 2);
            EXPECT_TRUE(sentence.startsWith(shown.first() + QLatin1Char(' '))) << shown.first().toStdString();
        }
        app.ui().setNowDetail(false);
    }
    app.terminate();
}

// The check boxes drawn in a memo's gutter, for a screen reader: each a check box named by its
// line, its tick as its state, ticked and unticked by its press as by a click; the memo's text
// stays an editable text beside them.
TEST(DocPanelInApp, AMemosCheckBoxesAreFoundAndTickedByAScreenReader)
{
    testapp::OpenCard t;
    ASSERT_TRUE(t.open(QStringLiteral("보고서"), QStringLiteral("- [ ] 정리\n- [x] 초안\n본문\n- [ ] ")));
    QAccessibleInterface *area = QAccessible::queryAccessibleInterface(t.panel->memoArea());
    ASSERT_TRUE(area);
    EXPECT_EQ(area->role(), QAccessible::Client);
    const auto boxes = [&] {
        std::vector<QAccessibleInterface *> out;
        for (int i = 0; i < area->childCount(); ++i)
            if (QAccessibleInterface *c = area->child(i); c && c->role() == QAccessible::CheckBox)
                out.push_back(c);
        return out;
    };
    std::vector<QAccessibleInterface *> found = boxes();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0]->text(QAccessible::Name), QStringLiteral("정리"));
    EXPECT_FALSE(found[0]->state().checked);
    EXPECT_TRUE(found[0]->state().checkable);
    EXPECT_EQ(found[1]->text(QAccessible::Name), QStringLiteral("초안"));
    EXPECT_TRUE(found[1]->state().checked);
    EXPECT_EQ(found[2]->text(QAccessible::Name), QStringLiteral("할 일"));
    // Each stands on its line, inside the memo.
    text::MemoTextView *view = t.panel->memoArea()->editor()->view();
    const QRect memo(view->mapToGlobal(QPoint(0, 0)), view->size());
    for (QAccessibleInterface *b : found)
        EXPECT_TRUE(memo.contains(b->rect().center())) << b->text(QAccessible::Name).toStdString();
    EXPECT_LT(found[0]->rect().top(), found[1]->rect().top());

    // Toggled through its action, as the AT-SPI bridge calls it.
    QAccessibleActionInterface *act = found[0]->actionInterface();
    ASSERT_TRUE(act);
    EXPECT_TRUE(act->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    act->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(waitFor([&] { return t.note().startsWith(QStringLiteral("- [x] 정리")); }, 3000))
        << t.note().toStdString();
    found = boxes();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_TRUE(found[0]->state().checked);
    found[1]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(waitFor([&] { return t.note().contains(QStringLiteral("- [ ] 초안")); }, 3000))
        << t.note().toStdString();

    // The memo's text is still read and edited as text.
    QAccessibleInterface *text = QAccessible::queryAccessibleInterface(view);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->role(), QAccessible::EditableText);
    ASSERT_TRUE(text->textInterface());
    EXPECT_TRUE(text->editableTextInterface());
    EXPECT_TRUE(text->textInterface()->text(0, text->textInterface()->characterCount()).contains(QStringLiteral("본문")));
    bool besideTheBoxes = false;
    for (int i = 0; i < area->childCount(); ++i)
        besideTheBoxes |= area->child(i) == text;
    EXPECT_TRUE(besideTheBoxes);
    t.app->terminate();
}

// ---- a subject change the person did not make

// Keys as the window system hands them over: to whatever has the window's focus when each one
// arrives (the toolkit runs what is due between two keys).
void typeIntoWindow(QWidget *window, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window->windowHandle(), c.toLatin1());
}

// Every text of the day a key typed after the change could have reached.
QStringList everyText(const Store &store)
{
    QStringList all;
    const AppState &s = store.s();
    for (const Card &c : s.inbox)
        all << c.text << c.note;
    for (const HistoryItem &h : s.history)
        all << h.title << h.context;
    if (s.now)
        all << s.now->title << s.now->context;
    return all;
}

// The notice a panel kept on its item shows, as a screen reader finds it: its button, by name,
// shown, with a press action.
QAccessibleInterface *followButton(doc::DocPanel *panel)
{
    QWidget *notice = panel->findChild<QWidget *>(QStringLiteral("followNotice"));
    if (!notice || !notice->isVisible())
        return nullptr;
    for (QWidget *w : notice->findChildren<QWidget *>()) {
        QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w);
        if (i && i->role() == QAccessible::Button && i->text(QAccessible::Name) == QStringLiteral("바뀐 일 보기")
            && w->isVisible() && i->actionInterface())
            return i;
    }
    return nullptr;
}

// The now item's title or memo being typed in its panel, and the panel's item changed from
// outside: by the control socket's start (an assistant), by the check-in card's "다른 일로" and a
// pick, by undo of a start. What was typed before the change stays with the item it was typed
// for, and so does every key typed after it, at once or after a pause: the panel stays on that
// item, its editor with the keyboard, and says that the now item changed. It turns to the other
// item once the person leaves the editor (Escape, a press elsewhere) or asks (the notice's
// button); left, the other item's editors start without the keyboard; asked, the keys go along.
// The other item's title and memo are as they were, byte for byte, until keys reach it that way.
TEST(DocPanelInApp, KeysTypedAroundAChangeFromOutsideStayWithTheirItem)
{
    struct Source {
        const char *what;
        bool undo; // the change takes a start back: the typed item is the one started
        std::function<void(AppDelegate &, const QUuid &other)> change;
    };
    const Source socket{"the control socket's start", false, [](AppDelegate &app, const QUuid &other) {
                            const QJsonObject reply = ControlCommands(app.store()).handle(
                                {{QStringLiteral("cmd"), QStringLiteral("start")}, {QStringLiteral("id"), Uuid::text(other)}});
                            ASSERT_TRUE(reply.value(QStringLiteral("ok")).toBool());
                        }};
    const Source checkInPick{"the check-in's \"다른 일로\" and a pick", false, [](AppDelegate &app, const QUuid &other) {
                                 auto *checkIn = dynamic_cast<now::CheckInPanel *>(app.notify());
                                 ASSERT_NE(checkIn, nullptr);
                                 const CheckInPort::Callbacks cb = checkIn->model().callbacks;
                                 ASSERT_TRUE(cb.onSwitch && cb.onChoose);
                                 cb.onSwitch(app.store().s().now ? varno::nowKey(*app.store().s().now) : QString());
                                 ASSERT_TRUE(waitFor([&] { return checkIn->stage() == CheckInPort::Stage::picking; }, 5000));
                                 const QList<CheckInPort::Pick> picks = checkIn->picks();
                                 int i = 0;
                                 while (i < picks.size() && picks.at(i).id != other)
                                     ++i;
                                 ASSERT_LT(i, picks.size()) << "the other card is not offered";
                                 cb.onChoose(i);
                             }};
    const Source undo{"undo of a start", true, [](AppDelegate &app, const QUuid &) { app.store().undoLast(); }};
    enum class Leave { escape, pressElsewhere, ask };
    struct Row {
        const Source &source;
        bool title;  // typing in the title, else the memo
        int pauseMs; // between the change and the later keys
        Leave leave;
    };
    const std::vector<Row> rows = {
        {socket, false, 0, Leave::escape},
        {socket, false, 2500, Leave::pressElsewhere},
        {socket, true, 2500, Leave::ask},
        {checkInPick, false, 2500, Leave::ask},
        {checkInPick, true, 0, Leave::escape},
        {undo, false, 2500, Leave::escape},
        {undo, true, 2500, Leave::pressElsewhere},
    };
    for (const Row &row : rows) {
        const Source &source = row.source;
        const bool title = row.title;
        SCOPED_TRACE(testing::Message() << source.what << (title ? ", typing in the title" : ", typing in the memo")
                                        << ", a pause of " << row.pauseMs << " ms, leaving by " << int(row.leave));
        testapp::RealApp real;
        ASSERT_TRUE(real.seed(testapp::kOnboarded));
        AppDelegate &app = real.launch();
        Store &store = app.store();
        const std::optional<Card> a = store.addToInbox(QStringLiteral("기획안"));
        const std::optional<Card> b = store.addToInbox(QStringLiteral("다음 일"));
        ASSERT_TRUE(a && b);
        store.updateNote(a->id, QStringLiteral("A 첫 줄"));
        store.updateNote(b->id, QStringLiteral("B 첫 줄\n## hh3Z"));
        store.startCard(*store.card(a->id));
        if (source.undo) {
            store.takeUndoSnapshot();
            store.startCard(*store.card(b->id));
        }
        const QUuid typed = source.undo ? b->id : a->id;
        const QUuid other = source.undo ? a->id : b->id;
        app.window()->show();
        app.window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.window()));
        app.ui().go(Pane::now);
        app.ui().setNowDetail(true);
        now::NowView *view = nullptr;
        doc::DocPanel *panel = nullptr;
        ASSERT_TRUE(waitFor([&] {
            view = app.window()->findChild<now::NowView *>();
            panel = view ? view->docPanel() : nullptr;
            return panel && panel->isVisible() && panel->memoArea() && panel->titleEditor();
        }, 10000));
        QWidget *editor = title ? static_cast<QWidget *>(panel->titleEditor())
                                : static_cast<QWidget *>(panel->memoArea()->editor()->view());
        editor->setFocus();
        ASSERT_TRUE(waitFor([&] { return editor->hasFocus(); }, 3000));
        QTest::keyClick(app.window()->windowHandle(), Qt::Key_End, Qt::ControlModifier);
        const Card typedBefore = *store.card(typed);
        const Card otherBefore = *store.card(other);
        typeIntoWindow(app.window(), QStringLiteral("ab"));

        source.change(app, other);
        if (testing::Test::HasFatalFailure())
            return;
        // The keys that follow land where the person sees them, at once or after a pause: the
        // panel is still on the item they are for, with the same editor, and says the now item
        // changed.
        const QPointer<QWidget> typedInto = editor;
        typeIntoWindow(app.window(), QStringLiteral("cd"));
        ASSERT_TRUE(waitFor([&] { return panel->holding(); }, 500)) << "the panel turned away at once";
        if (row.pauseMs > 0) {
            ASSERT_TRUE(testwait::pastTimers(row.pauseMs));
        }
        typeIntoWindow(app.window(), QStringLiteral("EEE"));
        ASSERT_TRUE(typedInto && typedInto->hasFocus()) << "no editor has the keyboard";
        EXPECT_TRUE(panel->holding());
        EXPECT_TRUE(static_cast<QTextEdit *>(typedInto.data())->toPlainText().endsWith(QStringLiteral("abcdEEE")));
        EXPECT_EQ(title ? static_cast<QWidget *>(panel->titleEditor())
                        : static_cast<QWidget *>(panel->memoArea()->editor()->view()),
                  typedInto.data());
        QAccessibleInterface *follow = followButton(panel);
        ASSERT_TRUE(follow) << "nothing says the now item changed";
        EXPECT_TRUE(follow->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));

        // Leaving the editor, or asking, turns the panel to the other item.
        switch (row.leave) {
        case Leave::escape: QTest::keyClick(app.window()->windowHandle(), Qt::Key_Escape); break;
        case Leave::pressElsewhere: {
            // A blank spot of the now column, left of the panel, takes no keyboard of its own.
            const QPoint at = view->mapTo(app.window(), QPoint(8, 8));
            QTest::mouseClick(app.window()->windowHandle(), Qt::LeftButton, {}, at);
            break;
        }
        case Leave::ask: follow->actionInterface()->doAction(QAccessibleActionInterface::pressAction()); break;
        }
        ASSERT_TRUE(waitFor([&] {
            return !panel->holding() && store.s().now && store.s().now->cardID == other && panel->memoArea()
                && panel->memoArea()->editor()->text() == store.s().now->context;
        }, 5000)) << "the panel did not turn to the other item";
        EXPECT_FALSE(followButton(panel));
        EXPECT_TRUE(app.ui().nowDetail()) << "leaving the editor closed the panel";
        typeIntoWindow(app.window(), QStringLiteral("gh"));
        ASSERT_TRUE(testwait::pastTimers(100));
        // The title commits when editing ends; a key still with the old editor is the old item's.
        text::PendingEdits::flushAll();

        // Every key typed before the person left, on the item it was typed for.
        const Card typedAfter = *store.card(typed);
        const QString was = title ? typedBefore.text : typedBefore.note;
        const QString now = title ? typedAfter.text : typedAfter.note;
        EXPECT_EQ(now, was + QStringLiteral("abcdEEE"));
        EXPECT_EQ(title ? typedAfter.note : typedAfter.text, title ? typedBefore.note : typedBefore.text);
        ASSERT_TRUE(store.s().now);
        const QString otherTitle = store.s().now->title, otherMemo = store.s().now->context;
        if (row.leave == Leave::ask) {
            // Asked, the keys went along to the same editor of the other item, at its end.
            EXPECT_EQ(title ? otherTitle : otherMemo, (title ? otherBefore.text : otherBefore.note) + QStringLiteral("gh"));
            EXPECT_EQ(title ? otherMemo : otherTitle, title ? otherBefore.note : otherBefore.text);
            app.terminate();
            continue;
        }
        // Left, the other item is as it was and the keys after went to no item: no text holds
        // them, no editor of the panel has them.
        EXPECT_EQ(otherTitle, otherBefore.text);
        EXPECT_EQ(otherMemo, otherBefore.note);
        for (const QString &t : everyText(store)) {
            EXPECT_FALSE(t.contains(QStringLiteral("gh"))) << t.toStdString();
        }
        EXPECT_EQ(panel->memoArea()->editor()->text(), otherBefore.note);
        QWidget *keys = app.window()->focusWidget();
        EXPECT_NE(keys, panel->memoArea()->editor()->view());
        EXPECT_NE(keys, panel->titleEditor());
        app.terminate();
    }
}

// The check-in's "끝났어요" while the person types in the now item's memo: the keys typed after
// it, at once or after a pause, land in the finished entry, in a panel that stays on it and says
// the now item changed; once the person leaves the memo (a press elsewhere), the panel closes as
// it does for a finish.
TEST(DocPanelInApp, KeysTypedAfterTheCheckInsFinishLandInTheFinishedEntry)
{
    testapp::RealApp real;
    ASSERT_TRUE(real.seed(testapp::kOnboarded));
    AppDelegate &app = real.launch();
    Store &store = app.store();
    const std::optional<Card> a = store.addToInbox(QStringLiteral("기획안"));
    ASSERT_TRUE(a);
    store.updateNote(a->id, QStringLiteral("A 첫 줄"));
    store.startCard(*store.card(a->id));
    app.window()->show();
    app.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.window()));
    app.ui().go(Pane::now);
    app.ui().setNowDetail(true);
    auto *view = app.window()->findChild<now::NowView *>();
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitFor([&] {
        return view->docPanel() && view->docPanel()->isVisible() && view->docPanel()->memoArea();
    }, 10000));
    const QPointer<doc::DocPanel> panel = view->docPanel();
    const QPointer<QWidget> memo = panel->memoArea()->editor()->view();
    memo->setFocus();
    ASSERT_TRUE(waitFor([&] { return memo->hasFocus(); }, 3000));
    QTest::keyClick(app.window()->windowHandle(), Qt::Key_End, Qt::ControlModifier);
    typeIntoWindow(app.window(), QStringLiteral("ab"));

    auto *checkIn = dynamic_cast<now::CheckInPanel *>(app.notify());
    ASSERT_NE(checkIn, nullptr);
    const CheckInPort::Callbacks cb = checkIn->model().callbacks;
    ASSERT_TRUE(cb.onFinish);
    cb.onFinish(varno::nowKey(*store.s().now));
    ASSERT_FALSE(store.s().now);
    typeIntoWindow(app.window(), QStringLiteral("cd"));
    ASSERT_TRUE(waitFor([&] { return panel && panel->holding(); }, 500)) << "the panel left at once";
    EXPECT_EQ(view->docPanel(), panel.data());
    EXPECT_TRUE(memo->hasFocus());
    EXPECT_EQ(panel->memoArea()->editor()->text(), QStringLiteral("A 첫 줄abcd"));
    ASSERT_TRUE(testwait::pastTimers(2500));
    typeIntoWindow(app.window(), QStringLiteral("EEE"));
    ASSERT_TRUE(panel && memo) << "the panel went while the person was at its memo";
    EXPECT_EQ(view->docPanel(), panel.data());
    EXPECT_TRUE(memo->hasFocus());
    EXPECT_EQ(panel->memoArea()->editor()->text(), QStringLiteral("A 첫 줄abcdEEE"));
    EXPECT_TRUE(followButton(panel)) << "nothing says the now item changed";
    // A press elsewhere: the panel goes; the entry keeps every key.
    QTest::mouseClick(app.window()->windowHandle(), Qt::LeftButton, {}, view->mapTo(app.window(), QPoint(8, 8)));
    ASSERT_TRUE(waitFor([&] { return !view->docPanel(); }, 5000)) << "the panel stayed";
    ASSERT_FALSE(store.s().history.isEmpty());
    EXPECT_EQ(store.s().history.last().title, a->text);
    EXPECT_EQ(store.s().history.last().context, QStringLiteral("A 첫 줄abcdEEE"));
    app.terminate();
}

// ---- Escape

// Escape takes one path: with a popover of the panel open (the folder menu, "더보기") or its
// question, the first Escape closes that alone and the second closes the panel. Whichever of the
// application's filters sees the key first: the window's own rule installed again after the
// popover opened (so it runs before every other) changes nothing.
TEST(DocPanelInApp, EscapeClosesThePanelsPopoverFirstAndThenThePanel)
{
    enum class What { folderMenu, more, question };
    for (const bool windowRuleLast : {false, true}) {
        for (const What what : {What::folderMenu, What::more, What::question}) {
            SCOPED_TRACE(testing::Message() << "case " << int(what) << (windowRuleLast ? ", the window's rule installed last" : ""));
            testapp::OpenCard t;
            ASSERT_TRUE(t.open(QStringLiteral("보고서"), {}, true));
            doc::DocPanel *panel = t.panel;
            std::function<bool()> open;
            switch (what) {
            case What::folderMenu:
                panel->toggleFolderMenu();
                open = [&] { return panel->folderMenuOpen() && panel->folderMenu() && panel->folderMenu()->isVisible(); };
                break;
            case What::more:
                panel->toggleMore();
                open = [&] { return panel->moreOpen(); };
                break;
            case What::question:
                t.store().startNow(QStringLiteral("다른 일"), kInboxName, QString());
                ASSERT_TRUE(waitFor([&] { return panel->press(QStringLiteral("지금 하기")); }, 3000));
                open = [&] { return panel->askSwitch(); };
                break;
            }
            ASSERT_TRUE(waitFor(open, 3000));
            if (windowRuleLast) {
                qApp->removeEventFilter(t.app);
                qApp->installEventFilter(t.app);
            }
            QWindow *window = t.app->window()->windowHandle();
            QTest::keyClick(window, Qt::Key_Escape);
            EXPECT_TRUE(waitFor([&] { return !open(); }, 3000)) << "the first Escape left it open";
            ASSERT_TRUE(testwait::pastTimers(50)); // what the key set off has run
            EXPECT_TRUE(t.app->ui().openNote().has_value()) << "the first Escape closed the panel too";
            QTest::keyClick(window, Qt::Key_Escape);
            EXPECT_TRUE(waitFor([&] { return !t.app->ui().openNote().has_value(); }, 3000))
                << "the second Escape did not close the panel";
            t.app->terminate();
        }
    }
}

} // namespace
