// The memo's editing rules on a bare document with its styler: no view, no window.
#include "ui/text/MemoEditing.h"
#include "ui/text/MemoStyle.h"

#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace varno;

namespace {

namespace E = text::MemoEditing;

// A document styled as the view styles it, the caret at `caret` (end when negative).
struct Doc {
    QTextDocument doc;
    text::MemoStyler styler{&doc};
    explicit Doc(const QString &t)
    {
        doc.setPlainText(t);
        styler.rehighlight(); // as the view restyles after replacing its text
    }
    QTextCursor at(int pos) const
    {
        QTextCursor c(const_cast<QTextDocument *>(&doc));
        c.setPosition(pos < 0 ? doc.characterCount() - 1 : pos);
        return c;
    }
    QString text() const { return doc.toPlainText(); }
};

TEST(MemoEditingTest, ReturnContinuesAListOrEndsItOnAnEmptyItem)
{
    struct Case { const char *before; const char *after; int caret; };
    const Case cases[] = {
        {"- [ ] a", "- [ ] a\n- [ ] ", 14},
        {"- [x] done", "- [x] done\n- [ ] ", 17},
        {"- b", "- b\n- ", 6},
        {"3. c", "3. c\n1. ", 8}, // renumbering puts it right afterwards
        {"plain", "plain\n", 6},
        {"- [ ] ", "", 0},
        {"a\n- ", "a\n", 2},
    };
    for (const Case &c : cases) {
        Doc d(QString::fromUtf8(c.before));
        const QTextCursor after = E::newline(d.at(-1));
        EXPECT_EQ(d.text(), QString::fromUtf8(c.after)) << c.before;
        EXPECT_EQ(after.position(), c.caret) << c.before;
    }
}

TEST(MemoEditingTest, RenumberingCountsEachRunAndCarriesTheSelection)
{
    Doc d(QStringLiteral("1. a\n1. b\n5. c\nx\n7. d"));
    QTextCursor sel = d.at(13); // in "c"
    sel.setPosition(16, QTextCursor::KeepAnchor);
    const std::optional<QTextCursor> moved = E::renumber(&d.doc, sel);
    ASSERT_TRUE(moved);
    EXPECT_EQ(d.text(), QStringLiteral("1. a\n2. b\n3. c\nx\n1. d"));
    EXPECT_EQ(moved->anchor(), 13);
    EXPECT_EQ(moved->position(), 16);
    // Right already: no edit, no undo step.
    const int steps = d.doc.availableUndoSteps();
    EXPECT_FALSE(E::renumber(&d.doc, d.at(0)));
    EXPECT_EQ(d.doc.availableUndoSteps(), steps);
}

TEST(MemoEditingTest, ShortcutsBackspaceTogglesAndTicks)
{
    for (const char *typed : {"[] x", "[ ] x", "- [] x"}) {
        Doc d(QString::fromUtf8(typed));
        EXPECT_TRUE(E::convertShortcut(d.at(-1))) << typed;
        EXPECT_EQ(d.text(), QStringLiteral("- [ ] x")) << typed;
    }
    Doc none(QStringLiteral("x [] "));
    EXPECT_FALSE(E::convertShortcut(none.at(-1)));

    Doc b(QStringLiteral("## title"));
    EXPECT_FALSE(E::deleteMarkerBackward(b.at(4))); // inside the text
    const std::optional<QTextCursor> gone = E::deleteMarkerBackward(b.at(3));
    ASSERT_TRUE(gone);
    EXPECT_EQ(b.text(), QStringLiteral("title"));
    EXPECT_EQ(gone->position(), 0);

    Doc k(QStringLiteral("item"));
    QTextCursor c = E::toggleKind(k.at(2), Memo::Kind::check);
    EXPECT_EQ(k.text(), QStringLiteral("- [ ] item"));
    EXPECT_EQ(c.position(), 8);
    c = E::toggleKind(c, Memo::Kind::check); // the same kind again: plain
    EXPECT_EQ(k.text(), QStringLiteral("item"));
    EXPECT_EQ(c.position(), 2);

    Doc t(QStringLiteral("- [ ] a\n- [x] b"));
    E::toggleTick(&t.doc, t.doc.findBlockByNumber(0));
    E::toggleTick(&t.doc, t.doc.findBlockByNumber(1));
    EXPECT_EQ(t.text(), QStringLiteral("- [x] a\n- [ ] b"));
}

TEST(MemoEditingTest, TheCaretStaysOutOfMarkers)
{
    Doc d(QStringLiteral("x\n- [ ] a"));
    // Into the marker from elsewhere: to the text. Leftwards from the text's start: the line before.
    EXPECT_EQ(E::clamp(d.at(4), 0, 0).position(), 8);
    EXPECT_EQ(E::clamp(d.at(7), 8, 8).position(), 1);
    // A selection starting in the marker starts at the text.
    QTextCursor sel = d.at(3);
    sel.setPosition(9, QTextCursor::KeepAnchor);
    const QTextCursor s = E::clamp(sel, 0, 0);
    EXPECT_EQ(s.anchor(), 8);
    EXPECT_EQ(s.position(), 9);
    // Outside markers nothing moves.
    EXPECT_EQ(E::clamp(d.at(1), 0, 0).position(), 1);
    // Whole lines from their start keep their markers: Select All over one heading, a drag from
    // a list line's start into the next line.
    Doc h(QStringLiteral("# 제목"));
    QTextCursor all(&h.doc);
    all.select(QTextCursor::Document);
    EXPECT_EQ(E::clamp(all, 0, 0).selectionStart(), 0);
    Doc two(QStringLiteral("- [ ] a\nb"));
    QTextCursor drag = two.at(0);
    drag.setPosition(9, QTextCursor::KeepAnchor);
    EXPECT_EQ(E::clamp(drag, 0, 0).selectionStart(), 0);
}

TEST(MemoEditingTest, TheBadgeCountsItemsWithText)
{
    Doc d(QStringLiteral("intro\n- [x] a\n- [ ]  \n- [ ] b"));
    const E::Badge b = E::badge(&d.doc);
    EXPECT_EQ(b.block, 1);
    EXPECT_EQ(b.progress.total, 2);
    EXPECT_EQ(b.progress.done, 1);
    Doc empty(QStringLiteral("- [ ] "));
    EXPECT_EQ(E::badge(&empty.doc).block, -1);
}

} // namespace
