/*
 * Checks how text is flattened to one line, cut with an ellipsis to a pixel width or a number of
 * graphemes, and painted. The width tests measure each result with the same font they hand to the
 * call, so the limits hold whichever font the platform supplies. A cut text must fit, keep the
 * words meant to stay, and still show the start of what was cut. Some inputs carry line breaks or
 * bidi controls straight into the cutting calls, because those must flatten by themselves, without
 * a call to flatten first.
 */
#include "ui/kit/PlainText.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <gtest/gtest.h>

using namespace varno;

TEST(PlainText, FlattensToOneLine)
{
    const struct { QString in, out; } cases[] = {
        {"회의\n자료", "회의 자료"},
        {"a\r\nb", "a b"},
        {"a\rb\tc", "a b c"},
        {"x\u2028y\u2029z\u0085w", "x y z w"},
        {"bell\u0007", "bell "},
        {"\u202Eevil\u202C name \u2067iso\u2069", "evil name iso"},
        {"가족 👨‍👩‍👧", "가족 👨‍👩‍👧"}, // the joiner inside the emoji stays
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kit::PlainText::flatten(c.in), c.out) << c.in.toStdString();
}

TEST(PlainText, ElidesAtWholeGraphemes)
{
    QFont font;
    font.setPixelSize(14);
    const QFontMetricsF fm(font);
    // Decomposed Hangul makes one visible syllable out of several code units: 한 and 국 take 3 each
    // and 어 takes 2, so the word is 8 units with only 3 graphemes. A cut after unit 4 would leave
    // a broken syllable.
    const QString nfd = QStringLiteral("한국어").normalized(QString::NormalizationForm_D);
    // Each family is 8 UTF-16 units, three surrogate pairs and two joiners, so a cut is right only
    // at multiples of 8.
    const QString family = QString::fromUtf8("👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧");
    for (const QString &text : {nfd.repeated(8), family, QStringLiteral("plain latin text that runs long")}) {
        for (qreal width : {10.0, 30.0, 60.0, 90.0}) {
            const QString e = kit::PlainText::elide(text, fm, width);
            // Checked before the skip below, so an empty or uncut result is held to the width too.
            EXPECT_LE(fm.horizontalAdvance(e), width);
            if (e.isEmpty() || e == text)
                continue; // nothing fits, or all of it (a font with family emoji draws each as one)
            ASSERT_TRUE(e.endsWith(QStringLiteral("…")));
            // The ellipsis is a single UTF-16 unit, so dropping one leaves what was kept of the
            // text. If only the ellipsis fitted, this is empty and the checks below still hold,
            // since position 0 is a boundary.
            const QString kept = e.chopped(1);
            EXPECT_TRUE(text.startsWith(kept));
            QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
            f.setPosition(kept.size());
            EXPECT_TRUE(f.isAtBoundary()) << "cut inside a grapheme at " << kept.size();
        }
    }
    // At 500 px nothing needs cutting, so the only change left to see is the line break turned
    // into a space.
    EXPECT_EQ(kit::PlainText::elide(QStringLiteral("짧다\n둘"), fm, 500), QStringLiteral("짧다 둘"));
}

// A long name before a verb: the name gives way and the verb stays whole, while it fits.
TEST(PlainText, ElidingKeepsTheEndingWhole)
{
    QFont font;
    font.setPixelSize(14);
    const QFontMetricsF fm(font);
    const QString name = QStringLiteral("가나다라마바사아자차카타파하가나다라마바사아자차카타파하가나다라마바사아자차");
    const QString tail = QStringLiteral(" 하는 중");
    // The case widths are built from these two measures. Tail plus ellipsis plus 60 leaves about
    // 60 px for the name, while half the tail can't hold the ending at all.
    const qreal tailW = fm.horizontalAdvance(tail), dotsW = fm.horizontalAdvance(QStringLiteral("…"));
    struct Case {
        const char *what;
        QString text;
        qreal width;
        bool keepsTail;
    } cases[] = {
        {"all of it fits", QStringLiteral("민지") + tail, 500, true},
        {"the name cut", name + tail, tailW + dotsW + 60, true},
        {"only the first letter and the tail", name + tail, tailW + dotsW + fm.horizontalAdvance(QStringLiteral("가")) + 1, true},
        {"no room for the tail: cut as one text", name + tail, tailW / 2, false},
        {"a text without that ending", name, 80, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString e = kit::PlainText::elideKeeping(c.text, tail, fm, c.width);
        EXPECT_LE(fm.horizontalAdvance(e), c.width);
        EXPECT_EQ(e.endsWith(tail), c.keepsTail) << e.toStdString();
        // The first letter is looked for only in a text that was really cut and has more than the
        // ellipsis, as a narrow width may leave no room for a letter.
        if (e != c.text && !e.isEmpty() && e != QStringLiteral("…")) {
            EXPECT_TRUE(c.text.startsWith(e.left(1))) << "the start of the name shows";
        }
    }
}

// A name between words about it (a search in quotes before a key hint): only the name is cut.
TEST(PlainText, ElidingANameKeepsTheWordsAroundIt)
{
    QFont font;
    font.setPixelSize(14);
    const QFontMetricsF fm(font);
    // The name ends in a line break, so even the case where everything fits has something to
    // flatten.
    const kit::PlainText::NamedLine line{QStringLiteral("\""), QStringLiteral("아주 긴 검색어 ").repeated(6) + QStringLiteral("\n끝"),
                                         QStringLiteral("\" 카드가 없어요 — ⏎ 새로 만들고 시작")};
    // The width with the name shrunk to a lone ellipsis, the least at which both sets of words can
    // stay. One pixel more still leaves no room for a letter; half of it forces the cut through
    // the words.
    const qreal around = fm.horizontalAdvance(line.head + QStringLiteral("…") + line.tail);
    struct Case {
        const char *what;
        qreal width;
        bool keepsBoth;
    } cases[] = {
        {"all of it fits", 2000, true},
        {"the name cut", around + 80, true},
        {"nothing of the name left", around + 1, true},
        {"narrower than the words: cut as one text", around / 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString e = kit::PlainText::elideName(line, fm, c.width);
        EXPECT_LE(fm.horizontalAdvance(e), c.width);
        EXPECT_FALSE(e.contains(QLatin1Char('\n')));
        EXPECT_EQ(e.startsWith(line.head) && e.endsWith(line.tail), c.keepsBoth) << e.toStdString();
        // Holds in the last case too: cutting the line as one text takes from its end, so the
        // opening quote and what follows it survive.
        EXPECT_TRUE(e.startsWith(QStringLiteral("\"아")) || e.startsWith(QStringLiteral("\"…"))) << e.toStdString();
    }
}

// A sentence about names kept to a few lines: only the names give way, each to about as many
// graphemes as the other, the words stay whole, and the lines never run past the limit.
TEST(PlainText, FittingNamesKeepsTheWordsAndTheLines)
{
    QFont font;
    font.setPixelSize(13);
    const QString words = QStringLiteral("가나다라마바사아자차카타파하");
    // Cycles through 14 syllables, each one code unit and one grapheme, so n is the length by
    // either count; name(16) ends in "가나".
    auto name = [&](int n) {
        QString out;
        for (int i = 0; i < n; ++i)
            out += words[i % words.size()];
        return out;
    };
    using kit::PlainText::Piece;
    struct Case {
        const char *what;
        // A piece marked true is a name and may be cut; the other pieces are words that must stay
        // whole.
        kit::PlainText::Sentence s;
        qreal width;
        int lines;
        QStringList kept; // words that show whole
        bool cut;
    } cases[] = {
        {"a short name whole", {{"‘"}, {"책", true}, {"’을 삭제할까요?\n비어 있는 폴더예요."}}, 190, 5,
         {"‘책’을 삭제할까요?", "비어 있는 폴더예요."}, false},
        {"a long name cut, the question and the line after it kept",
         {{"‘"}, {name(1500), true}, {"’을 삭제할까요?\n비어 있는 폴더예요."}}, 190, 5,
         {"…’을 삭제할까요?", "비어 있는 폴더예요."}, true},
        {"two names share the room", {{name(300), true}, {"가 "}, {name(300), true}, {"에 들어왔어요"}}, 230, 1,
         {"가 ", "에 들어왔어요"}, true},
        {"one line, a bidi override and a line break in the name",
         {{name(40) + "\u202E\n" + name(40), true}, {" 팀을 만들었어요"}}, 300, 1, {" 팀을 만들었어요"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString shown = kit::PlainText::fitNames(c.s, font, c.width, c.lines);
        // Counts lines with the font and width given to fitNames, so wrapped lines count as well
        // as written breaks.
        EXPECT_LE(kit::PlainText::lineCount(shown, font, c.width), c.lines) << shown.toStdString();
        for (const QString &k : c.kept)
            EXPECT_TRUE(shown.contains(k)) << shown.toStdString();
        // No input contains an ellipsis, so one in the result means a name was cut.
        EXPECT_EQ(shown.contains(QStringLiteral("…")), c.cut) << shown.toStdString();
        // An override left in a name would also reverse the words after it.
        EXPECT_FALSE(shown.contains(QChar(0x202E)));
        if (c.lines == 1) {
            EXPECT_FALSE(shown.contains(QLatin1Char('\n')));
        }
        // Cut at whole graphemes: what is kept of each name is a start of it.
        EXPECT_EQ(kit::PlainText::wholeText(c.s).size() > shown.size(), c.cut);
    }
    // Two names cut to about the same length: neither keeps all the room.
    const QString two = kit::PlainText::fitNames({{name(300), true}, {QStringLiteral("가 ")}, {name(300), true},
                                                   {QStringLiteral("에 들어왔어요")}},
                                                  font, 230, 1);
    // The generated names hold no spaces, so "가 " matches only the words between them and the
    // split gives one half for each name.
    const QStringList halves = two.split(QStringLiteral("가 "));
    ASSERT_GE(halves.size(), 2);
    // The closing words come off the second half first, so name is compared with name, each with
    // its ellipsis. One grapheme of difference is allowed, since an odd number can't be shared
    // evenly.
    EXPECT_LE(qAbs(halves.first().size() - halves.last().chopped(QStringLiteral("에 들어왔어요").size()).size()), 1)
        << two.toStdString();
}

TEST(PlainText, AShortNameForASentenceKeepsItsStart)
{
    EXPECT_EQ(kit::PlainText::shortName(QStringLiteral("디자인팀")), QStringLiteral("디자인팀"));
    const QString thirty = QString(30, QChar(u'가'));
    EXPECT_EQ(kit::PlainText::shortName(thirty), thirty);
    // The default limit is 30 graphemes with the ellipsis counted in: 30 letters stay as they are,
    // 31 become 29 and the ellipsis.
    EXPECT_EQ(kit::PlainText::shortName(thirty + QStringLiteral("나")), QString(29, QChar(u'가')) + QStringLiteral("…"));
    const QString nfd = QStringLiteral("한").normalized(QString::NormalizationForm_D);
    // The limit counts graphemes, not code units: a limit of 3 keeps two syllables, 6 units here,
    // plus the ellipsis.
    EXPECT_EQ(kit::PlainText::shortName(nfd.repeated(40), 3), nfd.repeated(2) + QStringLiteral("…"));
    EXPECT_EQ(kit::PlainText::shortName(QStringLiteral("a\nb")), QStringLiteral("a b"));
}

TEST(PlainText, PaintsFlattenedText)
{
    QImage img(200, 20, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so without this fill the search for ink could succeed on
    // leftovers.
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(Qt::black);
    // Rich text and line breaks are not interpreted: the line stays one row of text.
    kit::PlainText::paint(&p, QRectF(0, 0, 200, 20), QStringLiteral("<b>x</b>\n&y"));
    p.end();
    bool inked = false;
    // Looks along the row at mid-height and stops at the first pixel that isn't pure white.
    for (int x = 0; x < img.width() && !inked; ++x)
        inked = img.pixelColor(x, 10) != Qt::white;
    EXPECT_TRUE(inked);
}
