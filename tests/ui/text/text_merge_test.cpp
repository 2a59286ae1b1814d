// The word merge that brings a change made elsewhere into text being edited.
#include "ui/text/MemoEditor.h"
#include "model/TextMerge.h"
#include "ui/text/TitleEditor.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>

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
        // A line break taken out beside a line added: both lines stay whole, never glued.
        {"회의\n", "회의\n메모", "회의", "회의\n메모", false},
        {"회의\n", "회의", "회의\n메모", "회의\n메모", false},
        {"- [ ] a\n", "- [ ] a\n- [ ] b", "- [ ] a", "- [ ] a\n- [ ] b", false},
        {"- [ ] a\n", "- [ ] a", "- [ ] a\n- [ ] b", "- [ ] a\n- [ ] b", false},
        {"회의 \n", "회의", "회의 \n메모", "회의 \n메모", false},               // spaces went too
        {"\n회의", "회의", "메모\n회의", "메모\n회의", false},                  // at the start
        {"b\n", "c\n", "b", "c", false},                                          // apart: both apply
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
        // An edit stays with its item. One side reordered the list, the other changed items in
        // place: each change goes where its item went, never onto a neighbour.
        {"- [ ] 우유\n- [ ] 빵\n- [ ] 계란\n- [ ] 사과", "- [x] 우유\n- [ ] 빵\n- [ ] 계란\n- [ ] 사과",
         "- [ ] 계란\n- [ ] 빵\n- [ ] 사과\n- [ ] 우유", "- [ ] 계란\n- [ ] 빵\n- [ ] 사과\n- [x] 우유", false},
        {"- [ ] 우유\n- [ ] 빵\n- [ ] 계란\n- [ ] 사과", "- [ ] 계란\n- [ ] 빵\n- [ ] 사과\n- [ ] 우유",
         "- [x] 우유\n- [ ] 빵\n- [ ] 계란\n- [ ] 사과", "- [ ] 계란\n- [ ] 빵\n- [ ] 사과\n- [x] 우유", false},
        {"- [ ] 우유\n- [ ] 빵", "- [ ] 우유\n- [x] 빵", "- [ ] 빵\n- [ ] 우유", "- [x] 빵\n- [ ] 우유", false},
        {"- [ ] 우유\n- [ ] 빵", "- [x] 우유\n- [ ] 빵", "- [ ] 빵\n- [ ] 우유", "- [ ] 빵\n- [x] 우유", false},
        {"회의 3시\n메모", "회의 3시 본관\n메모", "메모\n회의 3시", "메모\n회의 3시 본관", false},
        // Moved there and changed or taken out here, beside other changes: a clash, never the
        // item in two places or back after its removal.
        {"우유 2개\n빵\n계란", "우유 3개\n빵\n계란", "빵\n계란\n우유 2개\n사과", "우유 3개\n빵\n계란", true},
        {"a\nb\nc", "a\nc", "b\na\nc", "a\nc", true},
        {"a\nb\nc", "a\nc", "a\nc\nb", "a\nc", true},
        // Line breaks moved beside a line taken out or joined: nothing comes back, nothing twice.
        {"a\n\nb", "a\n\n", "a\nb\n", "a\n\n", true},
        {"x y\np q", "x y p q\n", "p q\n", "x y p q\n", true},
        {"x y\np q", "x y p q", "p q", "p q", false}, // only breaks changed here: theirs whole
        {"A\nB C\nD\nE F\n", "A\nB CD\n\nE F", "A\nB C\n\nD E F\n", "A\nB CD\n\nE F", true},
        // Lines changed on both sides that are no longer one item: a clash, mine whole.
        {"- [ ] 우유\n- [ ] 빵", "- [x] 우유\n- [ ] 빵", "- [ ] 계란\n- [ ] 빵", "- [x] 우유\n- [ ] 빵", true},
        {"a b\nc d", "a b!\nc d", "a\nb c d", "a b!\nc d", true},
        // A side that only moved line breaks gives way to the other's words, whole.
        {"a b\nc d", "a b c d", "a B\nc d!", "a B\nc d!", false},
    };
    for (const auto &c : cases) {
        const QString base = u(c.base), mine = u(c.mine), theirs = u(c.theirs);
        const text::TextMerge m = text::mergeText(base, mine, theirs);
        EXPECT_EQ(m.text, u(c.merged)) << c.base << " | " << c.mine << " | " << c.theirs;
        EXPECT_EQ(text::applyEdits(mine, m.edits), m.text) << c.base << " | " << c.mine;
        EXPECT_EQ(m.clash, c.clash) << c.base << " | " << c.mine << " | " << c.theirs;
    }
}

// A long memo has no size past which the merge gives up: two edits far apart both land.
TEST(TextMerge, FarApartEditsInALongMemoBothLand)
{
    QStringList lines;
    for (int i = 0; i < 5000; ++i)
        lines << QStringLiteral("- [ ] 할 일 %1").arg(i % 7); // lines repeat, as in a real list
    const QString base = lines.join(u'\n');
    // The teammate changed a line near each end, the person one in the middle.
    QStringList mine = lines, theirs = lines, both = lines;
    theirs[10] = both[10] = QStringLiteral("- [x] 할 일 3");
    theirs[4990] = both[4990] = QStringLiteral("- [ ] 바꾼 일");
    mine[2500] = both[2500] = QStringLiteral("- [ ] 할 일 2 오늘");
    const text::TextMerge m = text::mergeText(base, mine.join(u'\n'), theirs.join(u'\n'));
    EXPECT_FALSE(m.clash);
    EXPECT_EQ(m.text, both.join(u'\n'));
    EXPECT_EQ(m.edits.size(), 2);
}

// A long list reversed on one side while the other edits one item: the edit stays on its item,
// wherever the list put it, either way round.
TEST(TextMerge, AReversedListKeepsEachEditOnItsItem)
{
    QStringList lines;
    for (int i = 1; i <= 50; ++i)
        lines << QStringLiteral("항목 %1 확인").arg(i, 2, 10, QLatin1Char('0'));
    QStringList edited = lines;
    edited[1] += QStringLiteral(" EDITED1");
    QStringList reversed = lines, both = edited;
    std::reverse(reversed.begin(), reversed.end());
    std::reverse(both.begin(), both.end());
    const QString base = lines.join(u'\n');
    for (const bool mineEdits : {true, false}) {
        const QString mine = (mineEdits ? edited : reversed).join(u'\n');
        const text::TextMerge m = text::mergeText(base, mine, (mineEdits ? reversed : edited).join(u'\n'));
        EXPECT_FALSE(m.clash);
        EXPECT_EQ(m.text, both.join(u'\n'));
        EXPECT_EQ(text::applyEdits(mine, m.edits), m.text);
    }
}

// Random texts, each word written once (a checklist marker aside), each side adding, taking out,
// rewriting, moving, splitting, joining and reordering lines and words. Words are counted: in a
// clean merge a base word stands once where both sides kept it and nowhere else, and a word one
// side added stands exactly once; a clash keeps the person's text whole. The merge is the same
// every time, and a side that changed nothing yields the other's text.
TEST(TextMerge, RandomTextsKeepEveryWordOnceAsWritten)
{
    const QStringList stems{u("회의"), u("메모"), u("w"), u("👍🏽"), u("3시")};
    const QRegularExpression space(QStringLiteral("\\s+"));
    // The words that say something: every one made here has a number; markers have none.
    const auto counts = [&](const QString &t) {
        QHash<QString, int> out;
        for (const QString &w : t.split(space, Qt::SkipEmptyParts))
            if (w.contains(QRegularExpression(QStringLiteral("\\d"))))
                ++out[w];
        return out;
    };
    int failures = 0, clashes = 0, rounds = 0, made = 0;
    for (const unsigned seed : {1u, 2u, 3u, 17u, 84u, 2024u}) {
        std::mt19937 rng(seed);
        const auto pick = [&](qsizetype n) { return int(rng() % unsigned(n)); };
        const auto word = [&] { return stems.at(pick(stems.size())) + QString::number(++made); };
        const auto line = [&] {
            QStringList w;
            for (int i = 0, n = pick(4); i < n; ++i)
                w << word();
            const QString l = w.join(pick(5) == 0 ? u("  ") : u(" "));
            const int kind = pick(4);
            return kind == 0 ? u("- [ ] ") + l : kind == 1 ? u("- [x] ") + l : l;
        };
        const auto text = [&](int maxLines) {
            QStringList l;
            for (int i = 0, n = 1 + pick(maxLines); i < n; ++i)
                l << line();
            return l.join(u'\n') + (pick(2) ? u("\n") : QString());
        };
        const auto change = [&](const QString &from) {
            QString t = from;
            for (int k = 0, n = 1 + pick(3); k < n; ++k) {
                QStringList l = t.split(u'\n');
                const int at = pick(l.size());
                QStringList w = l.at(at).split(u' ');
                switch (pick(13)) {
                case 0: l.insert(pick(l.size() + 1), line()); break;
                case 1: l.removeAt(at); break;
                case 2: l[at] = line(); break;
                case 3: l[at] += u(" ") + word(); break;
                case 4: // two lines joined
                    if (at + 1 < l.size()) {
                        l[at] += (pick(2) ? u(" ") : QString()) + l.at(at + 1);
                        l.removeAt(at + 1);
                    }
                    break;
                case 5: l.insert(at, QString()); break;
                case 6:
                    if (l.size() > 1 && l.last().isEmpty())
                        l.removeLast();
                    else
                        l << QString();
                    break;
                case 7: // a word taken out
                    w.removeAt(pick(w.size()));
                    l[at] = w.join(u' ');
                    break;
                case 8: { // a line moved
                    const QString moved = l.takeAt(at);
                    l.insert(pick(l.size() + 1), moved);
                    break;
                }
                case 9: // a line split in two
                    if (w.size() > 1) {
                        const int cut = 1 + pick(w.size() - 1);
                        l[at] = w.mid(0, cut).join(u' ');
                        l.insert(at + 1, w.mid(cut).join(u' '));
                    }
                    break;
                case 10: // the lines reordered: sorted, reversed or two swapped
                    switch (pick(3)) {
                    case 0: std::sort(l.begin(), l.end()); break;
                    case 1: std::reverse(l.begin(), l.end()); break;
                    default: l.swapItemsAt(at, pick(l.size()));
                    }
                    break;
                case 11: // an item ticked or unticked
                    if (l.at(at).startsWith(u("- [ ]")))
                        l[at].replace(3, 1, u'x');
                    else if (l.at(at).startsWith(u("- [x]")))
                        l[at].replace(3, 1, u' ');
                    break;
                default: // a word rewritten
                    w[pick(w.size())] = word();
                    l[at] = w.join(u' ');
                }
                t = l.join(u'\n');
            }
            return t;
        };
        for (int round = 0; round < 3000; ++round, ++rounds) {
            const QString base = text(round % 10 == 0 ? 40 : 4);
            const QString mine = change(base), theirs = change(base);
            const text::TextMerge m = text::mergeText(base, mine, theirs);
            bool ok = text::applyEdits(mine, m.edits) == m.text;
            if (m.clash) {
                ++clashes;
                ok = ok && m.text == mine;
            } else if (mine == theirs) {
                ok = ok && m.text == mine;
            } else {
                const QHash<QString, int> b = counts(base), mi = counts(mine), th = counts(theirs), got = counts(m.text);
                QSet<QString> all;
                for (const auto *h : {&b, &mi, &th, &got})
                    for (auto it = h->cbegin(); it != h->cend(); ++it)
                        all.insert(it.key());
                for (const QString &w : all) {
                    const int want = b.value(w) > 0 ? (mi.value(w) > 0 && th.value(w) > 0 ? 1 : 0) : mi.value(w) + th.value(w);
                    ok = ok && got.value(w) == want;
                }
            }
            const text::TextMerge again = text::mergeText(base, mine, theirs);
            ok = ok && again.text == m.text && again.clash == m.clash && text::mergeText(base, base, theirs).text == theirs
                 && text::mergeText(base, mine, base).text == mine;
            if (!ok && ++failures <= 5)
                ADD_FAILURE() << "seed " << seed << " round " << round << ": " << base.toStdString() << " | "
                              << mine.toStdString() << " | " << theirs.toStdString() << " → " << m.text.toStdString();
        }
    }
    EXPECT_EQ(failures, 0);
    // Clashes are an outcome, not the rule: most random pairs of changes merge.
    EXPECT_LT(clashes, rounds / 2);
}

// Where the caret ends up after a merge: in the person's own words it keeps its place; text that
// comes to stand right at a caret after a space goes after it, apart from it, so the next key
// neither glues to its front nor follows it.
TEST(TextMerge, CaretKeepsItsPlaceInThePersonsText)
{
    const struct {
        const char *base, *mine, *theirs;
        int caret; // in mine; -1: the end
        const char *before, *after; // the text on either side of the caret after the merge
    } cases[] = {
        {"메모", "메모 B1", "메모 A1", -1, "메모 B1", " A1"},                // after the person's own words
        {"메모 ", "메모 ", "메모 A1", -1, "메모 ", " A1"},                   // at the end between words
        {"메모", "메모", "메모\n\nA1", -1, "메모", "\n\nA1"},                // a word being typed keeps its place
        {"a b c d e", "a B c D e", "a b C d e", 3, "a B", " C D e"},          // after mine's first word
        {"a b c d e", "a B c D e", "a b C d e", 7, "a B C D", " e"},          // after mine's second word
        {"one two", "one two!", "zero one two", 8, "zero one two!", ""},
        // Both typing at the end: the next word follows the person's own, not the teammate's.
        {" ZZ", " ZZ A1", " ZZ B1", -1, " ZZ A1", " B1"},
        {" ZZ", " ZZ A1 ", " ZZ B1", -1, " ZZ A1 ", " B1"},
        {" ZZ A1", " ZZ A1 A2 ", " ZZ A1 B1", -1, " ZZ A1 A2 ", " B1"},
        {" ZZ B1 ", " ZZ B1 ", " ZZ B1 A1", -1, " ZZ B1 ", " A1"},           // their word after my space
        {" ZZ ", " ZZ B1 ", " ZZ A1 ", -1, " ZZ B1 ", " A1 "},
        {"x ", "x ", "x  A1", -1, "x ", " A1"},                              // brings its own space
        {"a c", "a c", "a b c", 2, "a ", " b c"},                            // mid-text, after a space
        {"x\n", "x\n", "x\ny", -1, "x\n", "\ny"},                          // a line of its own
        {"x\nfoo", "x\nfoo", "x\ny foo", 2, "x\n", " y foo"},
        // The person took out the trailing break; the teammate's line comes after it, whole.
        {"회의\n", "회의", "회의\n메모", -1, "회의", "\n메모"},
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
        const QString now = view.toPlainText();
        const int at = view.textCursor().position();
        EXPECT_EQ(now.left(at), u(c.before)) << c.base << " | " << c.mine << " | " << c.theirs;
        EXPECT_EQ(now.mid(at), u(c.after)) << c.base << " | " << c.mine << " | " << c.theirs;
        // Nothing lost: the merge's words, at most a separator more.
        EXPECT_EQ(now.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts),
                  m.text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts));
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

// Words arriving in the middle of what the person is typing: the words typed after that place
// are still the person's, so a change from elsewhere that rewrites them is a clash, not a merge.
TEST(TextMerge, WordsArrivingInsideThePersonsStretchKeepItWhole)
{
    QWidget host;
    text::MemoEditor memo(QStringLiteral("doc"), QString(), &host);
    QStringList clashes;
    memo.onClash = [&](const QString &t) { clashes << t; };
    memo.setText(u(" ZZ"));
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    memo.view()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return memo.view()->firstResponder(); }));
    memo.view()->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo.view(), u(" B1 B2"));
    QTextCursor c = memo.view()->textCursor();
    c.setPosition(7); // after " B1 "
    memo.view()->setTextCursor(c);
    memo.setText(u(" ZZ B1 A1 B2"));
    EXPECT_EQ(memo.text(), u(" ZZ B1  A1 B2"));
    EXPECT_EQ(memo.view()->textCursor().position(), 7);
    memo.setText(u(" ZZ B1  A1 X"));
    EXPECT_EQ(memo.text(), u(" ZZ B1  A1 B2"));
    EXPECT_EQ(clashes, QStringList{u(" ZZ B1  A1 X")});
}

// Two people typing at the end of one team memo, each in an open editor that merges the other's
// text in as it comes (its own words first), through a server that keeps whichever push comes
// last. Whether each word reaches the other before the next is typed or both type at once, both
// end on the same text, each person's words stay together and in order, and nothing is glued.
TEST(TextMerge, WordsTypedInTurnAtTheEndStayTogether)
{
    const struct {
        const char *start;
        const char *person[3], *teammate[3];
        bool personFirst, together; // together: both type their word before either push arrives
    } cases[] = {
        {" ZZ ", {"B1 ", "B2 ", "B3 "}, {"A1 ", "A2 ", "A3 "}, true, false},
        {" ZZ ", {"B1 ", "B2 ", "B3 "}, {"A1 ", "A2 ", "A3 "}, false, false},
        {" ZZ ", {"B1 ", "B2 ", "B3 "}, {"A1 ", "A2 ", "A3 "}, true, true},
        {" ZZ", {" B1 ", "B2 ", "B3 "}, {" A1", " A2", " A3"}, true, false},
        {" ZZ", {" B1 ", "B2 ", "B3 "}, {" A1", " A2", " A3"}, true, true},
        {" ZZ", {" B1", " B2", " B3"}, {" A1", " A2", " A3"}, false, true},
    };
    for (const auto &c : cases) {
        // Each side's store takes the editor's text at once; its sync merges what the server
        // holds into it (its own text first) and pushes the result while it differs.
        struct Side {
            QWidget host;
            text::MemoEditor memo{QStringLiteral("doc"), QString(), &host};
            QString store, synced; // the local text, and the server's text it last merged
            bool dirty = false;
        } p, a;
        QString server = u(c.start);
        for (Side *s : {&p, &a}) {
            s->store = s->synced = server;
            s->memo.setText(server);
            s->memo.onChange = [s](const QString &t) {
                s->store = t;
                s->dirty = true;
            };
            s->memo.onClash = [](const QString &t) { ADD_FAILURE() << "clash " << t.toStdString(); };
            s->host.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&s->host));
            s->memo.view()->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([s] { return s->memo.view()->firstResponder(); }));
            s->memo.view()->moveCursor(QTextCursor::End);
        }
        // Pushes arrive one at a time: the server takes the text, the other side merges it in.
        const auto exchange = [&](Side *first) {
            int pushes = 0;
            for (Side *s = first; (p.dirty || a.dirty) && pushes < 20; s = s == &p ? &a : &p) {
                if (!s->dirty)
                    continue;
                server = s->synced = s->store;
                s->dirty = false;
                ++pushes;
                Side &o = s == &p ? a : p;
                const QString merged = text::mergeText(o.synced, o.store, server).text;
                o.synced = server;
                o.store = merged;
                o.dirty = merged != server;
                o.memo.setText(merged);
            }
        };
        for (int i = 0; i < 3; ++i) {
            Side *first = c.personFirst ? &p : &a;
            Side *second = first == &p ? &a : &p;
            QTest::keyClicks(first->memo.view(), u(first == &p ? c.person[i] : c.teammate[i]));
            if (!c.together)
                exchange(first);
            QTest::keyClicks(second->memo.view(), u(second == &p ? c.person[i] : c.teammate[i]));
            exchange(first);
        }
        const std::string at = std::string(c.start) + " | " + c.person[0] + c.teammate[0]
                               + (c.personFirst ? " person first" : " teammate first") + (c.together ? " together" : "");
        EXPECT_FALSE(p.dirty || a.dirty) << at; // the two settled
        for (const Side *s : {&p, &a}) {
            EXPECT_EQ(s->memo.text(), server) << at;
            EXPECT_EQ(s->store, server) << at;
        }
        const QStringList words = server.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        const QStringList mine{u("B1"), u("B2"), u("B3")}, theirs{u("A1"), u("A2"), u("A3")};
        EXPECT_TRUE(words == QStringList{u("ZZ")} + mine + theirs || words == QStringList{u("ZZ")} + theirs + mine)
            << at << " → " << server.toStdString();
    }
}

} // namespace
