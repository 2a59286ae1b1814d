// The tour's practice sheet under a real Korean input method (ibus with the Hangul engine) on an
// X server: the syllable being composed survives the re-renders the model causes, the chips
// follow it, a chip clicked mid-syllable keeps both, and Return only finishes a syllable.
// Runs as: xvfb-run dbus-run-session -- test_toursheet_ime_x11 (a private bus and ibus).
#include "ui/capture/CaptureField.h"
#include "ui/capture/CaptureModel.h"
#include "ui/capture/TourSheet.h"
#include "ui/capture/TourSheetParts.h"

#include "support/Hangul.h"
#include "support/Pointer.h"
#include "support/Wait.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "ui/support.h"

using namespace varno;
using namespace varno::capture;

namespace {

using hangul::typeKeys;

struct Sheet {
    CaptureModel model;
    QWidget host;
    TourCaptureSheet *sheet = nullptr;
    int saves = 0;
    Sheet()
    {
        model.setTargets({{QStringLiteral("me"), QStringLiteral("내 작업"), Store::CaptureTarget::me()}});
        model.setFolders({QStringLiteral("기획"), QStringLiteral("기록")});
        model.onSave = [this] { ++saves; };
        sheet = new TourCaptureSheet(model, TourSheetConfig{true, false, {}, {}}, QColor(0x8A, 0x54, 0x26), &host);
        sheet->setMargins(QMargins(20, 40, 20, 20));
        host.resize(sheet->sizeHint() + QSize(0, 100));
        sheet->setGeometry(host.rect());
        host.show();
        (void)QTest::qWaitForWindowExposed(&host);
        host.activateWindow();
        (void)QTest::qWaitForWindowActive(&host);
        sheet->field()->setFocus();
        QTest::qWait(300); // the input context attaches to the focused window
    }
    CaptureField *field() { return sheet->field(); }
    toursheet::TourChip *folderChip(int i)
    {
        QList<toursheet::TourChip *> out;
        for (auto *c : sheet->findChild<QWidget *>(QStringLiteral("tourFolderRow"))->findChildren<toursheet::TourChip *>())
            if (c->isVisible())
                out.append(c);
        return out.value(i);
    }
};

// Hangul on for the session, the field as it was and nothing composed.
void ensureHangul(Sheet &s)
{
    ASSERT_TRUE(hangul::ensureOn([&] { return s.field()->text(); }));
}

TEST(TourSheetHangul, TheSyllableSurvivesReRendersAndAChipKeepsIt)
{
    Sheet s;
    ASSERT_TRUE(s.field()->hasFocus());
    ensureHangul(s);
    s.model.setText(QString());
    ASSERT_TRUE(testwait::pastTimers(0));
    ASSERT_EQ(s.field()->text(), QString());

    // 장보기, the last syllable still open.
    typeKeys({QStringLiteral("w"), QStringLiteral("k"), QStringLiteral("d"), QStringLiteral("q"), QStringLiteral("h"),
              QStringLiteral("r"), QStringLiteral("l")});
    // Every key has come: a syllable is open from the third key on, so that alone says little.
    ASSERT_TRUE(waitFor([&] { return s.field()->hasMarkedText() && s.field()->shownText() == QStringLiteral("장보기"); },
                        2000))
        << s.field()->shownText().toStdString();
    // The model changes under it, several times in a turn and across turns.
    s.model.setShake(true);
    s.model.setMenuOpen(true);
    s.model.setMenuOpen(false);
    s.model.setFolders({QStringLiteral("기획"), QStringLiteral("기록"), QStringLiteral("여행")});
    ASSERT_TRUE(testwait::pastTimers(0)); // the next turn
    s.model.setShake(false);
    s.model.setFolders({QStringLiteral("기획"), QStringLiteral("기록")});
    // Had a re-render ended the syllable, the sheet's own moment for it has passed and the
    // engine's commit has come.
    ASSERT_TRUE(testwait::pastTimers(toursheet::Style::settleMs));
    ASSERT_TRUE(hangul::caughtUp());
    EXPECT_TRUE(s.field()->hasMarkedText());
    EXPECT_EQ(s.field()->shownText(), QStringLiteral("장보기"));

    // Return finishes the syllable and saves nothing.
    typeKeys({QStringLiteral("Return")});
    EXPECT_TRUE(waitFor([&] { return !s.field()->composing(); }, 2000));
    ASSERT_TRUE(hangul::caughtUp()); // a Return handed back late would have come by now
    EXPECT_EQ(s.saves, 0);
    EXPECT_EQ(s.model.text(), QStringLiteral("장보기"));

    // " #기" with 기 open: the chips follow what is on screen.
    typeKeys({QStringLiteral("space"), QStringLiteral("numbersign"), QStringLiteral("r"), QStringLiteral("l")});
    ASSERT_TRUE(waitFor([&] { return s.field()->hasMarkedText() && s.field()->shownText().endsWith(QStringLiteral("#기")); },
                        2000))
        << s.field()->shownText().toStdString();
    EXPECT_EQ(s.sheet->shown().folderChips, (QStringList{QStringLiteral("기획"), QStringLiteral("기록")}));

    // A chip clicked mid-syllable: the syllable is finished first, then the chip writes its word.
    toursheet::TourChip *chip = s.folderChip(1);
    ASSERT_NE(chip, nullptr);
    QString why;
    ASSERT_TRUE(testpointer::clickOn(chip, &why)) << why.toStdString();
    EXPECT_TRUE(waitFor([&] { return s.field()->text() == QStringLiteral("장보기 #기록"); }, 2000))
        << s.field()->text().toStdString();
    // Nothing the engine still had comes back over the line: its answers have all come, and the
    // sheet's own moment for the syllable has passed.
    ASSERT_TRUE(hangul::caughtUp());
    ASSERT_TRUE(testwait::pastTimers(toursheet::Style::settleMs));
    EXPECT_EQ(s.field()->text(), QStringLiteral("장보기 #기록"));
    EXPECT_EQ(s.model.text(), QStringLiteral("장보기 #기록"));
    EXPECT_FALSE(s.field()->hasMarkedText());

    typeKeys({QStringLiteral("Return")});
    EXPECT_TRUE(waitFor([&] { return s.saves == 1; }, 2000));
}

// A line longer than the field, its last syllable still being composed: the syllable and the
// caret after it stay in the field, clear of "#폴더에 저장" beside it.
TEST(TourSheetHangul, TheLastSyllableOfALongLineStaysInSight)
{
    Sheet s;
    ASSERT_TRUE(s.field()->hasFocus());
    ensureHangul(s);
    const QString line = QStringLiteral("다음 주 화요일 오후 세 시 치과 예약하고 보험 서류까지 챙기고 ");
    s.model.setText(line);
    ASSERT_TRUE(testwait::pastTimers(0));
    ASSERT_EQ(s.field()->text(), line);
    auto *hint = s.sheet->findChild<QWidget *>(QStringLiteral("tourPlaceholder"));
    ASSERT_NE(hint, nullptr);
    CaptureField *f = s.field();
    const auto check = [&](const char *what) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(testwait::pastTimers(100)); // the field has scrolled and laid out what came
        ASSERT_TRUE(hint->isVisible());
        const int hintLeft = hint->mapTo(&s.host, QPoint(0, 0)).x();
        const int fieldRight = f->mapTo(&s.host, QPoint(f->width(), 0)).x();
        const QRect caret = f->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const int caretRight = f->mapTo(&s.host, caret.topRight()).x();
        const int viewRight = f->viewport()->mapTo(&s.host, QPoint(f->viewport()->width(), 0)).x();
        EXPECT_LE(fieldRight, hintLeft);
        EXPECT_LE(caretRight, viewRight) << "caret " << caret.x() << " scrolled " << f->horizontalScrollBar()->value()
                                         << "/" << f->horizontalScrollBar()->maximum();
    };
    // 기, still open, then 기록 with 록 open, then finished.
    typeKeys({QStringLiteral("r"), QStringLiteral("l")});
    ASSERT_TRUE(waitFor([&] { return f->hasMarkedText(); }, 2000)) << f->text().toStdString();
    check("one syllable open");
    typeKeys({QStringLiteral("f"), QStringLiteral("h"), QStringLiteral("r")});
    ASSERT_TRUE(waitFor([&] { return f->shownText().endsWith(QStringLiteral("기록")); }, 2000))
        << f->shownText().toStdString();
    check("the next one open");
    typeKeys({QStringLiteral("space")});
    ASSERT_TRUE(waitFor([&] { return !f->composing() && f->text() == line + QStringLiteral("기록 "); }, 2000))
        << f->text().toStdString();
    check("finished");
}

} // namespace
