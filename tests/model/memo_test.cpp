/*
 * Checks how memo text is read line by line: which marker a line starts with, how text splits into
 * blocks, how finished check items are counted, and how the lead and preview lines are made. The
 * older box and bullet characters are converted to the same markers by fromLegacy. Markers decide
 * the outcome in the other functions too, so a change to what counts as one shows up in several of
 * these tables.
 */
#include "model/Memo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Memo::Kind;

TEST(MemoMarker, Table)
{
    const struct
    {
        QString line;
        Kind kind;
        bool checked;
        // UTF-16 units taken up by the marker, including the space after it if there is one: 6 for
        // "- [ ] buy milk" but 5 for "- [x]done", as a check box does not need that space.
        qsizetype length;
    } cases[] = {
        {u""_s, Kind::text, false, 0},
        {u"- [ ] buy milk"_s, Kind::check, false, 6},
        {u"- [x]done"_s, Kind::check, true, 5},
        {u"- [X] big"_s, Kind::check, true, 6},
        {u"- [ ]"_s, Kind::check, false, 5},
        {u"- [y] no"_s, Kind::bullet, false, 2},
        {u"- []"_s, Kind::bullet, false, 2},
        {u"- [ "_s, Kind::bullet, false, 2},
        {u"* item"_s, Kind::bullet, false, 2},
        {u"- "_s, Kind::bullet, false, 2},
        {u"-"_s, Kind::text, false, 0},
        {u"12. step"_s, Kind::num, false, 4},
        {u"1. "_s, Kind::num, false, 3},
        {u"123. x"_s, Kind::num, false, 5},
        {u"1234. x"_s, Kind::text, false, 0},
        {u"1.x"_s, Kind::text, false, 0},
        {u"1 . x"_s, Kind::text, false, 0},
        {u"1."_s, Kind::text, false, 0},
        {u"1٢. x"_s, Kind::num, false, 4}, // \d is any decimal digit after the first
        {u"٢. x"_s, Kind::text, false, 0},  // but the first must be ASCII
        {u"# H"_s, Kind::h1, false, 2},
        {u"## Plan"_s, Kind::h2, false, 3},
        {u"### Sub"_s, Kind::h3, false, 4},
        {u"#### Four"_s, Kind::text, false, 0},
        {u"#"_s, Kind::text, false, 0},
        {u"##x"_s, Kind::text, false, 0},
        {u"  - item"_s, Kind::text, false, 0},
    };
    // A broken check box such as "- [y] no" falls back to a bullet of length 2, leaving "[y] no"
    // as its text. Numbers take one to three digits and headings one to three hashes, both with a
    // space required. Any indent makes the line plain text.
    for (const auto &c : cases) {
        const Memo::Marker m = Memo::marker(c.line);
        EXPECT_EQ(m, (Memo::Marker{c.kind, c.checked, c.length})) << c.line.toStdString();
    }
}

TEST(MemoParse, LinesAndBlocks)
{
    // Empty text is still one empty block, and a trailing line feed adds one at the end, so there
    // is always one block more than there are line feeds.
    EXPECT_EQ(Memo::parse(u""), (QList<Memo::Block>{{Kind::text, false, u""_s}}));
    EXPECT_EQ(Memo::parse(u"- [ ] buy milk\n## Plan\n"),
              (QList<Memo::Block>{{Kind::check, false, u"buy milk"_s}, {Kind::h2, false, u"Plan"_s},
                                  {Kind::text, false, u""_s}}));
    EXPECT_EQ(Memo::parse(u"a\r\nb").size(), 2); // only \n splits; \r stays in the text
    EXPECT_EQ(Memo::parse(u"a\r\nb").at(0).text, u"a\r"_s);
}

TEST(MemoProgress, CountsItemsWithText)
{
    // The third box has no text and is left out, giving 1 done of 2. With nothing to count the
    // result is no value instead of 0 of 0.
    EXPECT_EQ(Memo::progress(u"- [x] a\n- [ ] b\n- [ ] "), (Memo::Progress{1, 2}));
    EXPECT_EQ(Memo::progress(u"- [ ]    "), std::nullopt);
    EXPECT_EQ(Memo::progress(u"plain\n- a"), std::nullopt);
    EXPECT_EQ(Memo::progress(u"- [X] a\n- [x]b"), (Memo::Progress{2, 2}));
}

TEST(MemoLegacy, Table)
{
    // Leading spaces go only when an old mark follows them; the indent of a plain line is kept.
    EXPECT_EQ(Memo::fromLegacy(u"☐ a\n  ☑ b\n• c\nplain"_s), u"- [ ] a\n- [x] b\n- c\nplain"_s);
    EXPECT_EQ(Memo::fromLegacy(u"no marks\n  here"_s), u"no marks\n  here"_s);
    // A mark at the end of a line needs no space after it, and the new marker brings its own.
    EXPECT_EQ(Memo::fromLegacy(u"☐"_s), u"- [ ] "_s);
    EXPECT_EQ(Memo::fromLegacy(u"☐a\n  plain"_s), u"☐a\n  plain"_s);     // no space: unchanged
    EXPECT_EQ(Memo::fromLegacy(u"\t☐ a"_s), u"\t☐ a"_s);                 // a tab is not skipped
    EXPECT_EQ(Memo::fromLegacy(u"x • y\n  •"_s), u"x • y\n- "_s);
}

TEST(MemoLead, Table)
{
    // Blank lines are skipped, and a numbered lead starts at 1 whatever number was typed.
    EXPECT_EQ(Memo::lead(u"\n\n3. third"), u"1. third"_s);
    EXPECT_EQ(Memo::lead(u"# Title\nbody"), u"Title"_s);
    EXPECT_EQ(Memo::lead(u""), u""_s);
    // The first box is empty and is passed over, so the lead comes from the second line, with its
    // text trimmed.
    EXPECT_EQ(Memo::lead(u"- [ ]  \n- [x]  done "), u"☑ done"_s);
    EXPECT_EQ(Memo::lead(u"- [ ] todo"), u"☐ todo"_s);
    EXPECT_EQ(Memo::lead(u"*  b"), u"· b"_s);
}

TEST(MemoPreview, Table)
{
    const QString memo = u"# Head\n- [x] done\n- a\n\n2. b\nc"_s;
    // The heading on the first line and the blank line are left out, and a limit of 2 cuts off the
    // rest.
    EXPECT_EQ(Memo::preview(memo, 2), (QStringList{u"☑ done"_s, u"· a"_s}));
    // Zero or a negative limit means no limit. A numbered line loses its number here, unlike in
    // the lead.
    EXPECT_EQ(Memo::preview(memo, 0), (QStringList{u"☑ done"_s, u"· a"_s, u"b"_s, u"c"_s}));
    EXPECT_EQ(Memo::preview(memo, -1).size(), 4);
    EXPECT_EQ(Memo::preview(u"", 3), QStringList());
}
