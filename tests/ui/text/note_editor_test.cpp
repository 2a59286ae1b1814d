// The note editor and its syntax: list continuation, shortcuts through undo, box toggling,
// safe links, style keys; the title editor's rules; the single-line field's keys.
#include "ui/text/FormatItems.h"
#include "ui/text/MemoTextView.h"
#include "ui/text/NoteEditor.h"
#include "ui/text/RuledField.h"
#include "ui/text/TitleEditor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

#include "ui/support.h"

using namespace varno;

using namespace varno::text;

namespace {

// Activated host window for the widgets under test. Keyboard focus needs an active window, so the
// constructor shows, waits for exposure and then activates, in that order. Widgets created with
// the host as parent are deleted along with it, which is why the tests hold plain pointers and
// delete nothing.
struct Window {
    QWidget host;
    Window()
    {
        host.resize(420, 300);
        host.show();
        (void)QTest::qWaitForWindowExposed(&host);
        host.activateWindow();
    }
};

// Plays the input method: a non-empty pre opens or updates a composition, and an empty pre with a
// commit ends it. So compose(w, "ㅎ") followed by compose(w, QString(), "한") types one syllable.
// sendEvent is synchronous, so the widget has handled the event on return.
void compose(QWidget *w, const QString &pre, const QString &commit = QString())
{
    QInputMethodEvent e(pre, {});
    // The test is for null, not for empty: leaving out the argument sets no commit string on the
    // event.
    if (!commit.isNull())
        e.setCommitString(commit);
    QApplication::sendEvent(w, &e);
}

// Each row gives a line, the marker found on it and the marker for the line after it. A checked
// box is followed by an unchecked one, and "3. " by "4. ". Without a space after the dot, "3.a" is
// no list item.
TEST(NoteSyntaxTest, ListMarkers)
{
    struct Case {
        const char *body;
        const char *marker; // null: none
        const char *next;
    } cases[] = {
        {"☐ a", "☐ ", "☐ "},
        {"☑ a", "☑ ", "☐ "},
        {"• a", "• ", "• "},
        {"3. a", "3. ", "4. "},
        {"99999999999999999999. a", "99999999999999999999. ", "1. "}, // unreadable: counts as 0
        {"9223372036854775807. a", "9223372036854775807. ", "9223372036854775807. "}, // saturates
        {"3.a", nullptr, nullptr},
        {"- a", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        // The table holds UTF-8 bytes, so fromLatin1 would break the box and bullet characters.
        const auto m = NoteSyntax::listMarker(QString::fromUtf8(c.body));
        if (!c.marker) {
            EXPECT_FALSE(m.has_value()) << c.body;
            continue;
        }
        // Must stop the test here, since the next lines dereference the optional.
        ASSERT_TRUE(m.has_value()) << c.body;
        EXPECT_EQ(m->marker, QString::fromUtf8(c.marker));
        EXPECT_EQ(m->next, QString::fromUtf8(c.next));
    }
}

// The table marks the edges of the syntax: three hashes make a heading and four do not, a box may
// stand alone but not touch a letter, and indentation by two spaces is accepted where a tab makes
// the line plain.
TEST(NoteSyntaxTest, LineKindsAndMarkers)
{
    using L = NoteSyntax::Line;
    struct Case {
        const char *line;
        L kind;
    } cases[] = {
        {"# a", L::heading}, {"### a", L::heading}, {"#### a", L::plain}, {"☐", L::uncheckedBox},
        {"  ☑ done", L::checkedBox}, {"☐x", L::plain}, {"• b", L::bullet}, {"12. c", L::numbered},
        {"> q", L::quote}, {"---", L::rule}, {"\t☐ a", L::plain},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NoteSyntax::classify(QString::fromUtf8(c.line)).kind, c.kind) << c.line;
    EXPECT_EQ(NoteSyntax::checkbox(u"☑ x"), std::optional<bool>(true));
    EXPECT_EQ(NoteSyntax::checkbox(u"  ☐ x"), std::nullopt); // callers strip indentation
    // A null QString compares equal to an empty one, so either result passes. The box is stripped
    // even with no space after it.
    EXPECT_EQ(NoteSyntax::stripLineMarker(QStringLiteral("☐")), QString());
    EXPECT_EQ(NoteSyntax::stripLineMarker(QStringLiteral("## Plan")), QStringLiteral("Plan"));
    EXPECT_EQ(NoteSyntax::stripLineMarker(QStringLiteral("7. step")), QStringLiteral("step"));
    EXPECT_EQ(NoteSyntax::stripLineMarker(QStringLiteral("plain")), QStringLiteral("plain"));
}

TEST(NoteSyntaxTest, CardLinksAndSafeSchemes)
{
    const QString link = NoteSyntax::cardLink(QStringLiteral("회의 준비"));
    // The space is percent-encoded while the Hangul stays readable, and cardTitle must undo
    // exactly that to get the name back.
    EXPECT_EQ(link, QStringLiteral("ormyn-card://open?name=회의%20준비"));
    EXPECT_EQ(NoteSyntax::cardTitle(link), QStringLiteral("회의 준비"));
    EXPECT_TRUE(NoteSyntax::safeToOpen(QUrl(QStringLiteral("https://example.org"))));
    EXPECT_TRUE(NoteSyntax::safeToOpen(QUrl(QStringLiteral("mailto:a@b.c"))));
    // The last entry is a scheme with no known meaning. It must be refused too, so a mere list of
    // forbidden schemes would not pass.
    for (const char *bad : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share", "x-scheme:run"})
        EXPECT_FALSE(NoteSyntax::safeToOpen(QUrl(QString::fromLatin1(bad)))) << bad;
}

// Gives each test a fresh, focused editor with the note syntax on, the fourth constructor
// argument. The editor belongs to win.host and goes away with it.
class NoteEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ed = new NoteEditor(15, 1.5, QColor(0x14, 0x13, 0x0F), true, &win.host);
        ed->setGeometry(0, 0, 400, 280);
        ed->show();
        ed->setFocus();
        QApplication::processEvents();
    }
    // Replaces the whole note while the editor is unfocused, then gives focus back and puts the
    // caret at the end. Keys sent afterwards therefore act on the last line: after loading "a\n•
    // ", Return hits the bullet item.
    void load(const QString &t)
    {
        ed->clearFocus();
        ed->setText(t);
        ed->setFocus();
        QTextCursor c(ed->document());
        c.movePosition(QTextCursor::End);
        ed->setTextCursor(c);
    }
    Window win;
    NoteEditor *ed = nullptr;
};

// Return copies the indentation and adds the next marker, so "  3. third" is followed by "  4. ".
// The largest 64-bit number repeats itself instead of wrapping to a negative one.
TEST_F(NoteEditorTest, ReturnContinuesListsAndEndsEmptyItems)
{
    load(QStringLiteral("☑ done"));
    QTest::keyClick(ed, Qt::Key_Return);
    EXPECT_EQ(ed->toPlainText(), QStringLiteral("☑ done\n☐ "));
    load(QStringLiteral("  3. third"));
    QTest::keyClick(ed, Qt::Key_Return);
    EXPECT_EQ(ed->toPlainText(), QStringLiteral("  3. third\n  4. "));
    load(QStringLiteral("9223372036854775807. big"));
    QTest::keyClick(ed, Qt::Key_Return);
    EXPECT_EQ(ed->toPlainText(), QStringLiteral("9223372036854775807. big\n9223372036854775807. "));
    // The last item holds its marker and nothing else. Return takes the marker away instead of
    // adding a line, so the note still has two lines, the second one empty.
    load(QStringLiteral("a\n• "));
    QTest::keyClick(ed, Qt::Key_Return);
    EXPECT_EQ(ed->toPlainText(), QStringLiteral("a\n"));
}

TEST_F(NoteEditorTest, ShortcutsConvertThroughUndo)
{
    load(QString());
    QTest::keyClicks(ed, QStringLiteral("[x] "));
    EXPECT_EQ(ed->toPlainText(), QStringLiteral("☑ "));
    // Four typed characters became two, so the caret must move back from 4 to 2, right after the
    // box and its space.
    EXPECT_EQ(ed->textCursor().position(), 2);
    QTest::keyClicks(ed, QStringLiteral("milk"));
    EXPECT_EQ(ed->toPlainText(), QStringLiteral("☑ milk"));
    // Undo walks back through real text states; no stale range corrupts the note.
    for (int i = 0; i < 10 && ed->document()->isUndoAvailable(); ++i) {
        // The cap of ten steps in the loop ends the test even if the undo stack never runs dry.
        ed->undo();
        const QString t = ed->toPlainText();
        // A state on the way back must be a prefix of the converted line or of the raw typing,
        // such as "☑ mi" or "[x". A blend of the two fails both comparisons.
        EXPECT_TRUE(QStringLiteral("☑ milk").startsWith(t) || QStringLiteral("[x] ").startsWith(t)) << t.toStdString();
    }
    EXPECT_EQ(ed->toPlainText(), QString());
    load(QString());
    // The dash shortcut also works behind indentation, and the two leading spaces survive the
    // conversion.
    QTest::keyClicks(ed, QStringLiteral("  - x"));
    EXPECT_EQ(ed->toPlainText(), QStringLiteral("  • x"));
}

TEST_F(NoteEditorTest, ClickTogglesBoxKeepingTextAndSelection)
{
    load(QStringLiteral("☐ milk\nnext"));
    QTextCursor c(ed->document());
    // Selects "lk", offsets 4 to 6. Both box characters take one UTF-16 unit, so a toggle shifts
    // no offset and the selection must come back with the same anchor and position, direction
    // included.
    c.setPosition(4);
    c.setPosition(6, QTextCursor::KeepAnchor);
    ed->setTextCursor(c);
    const QTextBlock b = ed->document()->firstBlock();
    const QTextLine line = b.layout()->lineAt(0);
    // Aims a few pixels right of the left edge of character 0, at half the line's height, so the
    // click lands on the box itself. The layout position turns line coordinates into document
    // ones.
    const QPoint onBox(int(line.cursorToX(0)) + 4, int(b.layout()->position().y() + line.y() + line.height() / 2));
    QTest::mouseClick(ed->viewport(), Qt::LeftButton, {}, onBox);
    EXPECT_EQ(ed->toPlainText(), QStringLiteral("☑ milk\nnext"));
    EXPECT_EQ(ed->textCursor().anchor(), 4);
    EXPECT_EQ(ed->textCursor().position(), 6);
    QTest::mouseClick(ed->viewport(), Qt::LeftButton, {}, onBox);
    EXPECT_EQ(ed->toPlainText(), QStringLiteral("☐ milk\nnext"));
}

TEST_F(NoteEditorTest, LinksOpenOnlyWebMailAndCards)
{
    QList<QUrl> opened;
    QStringList cards;
    // Both handlers are replaced by recorders, so the test launches no browser or mail program and
    // can check exactly what would have been opened.
    ed->openUrl = [&](const QUrl &u) { opened << u; };
    ed->onOpenCard = [&](const QString &t) { cards << t; };
    load(QStringLiteral("[[회의 준비]]\nhttps://example.org/a.\nfile:///etc/passwd"));
    ed->clearFocus(); // markers hidden; the link text stays where it is
    QApplication::processEvents();
    auto pointIn = [&](int block, int rel) {
        const QTextBlock b = ed->document()->findBlockByNumber(block);
        const QTextLine l = b.layout()->lineAt(0);
        return QPoint(int(b.layout()->position().x() + l.cursorToX(rel)) + 2,
                      int(b.layout()->position().y() + l.y() + l.height() / 2));
    };
    EXPECT_TRUE(ed->clickLink(pointIn(0, 3)));
    EXPECT_EQ(cards, QStringList{QStringLiteral("회의 준비")});
    EXPECT_TRUE(ed->clickLink(pointIn(1, 5)));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl(QStringLiteral("https://example.org/a")));
    // The file address is refused twice over: clickLink reports that it handled nothing, and the
    // recorder still holds just the web link.
    EXPECT_FALSE(ed->clickLink(pointIn(2, 3)));
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(NoteEditorTest, StyleKeysWrapSelection)
{
    load(QString());
    // With nothing selected, the key inserts an empty pair of markers and leaves the caret between
    // them, at 2 of 4, ready for typing.
    QTest::keyClick(ed, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(ed->toPlainText(), QStringLiteral("****"));
    EXPECT_EQ(ed->textCursor().position(), 2);
    load(QStringLiteral("word"));
    QTextCursor c(ed->document());
    c.select(QTextCursor::Document);
    ed->setTextCursor(c);
    QTest::keyClick(ed, Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(ed->toPlainText(), QStringLiteral("~~word~~"));
}

// Tab indents the item by two spaces although the caret stands at its end, and Backtab removes the
// same two. A line with a single leading space is left as it is, not partly unindented.
TEST_F(NoteEditorTest, TabIndentsListsAndBacktabNeedsTwoSpaces)
{
    load(QStringLiteral("• item"));
    QTest::keyClick(ed, Qt::Key_Tab);
    EXPECT_EQ(ed->toPlainText(), QStringLiteral("  • item"));
    QTest::keyClick(ed, Qt::Key_Backtab);
    EXPECT_EQ(ed->toPlainText(), QStringLiteral("• item"));
    load(QStringLiteral(" • item"));
    QTest::keyClick(ed, Qt::Key_Backtab);
    EXPECT_EQ(ed->toPlainText(), QStringLiteral(" • item"));
}

TEST_F(NoteEditorTest, MarkersShowOnlyOnCaretLineWhileFocused)
{
    load(QStringLiteral("**bold**\n**two**"));
    // Returns the alpha of the format range starting at offset 0, which is the opening "**". Zero
    // means hidden. With no such range it returns -1, which fails both the visible and the hidden
    // check.
    auto markerAlpha = [&](int block) {
        for (const auto &r : ed->document()->findBlockByNumber(block).layout()->formats())
            if (r.start == 0)
                return r.format.foreground().color().alpha();
        return -1;
    };
    EXPECT_GT(markerAlpha(1), 0);  // the caret line shows its markers, dimmed
    EXPECT_EQ(markerAlpha(0), 0);  // others hide them
    ed->clearFocus();
    QApplication::processEvents();
    EXPECT_EQ(markerAlpha(1), 0);
}

// With the fourth argument false, the same keys stay as typed: no dash or box conversion, no list
// marker after Return and no format ranges on the layout.
TEST_F(NoteEditorTest, PlainModeIsPlain)
{
    auto *plain = new NoteEditor(15, 1.5, QColor(0x14, 0x13, 0x0F), false, &win.host);
    plain->show();
    plain->setFocus();
    QTest::keyClicks(plain, QStringLiteral("- [ ] a"));
    QTest::keyClick(plain, Qt::Key_Return);
    EXPECT_EQ(plain->toPlainText(), QStringLiteral("- [ ] a\n"));
    EXPECT_TRUE(plain->document()->firstBlock().layout()->formats().isEmpty());
}

// The stored title has a space at each end, so a test can tell a restored title, which keeps them,
// from a committed one, which is trimmed. Commits are collected in order in the list.
class TitleEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ed = new TitleEditor(22, 1.2, QColor(0x14, 0x13, 0x0F), &win.host);
        ed->setGeometry(0, 0, 300, 60);
        ed->setText(QStringLiteral(" 원래 제목 "));
        ed->onCommit = [this](const QString &t) { commits << t; };
        ed->show();
        ed->setFocus();
        QApplication::processEvents();
    }
    Window win;
    TitleEditor *ed = nullptr;
    QStringList commits;
};

TEST_F(TitleEditorTest, ReturnCommitsTrimmedEscapeRestores)
{
    ed->selectAll();
    typeText(ed, QStringLiteral("  새 제목 "));
    // Return both commits and ends the edit, so focus leaves the editor. The outer spaces are cut
    // and the one between the words stays.
    QTest::keyClick(ed, Qt::Key_Return);
    EXPECT_FALSE(ed->hasFocus());
    EXPECT_EQ(commits, QStringList{QStringLiteral("새 제목")});

    // Escape restores the stored title and commits nothing, even an untrimmed one.
    commits.clear();
    ed->setText(QStringLiteral(" 원래 제목 "));
    ed->setFocus();
    ed->selectAll();
    typeText(ed, QStringLiteral("버릴 것"));
    QTest::keyClick(ed, Qt::Key_Escape);
    EXPECT_TRUE(commits.isEmpty());
    EXPECT_EQ(ed->toPlainText(), QStringLiteral(" 원래 제목 "));
    // Restoring also empties the undo history, so the discarded text cannot be brought back by
    // undo.
    EXPECT_FALSE(ed->document()->isUndoAvailable());
}

TEST_F(TitleEditorTest, EveryLineBreakBecomesASpace)
{
    // The pair "\r\n" counts as one break and gives one space, not two. The Unicode line
    // separator, paragraph separator and next-line character are covered as well, and the ends are
    // trimmed.
    EXPECT_EQ(TitleEditor::normalized(QStringLiteral(" a\nb\r\nc\rd\u2028e\u2029f\u0085g ")),
              QStringLiteral("a b c d e f g"));
    ed->selectAll();
    QMimeData md;
    md.setText(QStringLiteral("one\r\ntwo\u2029three"));
    QApplication::clipboard()->setMimeData(new QMimeData);
    ed->insertPlainText(QString()); // keep a cursor
    ed->textCursor().insertText(QString());
    QApplication::clipboard()->setText(md.text());
    ed->paste();
    // The breaks must be replaced as the text is inserted. Left alone, they would split the
    // document into several blocks.
    EXPECT_EQ(ed->document()->blockCount(), 1);
    ed->clearFocus();
    EXPECT_EQ(commits, QStringList{QStringLiteral("one two three")});
}

// Pasted controls go as the store drops them, so the title committed comes back from the store
// as the editor shows it: the echo, arriving while the title is still being edited, is no change
// from elsewhere. A teammate's title holding controls is shown without them and is not rewritten
// by merely passing through the editor.
TEST_F(TitleEditorTest, PastedControlsGoAsTheStoreDropsThemAndItsEchoIsNoClash)
{
    ed->setMergeWhileEditing(true);
    QStringList clashes;
    ed->onClash = [&](const QString &t) { clashes << t; };
    ed->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("\u202E제목\u0007\t끝\u001b[0m "));
    ed->paste();
    // The direction override, bell and escape characters vanish and the tab becomes a space. The
    // "[0m" behind the escape is ordinary text and stays, as does the trailing space, which is
    // trimmed only in the commit.
    EXPECT_EQ(ed->toPlainText(), QStringLiteral("제목 끝[0m "));
    // Commits without ending the edit, so the editor keeps its focus and its trailing space for
    // the echo below.
    ed->flushPendingEdit();
    ASSERT_EQ(commits, QStringList{QStringLiteral("제목 끝[0m")});
    // The echo lacks the trailing space still shown in the editor. That difference must neither
    // raise a clash nor replace the text under the caret.
    ed->setText(commits.last()); // the store's echo, the editor still focused
    EXPECT_TRUE(clashes.isEmpty());
    EXPECT_EQ(ed->toPlainText(), QStringLiteral("제목 끝[0m "));
    ed->clearFocus();
    // Leaving the editor adds no second commit, since the trimmed text equals what was already
    // committed.
    EXPECT_EQ(commits.size(), 1);

    commits.clear();
    ed->setText(QStringLiteral("팀원\u0007 제목\u202E"));
    EXPECT_EQ(ed->toPlainText(), QStringLiteral("팀원 제목"));
    ed->setFocus();
    ed->clearFocus();
    EXPECT_TRUE(commits.isEmpty());
    EXPECT_TRUE(clashes.isEmpty());
}

// An emptied title is not a valid edit: leaving the field commits nothing and puts the old title
// back, outer spaces included.
TEST_F(TitleEditorTest, EmptyRestoresAndCompositionIsNotEnded)
{
    ed->selectAll();
    QTest::keyClick(ed, Qt::Key_Delete);
    ed->clearFocus();
    EXPECT_TRUE(commits.isEmpty());
    EXPECT_EQ(ed->toPlainText(), QStringLiteral(" 원래 제목 "));

    ed->setFocus();
    compose(ed, QStringLiteral("가"));
    // During a composition Return belongs to the input method, so it must not commit the title or
    // give up focus.
    QTest::keyClick(ed, Qt::Key_Return);
    EXPECT_TRUE(ed->hasFocus());
    ed->setText(QStringLiteral("from sync"));
    EXPECT_NE(ed->toPlainText(), QStringLiteral("from sync")); // not while typing
}

TEST_F(NoteEditorTest, PlaceholderRepaintsAndLateSyllableLetsOutsideTextIn)
{
    ed->clearFocus();
    ed->setText(QString());
    QApplication::processEvents();
    const QImage before = ed->viewport()->grab().toImage();
    ed->setPlaceholder(QStringLiteral("메모를 적어요"));
    QApplication::processEvents(); // the repaint is queued, never forced by the test
    EXPECT_NE(ed->viewport()->grab().toImage(), before);

    // Focus leaves while a syllable is composed; the owner's text waits for the syllable.
    load(QStringLiteral("note"));
    compose(ed, QStringLiteral("가"));
    ed->clearFocus();
    ed->setText(QStringLiteral("from sync"));
    EXPECT_NE(ed->toPlainText(), QStringLiteral("from sync"));
    // Ends the composition after focus has gone. That releases the held text, which may arrive on
    // a later turn of the event loop, hence the wait.
    compose(ed, QString(), QStringLiteral("가"));
    EXPECT_TRUE(waitFor([&] { return ed->toPlainText() == QStringLiteral("from sync"); }));
}

// Two changes compete here: the syllable finished late and the title from outside. The user's
// text, "원래 제목 가", has to reach onCommit before the outside title replaces it, or the syllable
// would be lost.
TEST_F(TitleEditorTest, SyllableFinishedAfterEditingEndedIsCommittedThenOutsideTextApplies)
{
    QTextCursor c(ed->document());
    c.movePosition(QTextCursor::End);
    ed->setTextCursor(c);
    compose(ed, QStringLiteral("가"));
    ed->clearFocus();
    ed->setText(QStringLiteral("from sync"));
    EXPECT_NE(ed->toPlainText(), QStringLiteral("from sync"));
    compose(ed, QString(), QStringLiteral("가"));
    EXPECT_TRUE(waitFor([&] { return ed->toPlainText() == QStringLiteral("from sync"); }));
    ASSERT_FALSE(commits.isEmpty());
    EXPECT_EQ(commits.last(), QStringLiteral("원래 제목 가"));
}

TEST_F(TitleEditorTest, MenuOrOtherWindowDoesNotEndEditing)
{
    // Emptied to paste a new title: a context menu opening must not put the old one back.
    ed->selectAll();
    QTest::keyClick(ed, Qt::Key_Delete);
    QMenu menu;
    menu.addAction(QStringLiteral("붙여넣기"));
    // The popup takes the keyboard from the editor, but this must not count as the end of the
    // edit.
    menu.popup(ed->mapToGlobal(QPoint(10, 10)));
    QApplication::processEvents();
    menu.close();
    QApplication::processEvents();
    EXPECT_TRUE(commits.isEmpty());
    EXPECT_EQ(ed->toPlainText(), QString());

    // Another window takes the keyboard and gives it back: still the same edit.
    typeText(ed, QStringLiteral("새"));
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::processEvents();
    ASSERT_FALSE(ed->hasFocus());
    // Had this been applied at once, the text typed further down would follow "from sync". The
    // commit of "새 제목" shows that the open edit kept its own text.
    ed->setText(QStringLiteral("from sync")); // waits: the edit is still open
    EXPECT_TRUE(commits.isEmpty());
    win.host.activateWindow();
    QApplication::processEvents();
    EXPECT_TRUE(ed->hasFocus());
    typeText(ed, QStringLiteral(" 제목"));
    QTest::keyClick(ed, Qt::Key_Return);
    EXPECT_EQ(commits, QStringList{QStringLiteral("새 제목")});

    // Focus moving to another widget of the window ends the edit; so does the editor going away.
    ed->setFocus();
    typeText(ed, QStringLiteral("!"));
    auto *field = new QLineEdit(&win.host);
    field->show();
    field->setFocus();
    // One commit came from Return above and one from the focus change. Hiding the editor below
    // must add the third.
    EXPECT_EQ(commits.size(), 2);
    ed->setFocus();
    typeText(ed, QStringLiteral("?"));
    ed->hide();
    EXPECT_EQ(commits.size(), 3);
}

// A window shortcut could swallow Escape or Return before the focused widget sees it. The two
// actions count such cases: the count stays 0 while a syllable is open, for both the memo view and
// the field.
TEST(CompositionKeysTest, NoShortcutOrPanelTakesKeysWhileComposing)
{
    Window win;
    auto *memo = new text::MemoTextView(&win.host);
    memo->setGeometry(0, 0, 300, 100);
    auto *field = new RuledField(RuledLook{}, &win.host);
    field->setGeometry(0, 120, 300, 30);
    auto *plain = new QLineEdit(&win.host);
    plain->setGeometry(0, 160, 300, 30);
    int fired = 0;
    for (QKeySequence k : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_Return)}) {
        auto *a = new QAction(&win.host);
        a->setShortcut(k);
        QObject::connect(a, &QAction::triggered, [&] { ++fired; });
        win.host.addAction(a);
    }
    memo->show();
    field->show();
    plain->show();
    EXPECT_FALSE(text::isComposing(plain));
    for (QWidget *w : {static_cast<QWidget *>(memo), static_cast<QWidget *>(field)}) {
        w->setFocus();
        QApplication::processEvents();
        compose(w, QStringLiteral("ㅎ"));
        EXPECT_TRUE(text::isComposing(w));
        QTest::keyClick(w, Qt::Key_Escape);
        QTest::keyClick(w, Qt::Key_Return);
        EXPECT_EQ(fired, 0) << w->metaObject()->className();
        compose(w, QString(), QStringLiteral("한"));
        // The end of a composition may take effect only after the event loop has run, so the state
        // is checked after this.
        QApplication::processEvents();
        EXPECT_FALSE(text::isComposing(w));
    }
    // Without a composition the window's shortcuts work as ever.
    QTest::keyClick(field, Qt::Key_Escape);
    // Exactly one, because the counter was still 0 after both widgets. This proves that the
    // actions do work and that the zeros above mean something.
    EXPECT_EQ(fired, 1);
}

TEST(RuledFieldTest, KeysRespectComposition)
{
    Window win;
    RuledLook look;
    look.placeholder = QStringLiteral("이름");
    auto *f = new RuledField(look, &win.host);
    int submits = 0, escapes = 0;
    QList<int> arrows;
    f->onSubmit = [&] { ++submits; };
    f->onEscape = [&] { ++escapes; };
    f->show();
    f->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(f->placeholderShown()); // vanishes while editing by default

    compose(f, QStringLiteral("ㅎ"));
    QTest::keyClick(f, Qt::Key_Return);
    QTest::keyClick(f, Qt::Key_Escape);
    // Tab is covered as well: it must not move focus away in the middle of a syllable.
    QTest::keyClick(f, Qt::Key_Tab);
    EXPECT_EQ(submits, 0);
    EXPECT_EQ(escapes, 0);
    EXPECT_TRUE(f->hasFocus());
    // Arrives during the composition and is held back. Once the composition is over it replaces
    // the field's text, the committed syllable included.
    f->setFieldText(QStringLiteral("outside"));
    compose(f, QString(), QStringLiteral("한"));
    QTest::keyClick(f, Qt::Key_Return); // forwarded by the input method in the same turn
    // The composition has just ended, but no events have been processed since, so this Return
    // still counts as part of it. The same key submits after processEvents.
    EXPECT_EQ(submits, 0);
    QApplication::processEvents();
    EXPECT_EQ(f->text(), QStringLiteral("outside")); // the owner's text after the composition

    QTest::keyClick(f, Qt::Key_Return);
    QTest::keyClick(f, Qt::Key_Escape);
    EXPECT_EQ(submits, 1);
    EXPECT_EQ(escapes, 1);
    f->onArrow = [&](int d) { arrows << d; };
    QTest::keyClick(f, Qt::Key_Down);
    QTest::keyClick(f, Qt::Key_Up);
    // Down reports 1 and Up reports -1, in the order pressed.
    EXPECT_EQ(arrows, (QList<int>{1, -1}));

    look.keepPlaceholder = true;
    f->setLook(look);
    // The field still holds "outside", and a placeholder needs an empty field. With
    // keepPlaceholder set it shows even while the field has focus.
    f->setText(QString());
    EXPECT_TRUE(f->placeholderShown());
}

TEST(FormatItemsTest, Tables)
{
    QStringList ids;
    for (const text::FormatItem &i : text::FormatItem::all())
        ids << i.id;
    // The order matters as well as the content: the checks below pick items by index, 2 being
    // "number" and 6 "quote".
    EXPECT_EQ(ids, (QStringList{QStringLiteral("check"), QStringLiteral("bullet"), QStringLiteral("number"),
                                QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3"),
                                QStringLiteral("quote")}));
    EXPECT_EQ(text::FormatItem::groups().size(), 3);
    EXPECT_EQ(text::FormatItem::all()[2].kind(), Memo::Kind::num);
    // A quote has no memo kind, and neither has an unknown id, so callers must be ready for an
    // empty result.
    EXPECT_EQ(text::FormatItem::all()[6].kind(), std::nullopt);
    EXPECT_EQ((text::FormatItem{QStringLiteral("other"), {}, {}, {}}).kind(), std::nullopt);

    // Shift has to match exactly: "x" needs it and "b" must not have it. Keys are compared in
    // lower case form, so a capital "B" finds nothing.
    struct Case {
        const char *key;
        bool shift;
        const char *marker; // null: none
    } cases[] = {{"x", true, "~~"}, {"x", false, nullptr}, {"b", false, "**"}, {"b", true, nullptr},
                 {"B", false, nullptr}, {"i", false, "_"}, {"e", false, "=="}};
    for (const Case &c : cases) {
        const auto m = text::InlineStyle::match(QString::fromLatin1(c.key), c.shift);
        if (c.marker)
            EXPECT_EQ(m ? m->marker : QString(), QString::fromLatin1(c.marker)) << c.key << c.shift;
        else
            EXPECT_FALSE(m.has_value()) << c.key << c.shift;
    }
}

} // namespace

namespace {

TEST_F(NoteEditorTest, CompositionKeepsStylingAndSkipsShortcuts)
{
    load(QStringLiteral("**a** "));
    QInputMethodEvent pre(QStringLiteral("ㅎ"), {});
    QApplication::sendEvent(ed, &pre);
    EXPECT_TRUE(ed->hasMarkedText());
    bool bold = false;
    // Offset 2 is the "a" between the markers. Its bold range must survive while the open syllable
    // is shown at the end of the same line.
    for (const auto &r : ed->document()->firstBlock().layout()->formats())
        if (r.start == 2 && r.format.fontWeight() >= QFont::Bold)
            bold = true;
    EXPECT_TRUE(bold);
    // Return adds no line while the syllable is open, and the plain text does not contain the
    // syllable until it is committed.
    QTest::keyClick(ed, Qt::Key_Return);
    EXPECT_EQ(ed->toPlainText(), QStringLiteral("**a** "));
    compose(ed, QString(), QStringLiteral("한"));
    EXPECT_EQ(ed->toPlainText(), QStringLiteral("**a** 한"));
}

// A focus tick acts when its value changes: 1 moves focus to the second field and puts the caret
// behind the five letters of "hello", but 1 again does nothing. requestFocus works without a tick.
TEST(RuledFieldFocusTest, FocusTickPutsCaretAtEnd)
{
    Window win;
    auto *a = new RuledField({}, &win.host);
    auto *b = new RuledField({}, &win.host);
    b->move(0, 40);
    a->show();
    b->show();
    b->setText(QStringLiteral("hello"));
    a->setFocus();
    b->setFocusTick(1);
    EXPECT_TRUE(waitFor([&] { return b->hasFocus(); }));
    EXPECT_EQ(b->cursorPosition(), 5);
    a->setFocus();
    b->setFocusTick(1); // the same tick does nothing
    // Gives a queued focus request the chance to run, so that the check below would notice one.
    QApplication::processEvents();
    EXPECT_TRUE(a->hasFocus());
    b->requestFocus();
    EXPECT_TRUE(waitFor([&] { return b->hasFocus(); }));
}

// A window remembers its focus widget while inactive, but hasFocus is true only in the active
// window. The request must therefore settle on the field inside its own window without activating
// that window.
TEST(RuledFieldFocusTest, AutofocusInAnInactiveWindowLeavesTheActiveWindowAlone)
{
    Window front;
    QWidget back;
    auto *field = new RuledField({}, &back);
    back.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&back));
    front.host.activateWindow();
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &front.host; }));
    field->requestFocus();
    ASSERT_TRUE(waitFor([&] { return back.focusWidget() == field; }));
    for (int i = 0; i < 7; ++i) // past every retry, each armed by the one before
        ASSERT_TRUE(testwait::pastTimers(60));
    EXPECT_EQ(QApplication::activeWindow(), &front.host);
    EXPECT_FALSE(field->hasFocus());
    // Once the window becomes active, the remembered field receives the keyboard without another
    // request.
    back.activateWindow();
    EXPECT_TRUE(waitFor([&] { return field->hasFocus(); }));
}

} // namespace

namespace {

TEST_F(TitleEditorTest, WrapsInWholeLineBoxes)
{
    // Focus goes first, because an open edit would hold back the text set here.
    ed->clearFocus();
    ed->setText(QStringLiteral("아주 긴 제목이 여러 줄로 감기는지 보는 Long title that wraps over lines"));
    const int one = ed->heightForWidth(2000);
    const int narrow = ed->heightForWidth(120);
    EXPECT_EQ(one, int(ed->lineH()));
    EXPECT_GT(narrow, one);
    // The height must be a whole number of lines at any wrap, so no line is cut off and no partial
    // gap is left.
    EXPECT_EQ(narrow % int(ed->lineH()), 0);
    ed->setText(QString());
    EXPECT_EQ(ed->heightForWidth(300), int(ed->lineH())); // an empty title is one line tall
}

} // namespace
