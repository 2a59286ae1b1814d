// The application with a desktop's full font set (the Noto families a desktop installs, colour
// emoji among them): a card whose memo holds every marker kind opens its panel, the now view
// shows such a memo, and elided lines stay inside their box. The hidden markers once sent the
// text engine resolving fonts for minutes at the first layout with this set.
#include "support/RealApp.h"
#include "ui/kit/PlainText.h"
#include "ui/doc/DocPanel.h"
#include "ui/text/NoteEditor.h"
#include "support/Wait.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPixmap>
#include <QTest>
#include <QTextBoundaryFinder>
#include <gtest/gtest.h>

using namespace varno;

namespace {

const QString kMemo = QStringLiteral("- [ ] 정리\n- [x] 초안\n# 제목\n## 둘째 ✅ 🎉\n### 셋째\n- 점\n1. 번호\n평문 👨‍👩‍👧");

// The set this test is about; without it the test proves nothing. CI installs it.
bool desktopSet()
{
    const QStringList fams = QFontDatabase::families();
    return fams.contains(QStringLiteral("Noto Color Emoji")) && fams.contains(QStringLiteral("Noto Sans"))
        && fams.size() > 200;
}

#define REQUIRE_DESKTOP_SET()                                                                                    \
    do {                                                                                                         \
        if (!desktopSet()) {                                                                                     \
            if (qEnvironmentVariable("CI") == QLatin1String("true"))                                             \
                FAIL() << "the desktop font set is missing (fonts-noto-core, fonts-noto-color-emoji)";           \
            GTEST_SKIP() << "no desktop font set here (configure with VARNO_DESKTOP_FONTS_DIR)";                 \
        }                                                                                                        \
    } while (false)

TEST(DesktopFonts, AMarkdownMemoOpensInTheCardsPanelAndTheNowView)
{
    testapp::RealApp real;
    ASSERT_TRUE(real.seed(testapp::kOnboarded));
    AppDelegate &app = real.launch();
    REQUIRE_DESKTOP_SET();
    Store &store = app.store();
    const std::optional<Card> card = store.addToInbox(QStringLiteral("정리"));
    ASSERT_TRUE(card);
    store.updateNote(card->id, kMemo);

    app.ui().setPane(Pane::works);
    app.ui().setOpenNote(card->id);
    doc::DocPanel *panel = nullptr;
    ASSERT_TRUE(waitFor([&] {
        panel = app.window()->findChild<doc::DocPanel *>(QStringLiteral("worksDocPanel"));
        return panel && panel->isVisible() && panel->memoArea();
    }, 20000));
    text::MemoTextView *view = panel->memoArea()->editor()->view();
    EXPECT_EQ(panel->memoArea()->editor()->text(), kMemo);
    // Laid out in full and painted, as the person sees it.
    view->boxLayout()->finish();
    EXPECT_GT(view->heightFor(100), 0);
    // Past the panel's fade-in, for the picture.
    (void)waitFor([&] { return !panel->graphicsEffect(); }, 2000);
    const QPixmap shot = app.window()->grab();
    EXPECT_FALSE(shot.isNull());
    // To look at it: VARNO_TEST_SHOTS=<folder>.
    if (const QString dir = qEnvironmentVariable("VARNO_TEST_SHOTS"); !dir.isEmpty())
        shot.save(dir + QStringLiteral("/desktop-fonts-card-panel.png"));

    // The same memo under the now item.
    store.startNow(QStringLiteral("기획안"), kInboxName, kMemo);
    app.ui().setPane(Pane::now);
    QTest::qWait(50);
    const QPixmap window = app.window()->grab();
    EXPECT_FALSE(window.isNull());
    if (const QString dir = qEnvironmentVariable("VARNO_TEST_SHOTS"); !dir.isEmpty())
        window.save(dir + QStringLiteral("/desktop-fonts-now.png"));
    EXPECT_EQ(store.s().now->context, kMemo);
    app.terminate();
}

TEST(DesktopFonts, TheNoteEditorLaysOutEveryMarkerKind)
{
    testapp::RealApp real;
    ASSERT_TRUE(real.seed(testapp::kOnboarded));
    real.launch();
    REQUIRE_DESKTOP_SET();
    text::NoteEditor ed;
    ed.resize(100, 400);
    ed.setText(QStringLiteral("# 제목\n> 인용\n**굵게** *기울임* `코드` ~~취소~~\n---\n- [ ] 할 일 🎉"));
    ed.show();
    EXPECT_FALSE(ed.grab().isNull());
    EXPECT_GT(ed.document()->size().height(), 0);
}

// Elided lines fit their box with the colour emoji face in the fallbacks, and are cut at whole
// graphemes; a line that fits is shown whole.
TEST(DesktopFonts, ElidedTextFitsWithColourEmoji)
{
    testapp::RealApp real;
    ASSERT_TRUE(real.seed(testapp::kOnboarded));
    real.launch();
    REQUIRE_DESKTOP_SET();
    QFont font;
    font.setPixelSize(14);
    const QFontMetricsF fm(font);
    const QString family = QString::fromUtf8("👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧");
    for (const QString &text : {family, QStringLiteral("메모 ✅ 🎉 끝 👍🏽 done"), family + QStringLiteral(" 가족")}) {
        for (qreal width : {10.0, 20.0, 30.0, 45.0, 60.0, 90.0}) {
            const QString e = kit::PlainText::elide(text, fm, width);
            EXPECT_LE(fm.horizontalAdvance(e), width) << width;
            if (e.isEmpty() || e == text)
                continue;
            ASSERT_TRUE(e.endsWith(QStringLiteral("…")));
            const QString kept = e.chopped(1);
            EXPECT_TRUE(text.startsWith(kept));
            QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
            f.setPosition(kept.size());
            EXPECT_TRUE(f.isAtBoundary()) << "cut inside a grapheme at " << kept.size();
        }
    }
}

} // namespace
