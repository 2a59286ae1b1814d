// Colour emoji in every text of the scheme, on a desktop with a colour emoji face installed (the
// desktop font set: the fixed test set has none).
#include "ui/theme/Theme.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <gtest/gtest.h>

using namespace varno;

namespace {

// With a colour emoji face installed, every scheme font draws emoji from it: a toned thumb is
// one coloured glyph (not an outline and a brown square), a smiley in a name is in colour.
TEST(EmojiFonts, EmojiComeFromTheColourFace)
{
    const QString colour = QStringLiteral("Noto Color Emoji");
    if (!QFontDatabase::families().contains(colour))
        GTEST_SKIP() << "no colour emoji face";
    struct Case {
        const char *what;
        QFont font;
    } fonts[] = {{"card title", Brand::nsFont(14, 400)}, {"member name", Brand::nsFont(12.5, 600)},
                 {"label", Brand::monoFont(10)}, {"unlisted weight", Brand::nsFont(13, 300)}};
    struct Text {
        QString text;
        int emojiGlyphs;
    } texts[] = {{QStringLiteral("출시 👍🏽"), 1}, {QStringLiteral("Mina 😀"), 1}, {QStringLiteral("👨‍👩‍👧"), 1}};
    for (const Case &c : fonts) {
        for (const Text &t : texts) {
            QTextLayout tl(t.text, c.font);
            tl.beginLayout();
            tl.createLine();
            tl.endLayout();
            int emoji = 0;
            for (const QGlyphRun &run : tl.glyphRuns()) {
                const QString fam = run.rawFont().familyName();
                if (fam == colour)
                    emoji += int(run.glyphIndexes().size());
                else
                    EXPECT_TRUE(fam == Brand::latinFamily() || fam == Brand::koreanFamily() || fam == Brand::monoFamily()
                                || fam == c.font.family())
                        << c.what << " " << qPrintable(t.text) << ": " << qPrintable(fam);
            }
            EXPECT_EQ(emoji, t.emojiGlyphs) << c.what << " " << qPrintable(t.text);
        }
    }
    // And it is drawn in colour.
    QImage img(64, 40, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        p.setFont(Brand::nsFont(20, 400));
        p.setPen(Qt::black);
        p.drawText(QRect(0, 0, 64, 40), Qt::AlignCenter, QStringLiteral("😀"));
    }
    int coloured = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            coloured += QColor(img.pixel(x, y)).hsvSaturation() > 120;
    EXPECT_GT(coloured, 20);
}

} // namespace
