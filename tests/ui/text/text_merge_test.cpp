// The word merge that brings a change made elsewhere into text being edited.
#include "ui/text/MemoEditor.h"
#include "model/TextMerge.h"
#include "ui/text/TitleEditor.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "ui/support.h"

using namespace varno;

namespace {

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// Exact results: each change lands once and in place; the same words changed by both are a
// clash that keeps mine; what both added at one place stands whole, each as written, mine first
// (the person goes on typing after their own words).
TEST(TextMerge, ExactResults)
{
    const struct {
        const char *base, *mine, *theirs, *merged;
        bool clash;
    } cases[] = {
        {"a", "a", "a\n\nnote", "a\n\nnote", false},                              // only theirs changed
        {"a\n\nnote", "a\n\nnote!", "a\n\nnote", "a\n\nnote!", false},            // only mine changed
        {"one two three", "one 2 three", "one two 3", "one 2 3", false},          // disjoint words
        {"one two", "one two!", "zero one two", "zero one two!", false},          // apart: both apply
        {"one two three", "one two three four", "one three", "one three four", false}, // their deletion
        {"회의 3시", "회의 4시", "회의 5시", "회의 4시", true},                     // the same word: mine
        {"abc", "aXc", "aYc", "aXc", true},                                        // one word both sides
        {"a b c", "a c", "a B c", "a c", true},                                    // deleted here, changed there
        {"a b", "a c", "a c d", "a c", true},                                      // overlapping, not the same
        {"same", "same2", "same2", "same2", false},                                // the same change once
        {"a b c d e", "a B c D e", "a b C d e", "a B C D e", false},               // mine on both sides of theirs
        {"a b c d e", "a b C d e", "a B c D e", "a B C D e", false},               // theirs on both sides of mine
        {"메모", "메모 B1", "메모 A1", "메모 B1 A1", false},                         // both at the end: mine first
        {"메모", "메모 A1", "메모 A1 B1", "메모 A1 B1", false},                      // theirs holds mine: once
        // Both added different words at one place: each addition whole, never merged into a
        // phrase neither wrote, even where both begin alike.
        {"메모", "메모 A1 A2", "메모 A1 B1", "메모 A1 A2 A1 B1", false},
        {"메모", "메모 A1 B1", "메모 A1 A2", "메모 A1 B1 A1 A2", false},
        {"회의", "회의 내일 3시", "회의 내일 5시", "회의 내일 3시 내일 5시", false},
        {"회의 3시", "회의 3시 4층", "회의 3시 본관", "회의 3시 4층 본관", false},
        // Into an empty text: each its own line, nothing glued.
        {"", "회의록", "메모", "회의록\n메모", false},
        {"", "회의 3시", "메모 남김", "회의 3시\n메모 남김", false},
        // A list item or checklist item each added: both whole, each on its own line.
        {"- a\n- b", "- a\n- b\n- c", "- a\n- b\n- d", "- a\n- b\n- c\n- d", false},
        {"- [ ] a", "- [ ] a\n- [ ] c", "- [ ] a\n- [ ] b", "- [ ] a\n- [ ] c\n- [ ] b", false},
        {"- [ ] a\n", "- [ ] a\n- [ ] b", "- [ ] a\n- [ ] c", "- [ ] a\n- [ ] b\n- [ ] c", false},
        {"- [ ] a\nend", "- [ ] a\n- [ ] b\nend", "- [ ] a\n- [ ] c\nend", "- [ ] a\n- [ ] b\n- [ ] c\nend", false},
        {"x", "mine\nx", "theirs\nx", "mine\ntheirs\nx", false},                  // both at the start
        // Both typing at the end: each one's words stay together.
        {" ZZ", " ZZ B1 B2 B3", " ZZ A1 A2 A3", " ZZ B1 B2 B3 A1 A2 A3", false},
        {" ZZ", " ZZ A1 ", " ZZ B1", " ZZ A1  B1", false},                         // the space typed stays
        // Each goes on after their own words: A's next word meets B's, which had come after A's.
        {" ZZ A1 B1", " ZZ A1 A2 B1", " ZZ A1 B1 B2", " ZZ A1 A2 B1 B2", false},
        {" ZZ A1", " ZZ A1 A2", " ZZ A1 B1", " ZZ A1 A2 B1", false},
        {"a\nb", "a X\nb", "a Y\nb Z", "a X Y\nb Z", false},                      // words never cross a line
        {"x\n- [ ] a", "x\n- [ ] a\n- [ ] b", "x\n- [x] a", "x\n- [x] a\n- [ ] b", false}, // lines
        {"x 👍🏽", "x 👍🏽!", "x 👍🏽 y", "x 👍🏽! y", false},                        // never inside a grapheme
        // A syllable still being composed (conjoining jamo) counts as mine, whole.
        {"회의 3시", "회의 3시 \u1112\u1161", "회의 3시 본관", "회의 3시 \u1112\u1161 본관", false},
        {"회의 3시", "회의 3시\u1112\u1161", "회의 5시", "회의 3시\u1112\u1161", true},
        {"회의 \u1112\u1161\u11AB 3시", "회의 \u1112\u1161\u11AB 4시", "회의 \u1112\u1161 3시",
         "회의 \u1112\u1161 4시", false},
    };
    for (const auto &c : cases) {
        const QString base = u(c.base), mine = u(c.mine), theirs = u(c.theirs);
        const text::TextMerge m = text::mergeText(base, mine, theirs);
        EXPECT_EQ(m.text, u(c.merged)) << c.base << " | " << c.mine << " | " << c.theirs;
        EXPECT_EQ(text::applyEdits(mine, m.edits), m.text) << c.base << " | " << c.mine;
        EXPECT_EQ(m.clash, c.clash) << c.base << " | " << c.mine << " | " << c.theirs;
    }
}

// Where the caret ends up after a merge: in the person's own words it keeps its place; at the
// end between words it stays at the end, after whatever arrived there.
TEST(TextMerge, CaretKeepsItsPlaceInThePersonsText)
{
    const struct {
        const char *base, *mine, *theirs;
        int caret; // in mine; -1: the end
        const char *after; // the text before the caret after the merge
    } cases[] = {
        {"메모", "메모 B1", "메모 A1", -1, "메모 B1"},               // after the person's own words
        {"메모 ", "메모 ", "메모 A1", -1, "메모 A1"},                // at the end between words
        {"메모", "메모", "메모\n\nA1", -1, "메모"},                 // a word being typed keeps its place
        {"a b c d e", "a B c D e", "a b C d e", 3, "a B"},         // after mine's first word
        {"a b c d e", "a B c D e", "a b C d e", 7, "a B C D"},     // after mine's second word
        {"one two", "one two!", "zero one two", 8, "zero one two!"},
        // Both typing at the end: the next word follows the person's own, not the teammate's.
        {" ZZ", " ZZ A1", " ZZ B1", -1, " ZZ A1"},
        {" ZZ", " ZZ A1 ", " ZZ B1", -1, " ZZ A1 "},
        {" ZZ A1", " ZZ A1 A2 ", " ZZ A1 B1", -1, " ZZ A1 A2 "},
    };
    QWidget host;
    text::CaretTextView view(&host);
    for (const auto &c : cases) {
        view.setPlainTextQuietly(u(c.mine));
        QTextCursor cur(view.document());
        cur.setPosition(c.caret < 0 ? int(u(c.mine).size()) : c.caret);
        view.setTextCursor(cur);
        const text::TextMerge m = text::mergeText(u(c.base), u(c.mine), u(c.theirs));
        view.mergeQuietly(m.edits);
        EXPECT_EQ(view.toPlainText(), m.text);
        EXPECT_EQ(view.toPlainText().left(view.textCursor().position()), u(c.after)) << c.mine;
        if (c.caret < 0 && u(c.after) == m.text) {
            EXPECT_EQ(view.textCursor().position(), view.toPlainText().size());
        }
    }
}

// A clash in an open editor: the person's text stays on screen and is reported; the outside
// text is handed on whole, once.
TEST(TextMerge, AnOpenEditorKeepsMineAndHandsTheirsOnInAClash)
{
    QWidget host;
    text::MemoEditor memo(QStringLiteral("doc"), QString(), &host);
    auto *title = new text::TitleEditor(20, 1.3, Qt::black, &host);
    title->setMergeWhileEditing(true);
    QStringList reported, memoClash, titleClash;
    memo.onChange = [&](const QString &t) { reported << t; };
    memo.onClash = [&](const QString &t) { memoClash << t; };
    title->onClash = [&](const QString &t) { titleClash << t; };
    memo.setText(u("회의 3시"));
    title->setText(u("회의 3시"));
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    host.activateWindow();

    memo.view()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return memo.view()->hasFocus(); }));
    memo.view()->moveCursor(QTextCursor::End);
    QTest::keyClick(memo.view(), Qt::Key_Backspace);
    QTest::keyClick(memo.view(), Qt::Key_Backspace);
    ASSERT_EQ(reported.value(reported.size() - 1), u("회의 "));
    // A word being composed is the person's: a team-mate's change of the same word waits for it,
    // then meets it.
    QInputMethodEvent pre(u("네"), {});
    QApplication::sendEvent(memo.view(), &pre);
    memo.setText(u("회의 5시"));
    EXPECT_TRUE(memoClash.isEmpty());
    QInputMethodEvent done(QString(), {});
    done.setCommitString(u("네"));
    QApplication::sendEvent(memo.view(), &done);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !memoClash.isEmpty(); }));
    EXPECT_EQ(memo.text(), u("회의 네"));
    EXPECT_EQ(memoClash, QStringList{u("회의 5시")});
    EXPECT_EQ(reported.value(reported.size() - 1), u("회의 네"));
    memo.setText(u("회의 네")); // the store now holds mine: nothing more
    EXPECT_EQ(memoClash.size(), 1);
    EXPECT_EQ(memo.view()->textCursor().position(), memo.text().size());

    title->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return title->hasFocus(); }));
    title->moveCursor(QTextCursor::End);
    QTest::keyClick(title, Qt::Key_Backspace);
    QTest::keyClick(title, Qt::Key_Backspace);
    typeText(title, u("6시"));
    title->setText(u("회의 7시"));
    EXPECT_EQ(title->toPlainText(), u("회의 6시"));
    EXPECT_EQ(titleClash, QStringList{u("회의 7시")});
    title->setText(u("회의 7시"));
    EXPECT_EQ(titleClash.size(), 1);
}

// Two people typing at the end of one memo, each a word at a time, each word arriving at the other
// before the next is typed: each person's caret stays after their own words, so their next word
// follows them and the two never interleave.
TEST(TextMerge, WordsTypedInTurnAtTheEndStayTogether)
{
    QWidget host;
    text::MemoEditor memo(QStringLiteral("doc"), QString(), &host);
    memo.setText(u(" ZZ"));
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    host.activateWindow();
    memo.view()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return memo.view()->hasFocus(); }));
    memo.view()->moveCursor(QTextCursor::End);
    // The teammate's copy takes each of the person's words as it comes; their caret stays after
    // their own words, where they type their next one.
    qsizetype theirCaret = 3;
    for (const char *pair : {" A1| B1", " A2| B2", " A3| B3"}) {
        const QStringList two = u(pair).split(u'|');
        const int at = memo.view()->textCursor().position();
        QTest::keyClicks(memo.view(), two[0]);
        if (theirCaret > at)
            theirCaret += two[0].size();
        QString theirs = memo.text();
        theirs.insert(theirCaret, two[1]);
        theirCaret += two[1].size();
        memo.setText(theirs);
        ASSERT_EQ(memo.text(), theirs);
    }
    EXPECT_EQ(memo.text(), u(" ZZ B1 B2 B3 A1 A2 A3"));

}

} // namespace
