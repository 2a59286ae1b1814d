// The document panel in the composed application: a memo being typed in meets a note that an
// assistant appends through the control commands (the socket's and the MCP tool's path), and
// neither is lost.
#include "automation/ControlCommands.h"
#include "model/Uuid.h"
#include "OpenCard.h"
#include "support/RealApp.h"
#include "ui/now/NowView.h"
#include "ui/now/Timeline.h"
#include "ui/now/TimelineRows.h"
#include "ui/doc/DocPanel.h"
#include "ui/workspace/WorksView.h"

#include "ui/parts/NowBlocks.h"
#include "ui/theme/Theme.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QApplication>
#include <QJsonObject>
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

// What a screen reader hears of the panel: the title field by its name, the memo by its
// placeholder only while it is empty.
TEST(DocPanelInApp, TheTitleAndTheMemoHaveNamesForAScreenReader)
{
    testapp::OpenCard t;
    ASSERT_TRUE(t.open(QStringLiteral("보고서"), QStringLiteral("적어둔 것")));
    auto name = [](QWidget *w) {
        QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w);
        return i ? i->text(QAccessible::Name) : QString();
    };
    EXPECT_EQ(name(t.panel->titleEditor()), QStringLiteral("제목"));
    text::MemoTextView *memo = t.panel->memoArea()->editor()->view();
    EXPECT_EQ(name(memo), QStringLiteral("메모"));
    t.store().updateNote(t.card->id, QString());
    ASSERT_TRUE(waitFor([&] { return memo->document()->isEmpty(); }, 5000));
    EXPECT_EQ(name(memo), memo->placeholder());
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
    panels::DocPanel *panel = nullptr;
    ASSERT_TRUE(waitFor([&] {
        panel = view->findChild<panels::DocPanel *>();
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
    panels::DocPanel *panel = nullptr;
    ASSERT_TRUE(waitFor([&] {
        panel = app.window()->findChild<panels::DocPanel *>(QStringLiteral("worksDocPanel"));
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
            panels::DocPanel *panel = view ? view->findChild<panels::DocPanel *>() : nullptr;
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

} // namespace
