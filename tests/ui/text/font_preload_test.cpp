// The font configuration read on a thread while the toolkit starts: the bundled faces it holds
// are the ones the interface draws with, whether or not the toolkit listed its fonts before.
#include "ui/theme/FontPreload.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QRawFont>

#include <gtest/gtest.h>

using namespace varno;

namespace {

QString bundledDir()
{
    return QDir(qEnvironmentVariable("VARNO_SOURCE_DIR")).filePath(QStringLiteral("build/fonts"));
}

} // namespace

// Built twice: once as the application starts, once with the toolkit listing its fonts first.
#ifdef VARNO_LIST_FONTS_FIRST
#define PRELOAD_SUITE FontPreloadAfterAListing
#else
#define PRELOAD_SUITE FontPreload
#endif

TEST(PRELOAD_SUITE, TheBundledFacesAreTheOnesDrawnWith)
{
    const int files = int(QDir(bundledDir()).entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files).size());
    if (files == 0)
        GTEST_SKIP() << "no bundled faces in " << bundledDir().toStdString() << " (scripts/setup makes them)";
    EXPECT_EQ(Brand::loadFonts(), files);
    EXPECT_EQ(Brand::latinFamily(), QStringLiteral("Instrument Sans"));
    EXPECT_EQ(Brand::koreanFamily(), QStringLiteral("IBM Plex Sans KR"));

    // What the toolkit resolves, not only what it lists: the Latin face at each step, and the
    // Korean face for Hangul set in the scheme's font.
    for (const int step : {400, 500, 600, 700})
        EXPECT_EQ(QFontInfo(Brand::nsFont(13, step)).family(), QStringLiteral("Instrument Sans")) << step;
    EXPECT_EQ(QFontInfo(Brand::koreanFont(13, 600)).family(), QStringLiteral("IBM Plex Sans KR"));
    const QString hangul = QStringLiteral("지금하는일"); // no spaces: a space is the Latin face's
    EXPECT_DOUBLE_EQ(QFontMetricsF(Brand::nsFont(13, 400)).horizontalAdvance(hangul),
                     QFontMetricsF(Brand::koreanFont(13, 400)).horizontalAdvance(hangul));
    // A bundled face is not listed twice (once from the configuration, once added again).
    EXPECT_EQ(QFontDatabase::families().count(QStringLiteral("Instrument Sans")), 1);
}

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Started before the toolkit, as the application does.
    Brand::FontPreload preload;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A platform theme may list the fonts before the interface asks for its faces.
#ifdef VARNO_LIST_FONTS_FIRST
    (void)QFontDatabase::families();
#endif
    return RUN_ALL_TESTS();
}
