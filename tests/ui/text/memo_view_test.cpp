// The memo text view, driven headless: continuation, renumbering, undo, shortcuts, ticking,
// hidden markers, the caret's clamping and input-method composition.
#include "ui/text/MemoEditor.h"
#include "ui/text/RuledField.h"
#include "ui/text/MemoFocus.h"
#include "ui/text/MemoTextView.h"
#include "model/Text.h"
#include <QClipboard>
#include <functional>

#include <QApplication>
#include <QInputMethodEvent>
#include <QMenu>
#include <memory>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

#include "ui/support.h"

using namespace varno;

using text::MemoTextView;
using text::MemoToolButton;

namespace {

class MemoViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = new QWidget;
        host->resize(400, 600);
        view = new MemoTextView(host);
        view->memoID = QStringLiteral("doc");
        view->setGeometry(0, 0, 400, 600);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
        host->activateWindow();
        view->setFocus();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        delete host;
        text::MemoFocus::shared().reset();
    }
    void load(const QString &t, int caret = -1)
    {
        view->setPlainTextQuietly(t);
        view->restyle();
        put(caret < 0 ? int(t.size()) : caret);
    }
    void put(int pos)
    {
        QTextCursor c(view->document());
        c.setPosition(pos);
        view->setTextCursor(c);
    }
    QString text() const { return view->toPlainText(); }
    int caret() const { return view->textCursor().position(); }
    void compose(const QString &pre)
    {
        QInputMethodEvent e(pre, {});
        QApplication::sendEvent(view, &e);
    }
    void commit(const QString &s)
    {
        QInputMethodEvent e;
        e.setCommitString(s);
        QApplication::sendEvent(view, &e);
    }
    QWidget *host = nullptr;
    MemoTextView *view = nullptr;
};

struct ReturnCase {
    const char *before;
    int caret; // -1: end
    const char *after;
    int caretAfter;
};

TEST_F(MemoViewTest, ReturnContinuesOrEndsLists)
{
    const ReturnCase cases[] = {
        {"- [x] done", -1, "- [x] done\n- [ ] ", 17},
        {"- [ ] ", -1, "", 0},
        {"- milk and eggs", 6, "- milk\n-  and eggs", 9},
        {"* star", -1, "* star\n- ", 9},
        {"## Title", -1, "## Title\n", 9},
        {"1. a", -1, "1. a\n2. ", 8},
        {"- ", -1, "", 0},
        {"plain", -1, "plain\n", 6},
    };
    for (const ReturnCase &c : cases) {
        load(QString::fromUtf8(c.before), c.caret);
        QTest::keyClick(view, Qt::Key_Return);
        EXPECT_EQ(text(), QString::fromUtf8(c.after)) << c.before;
        EXPECT_EQ(caret(), c.caretAfter) << c.before;
    }
}

TEST_F(MemoViewTest, RenumbersRunsAndUndoRestoresExactly)
{
    load(QStringLiteral("1. a\n2. b"), 4);
    QTest::keyClick(view, Qt::Key_Return);
    QTest::keyClicks(view, QStringLiteral("x"));
    EXPECT_EQ(text(), QStringLiteral("1. a\n2. x\n3. b"));
    EXPECT_EQ(caret(), 9); // still in the new item, after the x

    // Undo steps back to exact earlier texts, never to a half-renumbered one: the renumbering
    // goes with the Return that caused it. Redo brings both back.
    // (The toolkit merges the typing into the step before it.)
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(), QStringLiteral("1. a\n2. b"));
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(text(), QStringLiteral("1. a\n2. x\n3. b"));
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(), QStringLiteral("1. a\n2. b"));
    // A new edit after an undo drops the old redo branch and its chaining.
    put(int(text().size()));
    QTest::keyClicks(view, QStringLiteral("c"));
    EXPECT_EQ(text(), QStringLiteral("1. a\n2. bc"));
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(), QStringLiteral("1. a\n2. b"));

    // The context menu's Undo and Redo take the same steps as the keys.
    load(QStringLiteral("1. a\n2. b"), 4);
    QTest::keyClick(view, Qt::Key_Return);
    QTest::keyClicks(view, QStringLiteral("x"));
    {
        std::unique_ptr<QMenu> menu(view->createMemoContextMenu(QPoint(1, 1)));
        auto named = [&](const char *name) {
            for (QAction *a : menu->actions())
                if (a->objectName() == QLatin1String(name))
                    return a;
            return static_cast<QAction *>(nullptr);
        };
        ASSERT_NE(named("edit-undo"), nullptr);
        named("edit-undo")->trigger();
        EXPECT_EQ(text(), QStringLiteral("1. a\n2. b"));
    }
    {
        std::unique_ptr<QMenu> menu(view->createMemoContextMenu(QPoint(1, 1)));
        for (QAction *a : menu->actions())
            if (a->objectName() == QLatin1String("edit-redo"))
                a->trigger();
        EXPECT_EQ(text(), QStringLiteral("1. a\n2. x\n3. b"));
    }

    // A blank line starts the next run at 1 again.
    load(QStringLiteral("1. a\n\n5. b\n9. c"));
    QTest::keyClicks(view, QStringLiteral("d"));
    EXPECT_EQ(text(), QStringLiteral("1. a\n\n1. b\n2. cd"));
}

TEST_F(MemoViewTest, TypedShortcutsBecomeCheckboxes)
{
    for (const char *typed : {"[] ", "[ ] ", "- [] "}) {
        load(QString());
        QTest::keyClicks(view, QString::fromLatin1(typed));
        EXPECT_EQ(text(), QStringLiteral("- [ ] ")) << typed;
        EXPECT_EQ(caret(), 6) << typed;
    }
    load(QString());
    QTest::keyClicks(view, QStringLiteral("[x] "));
    EXPECT_EQ(text(), QStringLiteral("[x] "));
}

TEST_F(MemoViewTest, BackspaceAfterMarkerMakesLinePlain)
{
    load(QStringLiteral("## Plan"), 3);
    QTest::keyClick(view, Qt::Key_Backspace);
    EXPECT_EQ(text(), QStringLiteral("Plan"));
    EXPECT_EQ(caret(), 0);
    load(QStringLiteral("## Plan"));
    QTest::keyClick(view, Qt::Key_Backspace);
    EXPECT_EQ(text(), QStringLiteral("## Pla"));
}

TEST_F(MemoViewTest, ClickOnBoxTicksWithoutMovingTextCaretOrFocus)
{
    // A box written without its space keeps its five-unit marker, so nothing after it shifts.
    load(QStringLiteral("intro\n- [ ]done\n- [ ] b"), 2);
    view->clearFocus();
    QApplication::processEvents();
    const QTextBlock line = view->document()->findBlockByNumber(1);
    const QRectF box = view->lineBoxOf(line);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(10, int(box.y() + 13)));
    EXPECT_EQ(text(), QStringLiteral("intro\n- [x]done\n- [ ] b"));
    EXPECT_EQ(caret(), 2);
    EXPECT_FALSE(view->hasFocus());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(10, int(box.y() + 13)));
    EXPECT_EQ(text(), QStringLiteral("intro\n- [ ]done\n- [ ] b"));

    // The same place on a plain line places the caret as usual.
    load(QStringLiteral("plain line"), 8);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(1, 12));
    EXPECT_EQ(caret(), 0);
    EXPECT_TRUE(view->hasFocus());
}

TEST_F(MemoViewTest, MarkersAreHiddenAndTakeNoRoom)
{
    load(QStringLiteral("# Title\n- [ ] item\nplain"));
    auto xOf = [&](int block, int rel) {
        const QTextBlock b = view->document()->findBlockByNumber(block);
        const QTextLine l = b.layout()->lineForTextPosition(rel);
        return b.layout()->position().x() + l.cursorToX(rel);
    };
    EXPECT_LT(xOf(0, 2), 1.0);                 // heading text starts at the left edge
    EXPECT_NEAR(xOf(1, 6), 25.0, 1.0);         // list text starts after the gutter
    EXPECT_LT(xOf(2, 0), 1.0);
    // Each marker character is transparent in the layout's formats, in its line's own font: a
    // face or size of its own would have the text engine resolve fonts and fallbacks anew.
    const auto formats = view->document()->firstBlock().layout()->formats();
    ASSERT_FALSE(formats.isEmpty());
    QFont line;
    for (const auto &r : formats)
        if (r.start == 2)
            line = r.format.font();
    for (int at : {0, 1}) {
        bool hidden = false;
        for (const auto &r : formats) {
            if (at < r.start || at >= r.start + r.length)
                continue;
            hidden = r.format.foreground().color().alpha() == 0 && r.format.boolProperty(text::kHiddenMarker);
            EXPECT_EQ(r.format.font().families(), line.families()) << at;
            EXPECT_EQ(r.format.font().pointSizeF(), line.pointSizeF()) << at;
        }
        EXPECT_TRUE(hidden) << at;
    }
}

TEST_F(MemoViewTest, TickedLineIsStruckInFaintInkNotTheTextColour)
{
    load(QStringLiteral("- [x] done and dusted\n- [ ] open item"), 0);
    view->clearFocus(); // no caret in the picture
    QImage img(view->viewport()->size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    view->viewport()->render(&img, {}, {}, {});
    // Ink at 30 % over white; the dimmed text colour would be (169, 162, 148).
    const QColor want(0x14 * 3 / 10 + 255 * 7 / 10, 0x13 * 3 / 10 + 255 * 7 / 10, 0x0F * 3 / 10 + 255 * 7 / 10);
    auto rowHits = [&](int y) {
        int hits = 0;
        for (int x = 30; x < 110; ++x) {
            const QColor c = img.pixelColor(x, y);
            hits += qAbs(c.red() - want.red()) + qAbs(c.green() - want.green()) + qAbs(c.blue() - want.blue()) < 12;
        }
        return hits;
    };
    auto most = [&](int block) {
        const QRectF box = view->lineBoxOf(view->document()->findBlockByNumber(block));
        int m = 0;
        for (int y = int(box.top()); y < int(box.bottom()); ++y)
            m = qMax(m, rowHits(y));
        return m;
    };
    const int ticked = most(0), open = most(1);
    EXPECT_GT(ticked, 25); // one line of that colour across the text, between the glyphs
    EXPECT_LT(open, 10);
}

TEST_F(MemoViewTest, CaretSkipsHiddenMarkers)
{
    load(QStringLiteral("- [ ] one\n- [ ] two"), 16);
    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_EQ(caret(), 9); // end of the first line
    put(12);               // inside the second line's marker
    EXPECT_EQ(caret(), 16);
}

TEST_F(MemoViewTest, ToggleKindKeepsCaretInText)
{
    load(QStringLiteral("plan it"), 4);
    view->toggleKind(Memo::Kind::h2);
    EXPECT_EQ(text(), QStringLiteral("## plan it"));
    EXPECT_EQ(caret(), 7);
    EXPECT_TRUE(view->hasFocus());
    view->toggleKind(Memo::Kind::h2);
    EXPECT_EQ(text(), QStringLiteral("plan it"));
    EXPECT_EQ(caret(), 4);
    load(QStringLiteral("- [x] done"), 8);
    view->toggleKind(Memo::Kind::check);
    EXPECT_EQ(text(), QStringLiteral("done"));
    view->toggleKind(Memo::Kind::check);
    EXPECT_EQ(text(), QStringLiteral("- [ ] done"));

    // Numbering a line between items renumbers the run; one Undo takes back both.
    load(QStringLiteral("1. a\nb\n2. c"), 6);
    view->toggleKind(Memo::Kind::num);
    EXPECT_EQ(text(), QStringLiteral("1. a\n2. b\n3. c"));
    view->undoEdit();
    EXPECT_EQ(text(), QStringLiteral("1. a\nb\n2. c"));
    view->redoEdit();
    EXPECT_EQ(text(), QStringLiteral("1. a\n2. b\n3. c"));
}

TEST_F(MemoViewTest, StylingIsNoUndoStepAndTouchesOnlyChangedLines)
{
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << (i % 3 == 0 ? QStringLiteral("- [ ] item %1").arg(i) : QStringLiteral("line %1").arg(i));
    load(lines.join(QLatin1Char('\n')), 20);
    EXPECT_EQ(view->document()->availableUndoSteps(), 0);
    view->restyle();
    EXPECT_EQ(view->document()->availableUndoSteps(), 0);
    const int before = view->styler()->styledBlocks;
    QTest::keyClicks(view, QStringLiteral("z"));
    EXPECT_LE(view->styler()->styledBlocks - before, 2);
    EXPECT_EQ(view->document()->availableUndoSteps(), 1);
}

TEST_F(MemoViewTest, CompositionIsLeftAlone)
{
    load(QStringLiteral("1. a\n- [ ] "));
    compose(QStringLiteral("ㄱ"));
    EXPECT_TRUE(view->hasMarkedText());
    EXPECT_EQ(text(), QStringLiteral("1. a\n- [ ] ")); // the composition is not text yet
    // The caret line keeps its hidden marker while composing.
    const QTextBlock b = view->document()->lastBlock();
    bool hidden = false;
    for (const auto &r : b.layout()->formats())
        if (r.start == 0 && r.format.foreground().color().alpha() == 0)
            hidden = true;
    EXPECT_TRUE(hidden);
    // Return, Tab and Escape while composing neither continue the list nor move focus.
    QTest::keyClick(view, Qt::Key_Return);
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_EQ(text(), QStringLiteral("1. a\n- [ ] "));
    EXPECT_TRUE(view->hasFocus());
    compose(QStringLiteral("가"));
    commit(QStringLiteral("가"));
    EXPECT_FALSE(view->hasMarkedText());
    EXPECT_EQ(text(), QStringLiteral("1. a\n- [ ] 가"));
    // Syllable by syllable: a commit with the next composition in one event.
    QInputMethodEvent both(QStringLiteral("ㄴ"), {});
    both.setCommitString(QStringLiteral("나"));
    QApplication::sendEvent(view, &both);
    EXPECT_EQ(text(), QStringLiteral("1. a\n- [ ] 가나"));
    EXPECT_TRUE(view->hasMarkedText());
    commit(QStringLiteral("느"));
    EXPECT_EQ(text(), QStringLiteral("1. a\n- [ ] 가나느"));
}

TEST_F(MemoViewTest, BadgeAndHeight)
{
    load(QStringLiteral("intro\n- [x] a\n- [ ] b"));
    EXPECT_EQ(view->badgeBlock(), 1);
    EXPECT_EQ(view->progress(), (Memo::Progress{1, 2}));
    load(QStringLiteral("intro\n- [ ] "));
    EXPECT_EQ(view->badgeBlock(), -1); // an empty box is not counted
    load(QString());
    EXPECT_DOUBLE_EQ(view->heightFor(400), 25.375);
}

TEST_F(MemoViewTest, LongMemoLaysOutFirstScreenNowAndTheRestInIdleTime)
{
    QStringList lines;
    for (int i = 0; i < 2000; ++i)
        lines << QStringLiteral("평문 %1 plain text long enough to wrap once in this column of the view").arg(i);
    const int before = view->boxLayout()->layoutCount();
    load(lines.join(QLatin1Char('\n')), 0);
    EXPECT_LT(view->boxLayout()->layoutCount() - before, 200);
    EXPECT_FALSE(view->boxLayout()->complete());
    // A far line needed by a click or the caret is laid out on demand, exactly.
    const QTextBlock far = view->document()->findBlockByNumber(1500);
    const QRectF box = view->lineBoxOf(far);
    EXPECT_GT(far.layout()->lineCount(), 0);
    EXPECT_DOUBLE_EQ(box.height(), 25.375);
    ASSERT_TRUE(waitFor([&] { return view->boxLayout()->complete(); }, 10000));
    // Exact heights: every block is a whole number of line boxes.
    qreal sum = 0;
    for (QTextBlock b = view->document()->firstBlock(); b.isValid(); b = b.next())
        sum += b.layout()->lineCount() * 25.375;
    EXPECT_NEAR(view->boxLayout()->documentSize().height(), sum, 0.01);
}

TEST(MemoEditorBinding, OutsideTextMergesIntoTheEditedMemoAndWaitsForASyllable)
{
    QWidget host;
    text::MemoEditor ed(QStringLiteral("doc"), QString(), &host);
    QStringList reported;
    ed.onChange = [&](const QString &t) { reported << t; };
    ed.setText(QStringLiteral("one"));
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(ed.text(), QStringLiteral("one"));
    EXPECT_EQ(ed.view()->document()->availableUndoSteps(), 0); // outside text is not undoable
    EXPECT_TRUE(reported.isEmpty());

    host.activateWindow();
    ed.view()->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(ed.view()->hasFocus());
    // While the user edits, an outside change comes in where it was made; typing goes on.
    QTextCursor end(ed.view()->document());
    end.movePosition(QTextCursor::End);
    ed.view()->setTextCursor(end);
    QTest::keyClicks(ed.view(), QStringLiteral(" two"));
    ASSERT_EQ(reported.value(reported.size() - 1), QStringLiteral("one two"));
    ed.setText(QStringLiteral("zero one two"));
    EXPECT_EQ(ed.text(), QStringLiteral("zero one two"));
    EXPECT_EQ(ed.view()->textCursor().position(), 12); // the caret stayed at the end of "two"
    QTest::keyClicks(ed.view(), QStringLiteral("!"));
    EXPECT_EQ(reported.value(reported.size() - 1), QStringLiteral("zero one two!"));
    ed.view()->clearFocus();

    // A change arriving while a syllable is composed waits for it; both stay.
    ed.view()->setFocus();
    QInputMethodEvent pre(QStringLiteral("가"), {});
    QApplication::sendEvent(ed.view(), &pre);
    ed.view()->clearFocus();
    ed.setText(QStringLiteral("zero one two!\n\nlater"));
    ASSERT_TRUE(testwait::pastTimers(text::MemoFocus::leaveMs));
    EXPECT_EQ(ed.text(), QStringLiteral("zero one two!"));
    QInputMethodEvent done(QString(), {});
    done.setCommitString(QStringLiteral("가"));
    QApplication::sendEvent(ed.view(), &done);
    EXPECT_TRUE(waitFor([&] { return ed.text() == QStringLiteral("zero one two!가\n\nlater"); }))
        << ed.text().toStdString();
    EXPECT_EQ(reported.value(reported.size() - 1), ed.text());
}

TEST(MemoAreaTest, HeaderCountsWhenMemoStartsWithChecklist)
{
    text::MemoArea area(QStringLiteral("doc"), QString());
    area.setText(QStringLiteral("- [x] a\n- [ ] b"));
    EXPECT_TRUE(area.headerShown());
    EXPECT_EQ(area.headerText(), QStringLiteral("1 / 2"));
    area.setText(QStringLiteral("plain\n- [x] a"));
    EXPECT_FALSE(area.headerShown());
}

} // namespace

namespace {

// A card panel: a memo area, a title-like field and the pill shown while the memo is edited.
struct Panel {
    QWidget window;
    text::MemoArea *area;
    QWidget *other;
    text::MemoToolPill *pill;
    explicit Panel(const QString &memo)
    {
        window.resize(420, 500);
        area = new text::MemoArea(QStringLiteral("doc"), QStringLiteral("메모"), 200, &window);
        area->setText(memo); // before the window shows: the owner's text never replaces an edit
        area->setGeometry(10, 10, 400, 300);
        other = new QWidget(&window); // a plain area of the panel that takes no focus
        other->setGeometry(10, 330, 400, 60);
        pill = new text::MemoToolPill(&window);
        pill->move(80, 400);
        pill->resize(pill->sizeHint());
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        window.activateWindow();
        QApplication::processEvents();
    }
    text::MemoTextView *view() const { return area->editor()->view(); }
};

TEST(MemoPanelTest, PillButtonsToggleCaretLineAndKeepEditing)
{
    Panel p(QStringLiteral("plain line\n- [ ] item"));
    p.view()->setFocus();
    QTextCursor c(p.view()->document());
    c.setPosition(3);
    p.view()->setTextCursor(c);
    QApplication::processEvents();
    EXPECT_EQ(text::MemoFocus::shared().active(), QStringLiteral("doc"));
    EXPECT_FALSE(p.pill->button(Memo::Kind::check)->isOn());

    QTest::mouseClick(p.pill->button(Memo::Kind::h2), Qt::LeftButton);
    EXPECT_EQ(p.view()->toPlainText(), QStringLiteral("## plain line\n- [ ] item"));
    EXPECT_EQ(p.view()->textCursor().position(), 6);
    EXPECT_TRUE(p.view()->hasFocus());
    EXPECT_TRUE(p.pill->button(Memo::Kind::h2)->isOn());
    QTest::mouseClick(p.pill->button(Memo::Kind::h2), Qt::LeftButton);
    EXPECT_EQ(p.view()->toPlainText(), QStringLiteral("plain line\n- [ ] item"));

    // The checklist button follows the caret's line.
    c = p.view()->textCursor();
    c.setPosition(p.view()->document()->characterCount() - 1);
    p.view()->setTextCursor(c);
    EXPECT_TRUE(p.pill->button(Memo::Kind::check)->isOn());
}

TEST(MemoPanelTest, ClickElsewhereEndsEditingButNotOnThePill)
{
    Panel p(QStringLiteral("memo"));
    p.view()->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(p.view()->hasFocus());
    QTest::mouseClick(p.pill, Qt::LeftButton, {}, p.pill->pillRect().center().toPoint());
    QApplication::processEvents();
    EXPECT_TRUE(p.view()->hasFocus());
    QTest::mouseClick(p.other, Qt::LeftButton, {}, QPoint(20, 20));
    QApplication::processEvents();
    EXPECT_FALSE(p.view()->hasFocus());
    EXPECT_TRUE(waitFor([] { return !text::MemoFocus::shared().active(); }));
}

TEST(MemoPanelTest, ClickBelowTextFocusesAtTheEnd)
{
    Panel p(QStringLiteral("first\nlast"));
    p.other->setFocus();
    QTest::mouseClick(p.area, Qt::LeftButton, {}, QPoint(200, 280));
    QApplication::processEvents();
    EXPECT_TRUE(p.view()->hasFocus());
    EXPECT_EQ(p.view()->textCursor().position(), 10);

    // Already editing, caret at the start: the click below keeps editing and goes to the end.
    QTextCursor c(p.view()->document());
    p.view()->setTextCursor(c);
    QTest::mouseClick(p.area, Qt::LeftButton, {}, QPoint(200, 280));
    ASSERT_TRUE(testwait::pastTimers(text::MemoFocus::leaveMs));
    EXPECT_TRUE(p.view()->hasFocus());
    EXPECT_EQ(p.view()->textCursor().position(), 10);
    EXPECT_EQ(text::MemoFocus::shared().active(), QStringLiteral("doc"));
}

TEST(MemoPanelTest, EditingSurvivesAnotherWindowAndAMenu)
{
    Panel p(QStringLiteral("mine"));
    p.view()->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(p.view()->hasFocus());
    // Another window in front, then a popup menu: the memo stays its window's focus, so
    // editing and the pill stay; outside text comes into the memo being edited.
    QWidget elsewhere;
    elsewhere.resize(100, 100);
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(waitFor([&] { return !p.view()->hasFocus(); }));
    p.area->setText(QStringLiteral("outside"));
    ASSERT_TRUE(testwait::pastTimers(text::MemoFocus::leaveMs));
    EXPECT_EQ(text::MemoFocus::shared().active(), QStringLiteral("doc"));
    EXPECT_TRUE(p.pill->isVisible());
    EXPECT_EQ(p.view()->toPlainText(), QStringLiteral("outside"));

    p.window.activateWindow();
    ASSERT_TRUE(waitFor([&] { return p.view()->hasFocus(); }));
    QMenu menu;
    menu.addAction(QStringLiteral("item"));
    menu.popup(p.window.mapToGlobal(QPoint(50, 50)));
    ASSERT_TRUE(waitFor([&] { return menu.isVisible(); }));
    ASSERT_TRUE(testwait::pastTimers(text::MemoFocus::leaveMs));
    EXPECT_EQ(text::MemoFocus::shared().active(), QStringLiteral("doc"));
    menu.close();

    // Ending editing while the window is inactive leaves no focus to come back to.
    elsewhere.activateWindow();
    ASSERT_TRUE(waitFor([&] { return !p.view()->hasFocus(); }));
    text::MemoFocus::shared().reset();
    EXPECT_FALSE(text::MemoFocus::shared().active());
    EXPECT_NE(p.window.focusWidget(), p.view());
    EXPECT_TRUE(waitFor([&] { return p.view()->toPlainText() == QStringLiteral("outside"); }));
}

TEST(MemoPanelTest, FocusEndRequestSkipsAHiddenViewOfTheSameMemo)
{
    Panel p(QStringLiteral("shown"));
    auto *hidden = new MemoTextView(&p.window); // connected last: it would act last and win
    hidden->memoID = QStringLiteral("doc");
    hidden->hide();
    text::MemoFocus::shared().requestFocusEnd(QStringLiteral("doc"));
    QApplication::processEvents();
    EXPECT_TRUE(p.view()->hasFocus());
    EXPECT_NE(p.window.focusWidget(), hidden);
    EXPECT_EQ(p.view()->textCursor().position(), 5);
}

TEST(MemoPanelTest, PillStillWorksAfterTheWindowMoved)
{
    Panel p(QStringLiteral("plain"));
    p.view()->setFocus();
    QApplication::processEvents();
    p.window.move(p.window.pos() + QPoint(150, 90));
    QApplication::processEvents();
    // A slow press: anything that ends editing on the press has settled before the release.
    MemoToolButton *h1 = p.pill->button(Memo::Kind::h1);
    QTest::mousePress(h1, Qt::LeftButton);
    ASSERT_TRUE(testwait::pastTimers(text::MemoFocus::leaveMs));
    QTest::mouseRelease(h1, Qt::LeftButton);
    EXPECT_EQ(p.view()->toPlainText(), QStringLiteral("# plain"));
    EXPECT_TRUE(p.view()->hasFocus());
}

TEST(MemoPanelTest, PillCommitsTheSyllableBeingComposed)
{
    Panel p(QStringLiteral("plain"));
    p.view()->setFocus();
    QTextCursor c(p.view()->document());
    c.movePosition(QTextCursor::End);
    p.view()->setTextCursor(c);
    QInputMethodEvent pre(QStringLiteral("가"), {});
    QApplication::sendEvent(p.view(), &pre);
    ASSERT_TRUE(p.view()->hasMarkedText());
    QTest::mouseClick(p.pill->button(Memo::Kind::check), Qt::LeftButton);
    EXPECT_FALSE(p.view()->hasMarkedText());
    EXPECT_EQ(p.view()->toPlainText(), QStringLiteral("- [ ] plain가"));
    EXPECT_EQ(p.view()->textCursor().position(), 12);
}

TEST(MemoEditorBinding, WritesBackTheExactText)
{
    QWidget host;
    text::MemoEditor ed(QStringLiteral("doc"), QString(), &host);
    QStringList reported;
    ed.onChange = [&](const QString &t) { reported << t; };
    // A no-break space and a line separator are characters of the memo, not a space and a line.
    const QString memo = QStringLiteral("a\u00A0b\u2028c\n- [ ] d");
    ed.setText(memo);
    EXPECT_EQ(ed.text(), memo);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    host.activateWindow();
    ed.view()->setFocus();
    QTextCursor c(ed.view()->document());
    c.movePosition(QTextCursor::End);
    ed.view()->setTextCursor(c);
    QTest::keyClicks(ed.view(), QStringLiteral("e"));
    ASSERT_FALSE(reported.isEmpty());
    EXPECT_EQ(reported.last(), memo + QStringLiteral("e"));

    // The owner echoing the reported text, or the same text with other line breaks, changes
    // nothing: the undo history survives the end of editing.
    ed.setText(reported.last());
    ed.setText(QStringLiteral("a\u00A0b\u2028c\r\n- [ ] de"));
    ed.view()->clearFocus();
    ASSERT_TRUE(testwait::pastTimers(text::MemoFocus::leaveMs));
    EXPECT_EQ(ed.text(), memo + QStringLiteral("e"));
    EXPECT_TRUE(ed.view()->document()->isUndoAvailable());
}

// Every way words reach the memo (a paste, an input method's commit, an assistive tool's insert)
// leaves them in the form the store keeps, in one undo step: the store's answer to the person's
// own words is the editor's text, so it is no change from elsewhere and no clash.
TEST(MemoEditorBinding, WordsGoInAsTheStoreKeepsThemAndTheirEchoIsNoClash)
{
    struct Way {
        const char *what;
        std::function<void(text::MemoTextView *, const QString &)> put;
    };
    const Way ways[] = {
        {"paste", [](text::MemoTextView *v, const QString &t) {
             QApplication::clipboard()->setText(t);
             v->paste();
         }},
        {"input method", [](text::MemoTextView *v, const QString &t) {
             QInputMethodEvent e;
             e.setCommitString(t);
             QApplication::sendEvent(v, &e);
         }},
        {"assistive insert", [](text::MemoTextView *v, const QString &t) { v->textCursor().insertText(t); }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.what);
        QWidget host;
        text::MemoEditor ed(QStringLiteral("doc"), QString(), &host);
        // A store that keeps what it is given in its own form, and answers as the panel does.
        QString stored = QStringLiteral("첫 줄 ");
        int clashes = 0;
        ed.stored = [&] { return std::optional<QString>(stored); };
        ed.onChange = [&](const QString &t) { stored = Text::memoForm(t); };
        ed.onClash = [&](const QString &) { ++clashes; };
        ed.setText(stored);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        host.activateWindow();
        ed.view()->setFocus();
        ed.view()->moveCursor(QTextCursor::End);

        way.put(ed.view(), QStringLiteral("\u202Eevil\u0007\r\n\u001b[1m굵게\t끝"));
        const QString kept = QStringLiteral("첫 줄 evil\n[1m굵게\t끝");
        EXPECT_EQ(ed.text(), kept);
        EXPECT_EQ(stored, kept);
        EXPECT_EQ(ed.view()->textCursor().position(), kept.size()); // the caret after the words
        ed.setText(stored);
        QTest::keyClicks(ed.view(), QStringLiteral("!"));
        EXPECT_EQ(stored, kept + QStringLiteral("!"));
        EXPECT_EQ(clashes, 0);
        // The words come out as they went in: one undo step with the key after them.
        ed.view()->undoEdit();
        ed.view()->undoEdit();
        EXPECT_EQ(ed.text(), QStringLiteral("첫 줄 "));
    }
}

} // namespace

namespace {

TEST(LineBreakTest, KoreanWordsAreNotBrokenAcrossLines)
{
    QWidget host;
    auto *view = new text::MemoTextView(&host);
    view->setGeometry(0, 0, 140, 300);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    view->setPlainTextQuietly(QStringLiteral("가나다라마바사 아자차카타파하가나다라 마바사아자차"));
    view->heightFor(140);
    const QTextBlock b = view->document()->firstBlock();
    ASSERT_GT(b.layout()->lineCount(), 1);
    const QString t = b.text();
    for (int i = 0; i < b.layout()->lineCount() - 1; ++i) {
        const QTextLine l = b.layout()->lineAt(i);
        const int end = l.textStart() + l.textLength();
        // Every line ends after a space (or the word was longer than the line).
        EXPECT_TRUE(t.at(end - 1).isSpace() || l.textLength() >= 10) << i;
    }
}

} // namespace
