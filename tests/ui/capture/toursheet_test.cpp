// The tour's practice sheet offscreen: what it shows for a line, a destination and a
// configuration; the chips, keys and menu writing the shared model; the Hangul syllable being
// composed surviving every re-render; and the sheet standing in for the floating card.
#include "ui/capture/CaptureField.h"
#include "ui/capture/CapturePanel.h"
#include "ui/capture/CaptureSheet.h"
#include "ui/capture/TourSheet.h"
#include "ui/capture/TourSheetParts.h"
#include "ui/support.h"

#include "model/Records.h"
#include "platform/PlatformWords.h"
#include "store/Store.h"

#include <QAccessible>
#include <QInputMethodEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace varno;
using namespace varno::capture;

namespace {

const QString kInbox = QStringLiteral("모아둔 일");

Store::CaptureTarget teamTarget()
{
    static const QUuid id = QUuid::createUuid();
    return Store::CaptureTarget::team(id);
}

// A model as the panel leaves it: the user's own cards, then one team.
void setUp(CaptureModel &m, const QStringList &folders, bool team)
{
    QList<CaptureModel::Target> targets{{QStringLiteral("me"), QStringLiteral("내 작업"), Store::CaptureTarget::me()}};
    targets.append({QStringLiteral("T"), QStringLiteral("디자인팀"), teamTarget()});
    m.setTargets(targets);
    m.setTarget(team ? teamTarget() : Store::CaptureTarget::me());
    m.setFolders(folders);
}

const TourSheetConfig kFirst{false, false, {}, {}};
const TourSheetConfig kFirstTeam{false, true, QStringLiteral("디자인팀"), {}};
const TourSheetConfig kFolder{true, false, {}, {}};
const TourSheetConfig kFolderTeam{true, true, QStringLiteral("디자인팀"), {QStringLiteral("스프린트"), QStringLiteral("QA")}};

TEST(TourSheetView, ByLineDestinationAndConfiguration)
{
    using Tr = TourSheetView::Trailing;
    const QStringList mine{kInbox, QStringLiteral("기획")};
    const QStringList two{QStringLiteral("기획"), QStringLiteral("기록")};
    const QString idle = platform::words::sentence(QStringLiteral("어느 앱에서든 option + space"));
    const QString write = QStringLiteral("다 적었으면 enter를 눌러 저장해요");
    const QStringList everyday{QStringLiteral("치과 예약하기"), QStringLiteral("엄마 생일 선물 고르기"),
                               QStringLiteral("회의록 공유하기")};
    struct Case {
        const char *what;
        TourSheetConfig cfg;
        bool team;
        QStringList folders;
        QString text;
        Tr trailing;
        QString pill;
        QString caption; // of the folder row, when it shows
        QStringList chips;
        QStringList examples;
        QString hint;
        bool strong;
        bool canSave;
    } cases[] = {
        {"first capture, empty", kFirst, false, mine, {}, Tr::placeholder, {}, {}, {}, everyday, idle, false, false},
        {"first capture of a team tour", kFirstTeam, false, mine, {}, Tr::placeholder, {}, {}, {}, everyday, idle, false,
         false},
        {"personal folder step, empty", kFolder, false, mine, {}, Tr::placeholder, {}, {}, {},
         {QStringLiteral("디자인 리뷰 준비 #기획"), QStringLiteral("장보기 #개인"), QStringLiteral("여행 계획 #여행")}, idle,
         false, false},
        {"a line without a tag offers every folder", kFolder, false, mine, QStringLiteral("장보기"), Tr::placeholder, {},
         QStringLiteral("폴더 붙이기"), mine, {}, write, true, true},
        {"a new name is partial: no pill, no chip", kFolder, false, mine, QStringLiteral("장보기 #개인"), Tr::none, {}, {}, {},
         {}, write, true, true},
        {"half a name: the folders it begins", kFirst, false, two, QStringLiteral("장보기 #기"), Tr::none, {},
         QStringLiteral("있는 폴더"), two, {}, write, true, true},
        {"a bare # offers every folder", kFirst, false, two, QStringLiteral("장보기 #"), Tr::none, {},
         QStringLiteral("있는 폴더"), two, {}, write, true, true},
        {"# after a letter is no tail", kFirst, false, two, QStringLiteral("C#"), Tr::placeholder, {}, {}, {}, {}, write,
         true, true},
        {"exact tag with a trailing space", kFirst, false, mine, QStringLiteral("장보기 #기획 "), Tr::pill,
         QStringLiteral("기획"), {}, {}, {}, write, true, true},
        {"only the last # counts", kFirst, false, mine, QStringLiteral("a #b #기획"), Tr::pill, QStringLiteral("기획"), {},
         {}, {}, write, true, true},
        {"a tag alone can be saved (the tour shakes)", kFirst, false, mine, QStringLiteral("#기획"), Tr::pill,
         QStringLiteral("기획"), {}, {}, {}, write, true, true},
        {"spaces only: nothing to save", kFirst, false, mine, QStringLiteral("   "), Tr::placeholder, {}, {}, {}, {}, idle,
         false, false},
        {"team folder step, own cards: switch first", kFolderTeam, false, mine, {}, Tr::placeholder, {}, {}, {}, {},
         QStringLiteral("팀 할 일은 저장 위치를 디자인팀으로 바꿔요"), true, false},
        {"team folder step, team: examples from the snapshot", kFolderTeam, true, {QStringLiteral("기본")}, {},
         Tr::placeholder, {}, {}, {},
         {QStringLiteral("릴리즈 노트 초안 #스프린트"), QStringLiteral("사용자 인터뷰 정리 #QA")},
         QStringLiteral("끝에 #팀폴더를 붙여요"), true, false},
        {"team folder step, a line without a tail", kFolderTeam, true, {QStringLiteral("기본")}, QStringLiteral("초안"),
         Tr::placeholder, {}, QStringLiteral("폴더 붙이기"), {QStringLiteral("기본")}, {},
         QStringLiteral("끝에 #팀폴더를 붙여요"), true, true},
        {"team folder step, with a tail", kFolderTeam, true, {QStringLiteral("기본")}, QStringLiteral("초안 #"), Tr::none,
         {}, QStringLiteral("있는 폴더"), {QStringLiteral("기본")}, {}, write, true, true},
        {"a team with no folders", TourSheetConfig{true, true, QStringLiteral("팀"), {}}, true, {}, {}, Tr::placeholder,
         {}, {}, {}, {QStringLiteral("릴리즈 노트 초안 #9월 출시"), QStringLiteral("사용자 인터뷰 정리 #리서치")},
         QStringLiteral("끝에 #팀폴더를 붙여요"), true, false},
        {"a team with one folder", TourSheetConfig{true, true, QStringLiteral("팀"), {QStringLiteral("A")}}, true, {}, {},
         Tr::placeholder, {}, {}, {}, {QStringLiteral("릴리즈 노트 초안 #A"), QStringLiteral("사용자 인터뷰 정리 #리서치")},
         QStringLiteral("끝에 #팀폴더를 붙여요"), true, false},
    };
    for (const Case &c : cases) {
        CaptureModel m;
        setUp(m, c.folders, c.team);
        m.setText(c.text);
        const TourSheetView v = tourSheetView(m, c.cfg);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(v.trailing, c.trailing);
        EXPECT_EQ(v.pill, c.pill);
        EXPECT_EQ(v.folderChips, c.chips);
        if (!c.chips.isEmpty()) {
            EXPECT_EQ(v.folderCaption, c.caption);
        }
        EXPECT_EQ(v.examples, c.examples);
        EXPECT_EQ(kit::PlainText::wholeText(v.hint), c.hint);
        EXPECT_EQ(v.hintStrong, c.strong);
        EXPECT_EQ(v.canSave, c.canSave);
    }
}

TEST(TourSheetView, DestinationPromptAndShake)
{
    CaptureModel m;
    setUp(m, {kInbox}, false);
    // Only a team tour shows the person's own destination; only its folder step prompts, while
    // on own cards.
    EXPECT_FALSE(tourSheetView(m, kFolder).destChip);
    TourSheetView v = tourSheetView(m, kFirstTeam);
    EXPECT_TRUE(v.destChip);
    EXPECT_FALSE(v.prompt);
    v = tourSheetView(m, kFolderTeam);
    EXPECT_EQ(v.destName, QStringLiteral("내 작업"));
    EXPECT_TRUE(v.prompt && v.promptPulse);
    m.setMenuOpen(true); // the ring stays, the pulse and bubble go
    v = tourSheetView(m, kFolderTeam);
    EXPECT_TRUE(v.prompt);
    EXPECT_FALSE(v.promptPulse);
    EXPECT_EQ(v.rows.size(), 2);
    m.setMenuOpen(false);
    m.setTarget(teamTarget());
    v = tourSheetView(m, kFolderTeam);
    EXPECT_TRUE(v.destTeam);
    EXPECT_FALSE(v.prompt || v.promptPulse);
    // A destination that went away: no chip, no prompt.
    m.setTargets({{QStringLiteral("me"), QStringLiteral("내 작업"), Store::CaptureTarget::me()}});
    EXPECT_FALSE(tourSheetView(m, kFolderTeam).destChip);

    m.setText(QStringLiteral("#기획"));
    m.setShake(true);
    v = tourSheetView(m, kFirst);
    EXPECT_EQ(kit::PlainText::wholeText(v.hint), QStringLiteral("한 글자라도 적어야 저장돼요"));
    EXPECT_TRUE(v.hintStrong && v.shake);
}

TEST(TourSheetView, TheTeamNameTakesItsParticle)
{
    struct Case {
        QString team, hint;
    } cases[] = {
        {QStringLiteral("디자인팀"), QStringLiteral("팀 할 일은 저장 위치를 디자인팀으로 바꿔요")},
        {QStringLiteral("하나"), QStringLiteral("팀 할 일은 저장 위치를 하나로 바꿔요")},
        {QStringLiteral("서울"), QStringLiteral("팀 할 일은 저장 위치를 서울로 바꿔요")},
        {QStringLiteral("Alpha"), QStringLiteral("팀 할 일은 저장 위치를 Alpha로 바꿔요")},
    };
    for (const Case &c : cases) {
        CaptureModel m;
        setUp(m, {}, false);
        EXPECT_EQ(kit::PlainText::wholeText(tourSheetView(m, TourSheetConfig{true, true, c.team, {}}).hint), c.hint);
    }
}

TEST(TourSheetPick, ReplacesTheHalfNameOrAppendsATag)
{
    const QStringList folders{kInbox, QStringLiteral("기획"), QStringLiteral("기록")};
    struct Case {
        QString text, name, want;
    } cases[] = {
        {QStringLiteral("장보기"), QStringLiteral("기획"), QStringLiteral("장보기 #기획")},
        {QStringLiteral("장보기   "), QStringLiteral("기획"), QStringLiteral("장보기 #기획")},
        {QStringLiteral("장보기 #기"), QStringLiteral("기록"), QStringLiteral("장보기 #기록")},
        {QStringLiteral("장보기 #"), QStringLiteral("모아둔 일"), QStringLiteral("장보기 #모아둔 일")},
        {QStringLiteral("C# 공부"), QStringLiteral("기획"), QStringLiteral("C# 공부 #기획")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(toursheet::pickFolder(c.text, folders, c.name), c.want) << c.text.toStdString();
}

// ---- the widget

struct SheetFixture : ::testing::Test {
    CaptureModel model;
    std::unique_ptr<TourCaptureSheet> sheet;
    int saves = 0, closes = 0;

    void open(const TourSheetConfig &cfg, const QStringList &folders, bool team = false)
    {
        setUp(model, folders, team);
        model.onSave = [this] { ++saves; };
        model.onClose = [this] { ++closes; };
        sheet = std::make_unique<TourCaptureSheet>(model, cfg, QColor(0x8A, 0x54, 0x26));
        sheet->setMargins(QMargins(60, 40, 60, 200));
        sheet->resize(sheet->sizeHint());
        sheet->show();
        sheet->field()->setFocus();
        QCoreApplication::processEvents();
    }
    template <class W> W *find(const QString &name) { return sheet->findChild<W *>(name); }
    QList<toursheet::TourChip *> chips(const QString &row)
    {
        QList<toursheet::TourChip *> out;
        for (auto *c : find<QWidget>(row)->findChildren<toursheet::TourChip *>())
            if (c->isVisible())
                out.append(c);
        return out;
    }
    QWidget *pill() { return find<QWidget>(QStringLiteral("tourTagPill")); }
};

TEST_F(SheetFixture, FolderChipsWriteTheTagAndTheRowGoesAway)
{
    open(kFolder, {kInbox, QStringLiteral("기획")});
    typeText(sheet->field(), QStringLiteral("장보기   "));
    sheet->shown();
    auto row = chips(QStringLiteral("tourFolderRow"));
    ASSERT_EQ(row.size(), 2);
    EXPECT_EQ(row.at(1)->labelText(), QStringLiteral("#기획"));
    const int before = sheet->cardRect().height();
    row.at(1)->click();
    EXPECT_EQ(model.text(), QStringLiteral("장보기 #기획"));
    EXPECT_EQ(sheet->field()->text(), QStringLiteral("장보기 #기획"));
    sheet->shown();
    EXPECT_FALSE(find<QWidget>(QStringLiteral("tourFolderRow"))->isVisible());
    EXPECT_TRUE(pill()->isVisible());
    EXPECT_LT(sheet->cardRect().height(), before); // the card shrinks with its rows
}

TEST_F(SheetFixture, AnExampleSetsTheLineExactly)
{
    open(kFolder, {kInbox});
    auto row = chips(QStringLiteral("tourExampleRow"));
    ASSERT_EQ(row.size(), 3);
    row.at(1)->click();
    EXPECT_EQ(model.text(), QStringLiteral("장보기 #개인"));
    sheet->shown();
    EXPECT_FALSE(find<QWidget>(QStringLiteral("tourExampleRow"))->isVisible());
    EXPECT_FALSE(pill()->isVisible()); // 개인 is no folder yet
}

TEST_F(SheetFixture, KeysGoToTheModelAndTheTour)
{
    open(kFolderTeam, {kInbox});
    QWidget *f = sheet->field();
    QTest::keyClick(f, Qt::Key_Tab);
    EXPECT_TRUE(model.target().isMe()); // plain Tab never changes anything
    model.setFolder(QStringLiteral("x"));
    QTest::keyClick(f, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(model.target(), teamTarget());
    EXPECT_EQ(model.folder(), std::nullopt);
    QTest::keyClick(f, Qt::Key_Backtab, Qt::ShiftModifier); // the last wraps to the first
    EXPECT_TRUE(model.target().isMe());

    // Esc with the menu open closes only the menu; the next one closes the sheet.
    find<QAbstractButton>(QStringLiteral("tourDestination"))->click();
    EXPECT_TRUE(model.menuOpen());
    QTest::keyClick(f, Qt::Key_Escape);
    EXPECT_FALSE(model.menuOpen());
    EXPECT_EQ(closes, 0);
    QTest::keyClick(f, Qt::Key_Escape);
    EXPECT_EQ(closes, 1);

    // Return saves even a blank line (the tour answers with the shake); the button does not.
    QTest::keyClick(f, Qt::Key_Return);
    EXPECT_EQ(saves, 1);
    auto *save = find<toursheet::SaveButton>(QStringLiteral("tourSave"));
    EXPECT_FALSE(save->on());
    save->click();
    EXPECT_EQ(saves, 1);
    typeText(f, QStringLiteral("#기획"));
    sheet->shown();
    EXPECT_TRUE(save->on());
    save->click();
    EXPECT_EQ(saves, 2);
}

// A personal tour replayed by a member of a team: Shift+Tab at the folder step moves the line to
// the team. The sheet says so before it is saved, as a team tour does, every way the team got
// there (the key, the menu, a team already chosen when the sheet opened).
TEST_F(SheetFixture, APersonalTourShowsATeamDestinationBeforeTheLineIsSaved)
{
    for (const bool firstStep : {false, true}) {
        SCOPED_TRACE(firstStep ? "first step" : "folder step");
        saves = 0;
        open(firstStep ? kFirst : kFolder, {kInbox});
        auto *dest = find<toursheet::TourDestChip>(QStringLiteral("tourDestination"));
        ASSERT_TRUE(dest);
        EXPECT_FALSE(dest->isVisible()); // the person's own cards: the tour's cloud, as before
        bool shownAtSave = false;
        model.onSave = [&] {
            ++saves;
            shownAtSave = dest->isVisible() && dest->accessibleName().contains(QStringLiteral("디자인팀"));
        };
        typeText(sheet->field(), QStringLiteral("장보기"));
        QTest::keyClick(sheet->field(), Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_EQ(model.target(), teamTarget());
        QCoreApplication::processEvents(); // the turn between two keys
        QTest::keyClick(sheet->field(), Qt::Key_Return);
        EXPECT_EQ(saves, 1);
        EXPECT_TRUE(shownAtSave) << "the line went to the team unseen";
        EXPECT_FALSE(dest->prompt()); // no team tour's ring: only where it goes
        QTest::keyClick(sheet->field(), Qt::Key_Backtab, Qt::ShiftModifier); // back to own cards
        sheet->shown();
        EXPECT_FALSE(dest->isVisible());
    }
    // Opened on the team already, or the team picked in the menu: the same.
    open(kFolder, {kInbox}, true);
    EXPECT_TRUE(find<QWidget>(QStringLiteral("tourDestination"))->isVisible());
    CaptureModel m;
    setUp(m, {kInbox}, true);
    const TourSheetView v = tourSheetView(m, kFolder);
    EXPECT_TRUE(v.destChip && v.destTeam);
    EXPECT_EQ(v.destName, QStringLiteral("디자인팀"));
    EXPECT_FALSE(v.prompt);
    // The personal tour's own examples stay.
    EXPECT_EQ(v.examples, toursheet::examples(kFolder, true));
}

TEST_F(SheetFixture, ASingleDestinationDoesNotCycle)
{
    open(kFirstTeam, {kInbox});
    model.setTargets({{QStringLiteral("me"), QStringLiteral("내 작업"), Store::CaptureTarget::me()}});
    QTest::keyClick(sheet->field(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(model.target().isMe());
}

TEST_F(SheetFixture, TheMenuRowChoosesAndCloses)
{
    open(kFolderTeam, {kInbox});
    model.setFolder(QStringLiteral("x"));
    model.setMenuOpen(true);
    sheet->shown();
    ASSERT_FALSE(sheet->menuRect().isEmpty());
    // Once it has slid in, the menu sits 18 right and 52 down from the card's corner.
    EXPECT_TRUE(waitFor([&] { return sheet->menuRect().topLeft() - sheet->cardRect().topLeft() == QPoint(18, 52); }));
    auto rows = find<QWidget>(QStringLiteral("tourMenu"))->findChildren<QAbstractButton *>();
    ASSERT_EQ(rows.size(), 2);
    rows.at(1)->click();
    EXPECT_EQ(model.target(), teamTarget());
    EXPECT_EQ(model.folder(), std::nullopt);
    EXPECT_FALSE(model.menuOpen());
}

TEST_F(SheetFixture, ThePromptShowsUntilATeamIsChosen)
{
    open(kFolderTeam, {kInbox});
    auto *dest = find<toursheet::TourDestChip>(QStringLiteral("tourDestination"));
    auto *bubble = find<QWidget>(QStringLiteral("tourPromptBubble"));
    EXPECT_TRUE(dest->prompt());
    EXPECT_TRUE(bubble->isVisible());
    EXPECT_FALSE(sheet->bubbleRect().isEmpty());
    // 36 above the chip's top.
    EXPECT_EQ(dest->mapTo(sheet.get(), QPoint(0, 0)).y() - bubble->y(), 36);
    EXPECT_FALSE(find<QWidget>(QStringLiteral("tourExampleRow"))->isVisible());

    model.setMenuOpen(true);
    sheet->shown();
    EXPECT_TRUE(dest->prompt());
    EXPECT_FALSE(bubble->isVisible());

    model.setMenuOpen(false);
    model.cycleTarget();
    sheet->shown();
    EXPECT_FALSE(dest->prompt());
    EXPECT_FALSE(bubble->isVisible());
    EXPECT_TRUE(find<QWidget>(QStringLiteral("tourExampleRow"))->isVisible());
}

TEST_F(SheetFixture, TheShakeMovesTheCardAndComesBackToRest)
{
    qputenv("VARNO_REDUCE_MOTION", "0");
    open(kFirst, {kInbox});
    typeText(sheet->field(), QStringLiteral("#기획"));
    sheet->shown();
    QWidget *card = find<QWidget>(QStringLiteral("tourSheetCard"));
    const QPoint rest = card->pos();
    model.setShake(true);
    sheet->shown();
    EXPECT_TRUE(waitFor([&] { return card->pos() != rest; }, 1000));
    model.setShake(false);
    EXPECT_TRUE(waitFor([&] { return card->pos() == rest; }, 2000));
    EXPECT_EQ(model.text(), QStringLiteral("#기획")); // the line stays
}

// Hangul: the syllable being composed is never replaced by a re-render, and a chip clicked
// mid-syllable keeps both the syllable and the chip's word.
TEST_F(SheetFixture, ASyllableBeingComposedSurvivesReRenders)
{
    open(kFolderTeam, {QStringLiteral("기획"), QStringLiteral("기록")}, true);
    CaptureField *f = sheet->field();
    typeText(f, QStringLiteral("장보기 #"));
    QInputMethodEvent compose(QStringLiteral("기"), {});
    QApplication::sendEvent(f, &compose);
    EXPECT_EQ(model.shownText(), QStringLiteral("장보기 #기"));
    // Everything the sheet renders from changes; the syllable stays under the caret.
    model.setShake(true);
    model.setMenuOpen(true);
    model.setMenuOpen(false);
    model.setFolders({QStringLiteral("기획"), QStringLiteral("기록"), QStringLiteral("회고")});
    model.setText(model.text());
    sheet->shown();
    EXPECT_EQ(f->markedText(), QStringLiteral("기"));
    EXPECT_EQ(f->shownText(), QStringLiteral("장보기 #기"));
    // The chips follow what is on screen, the syllable included.
    EXPECT_EQ(sheet->shown().folderChips, (QStringList{QStringLiteral("기획"), QStringLiteral("기록")}));
    // Return goes to the input method while it composes.
    QTest::keyClick(f, Qt::Key_Return);
    EXPECT_EQ(saves, 0);

    // Without an input method to finish it, the sheet commits the syllable itself.
    chips(QStringLiteral("tourFolderRow")).at(1)->click();
    EXPECT_TRUE(waitFor([&] { return model.text() == QStringLiteral("장보기 #기록"); }, 1000)) << model.text().toStdString();
    EXPECT_FALSE(f->hasMarkedText());
    EXPECT_TRUE(waitFor([&] { return f->text() == QStringLiteral("장보기 #기록"); }, 1000));
}

// A chip clicked mid-syllable, however the engine answers the request to finish it: at once or
// turns apart, before or after the sheet stops waiting, or never. The syllable ends in the line
// once, and the chip's word after it.
TEST_F(SheetFixture, AChipMidSyllableKeepsItOnceWhateverTheEngineSends)
{
    enum Step { clear, send, both, nextTurn, sheetGaveUp };
    const struct Case {
        const char *name;
        std::vector<Step> steps;
    } cases[] = {
        {"clears, then sends a turn later", {clear, nextTurn, send}},
        {"clears and sends in one message", {both}},
        {"answers only after the sheet finished it", {sheetGaveUp, clear, nextTurn, send}},
        {"clears, then sends after the sheet gave up", {clear, nextTurn, sheetGaveUp, send}},
        {"clears and never sends", {clear, nextTurn, sheetGaveUp}},
        {"never answers", {sheetGaveUp}},
    };
    const QString syllable = QStringLiteral("기");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model.setText(QString());
        open(kFolder, {kInbox, QStringLiteral("기획")});
        CaptureField *f = sheet->field();
        typeText(f, QStringLiteral("장보"));
        QInputMethodEvent compose(syllable, {});
        QApplication::sendEvent(f, &compose);
        ASSERT_EQ(f->shownText(), QStringLiteral("장보기"));
        sheet->shown();
        auto row = chips(QStringLiteral("tourFolderRow"));
        ASSERT_EQ(row.size(), 2);
        row.at(1)->click();
        for (Step s : c.steps) {
            switch (s) {
            case clear: {
                QInputMethodEvent e(QString(), {});
                QApplication::sendEvent(f, &e);
                break;
            }
            case send: {
                QInputMethodEvent e;
                e.setCommitString(syllable);
                QApplication::sendEvent(f, &e);
                break;
            }
            case both: {
                QInputMethodEvent e(QString(), {});
                e.setCommitString(syllable);
                QApplication::sendEvent(f, &e);
                break;
            }
            case nextTurn:
                ASSERT_TRUE(testwait::pastTimers(0));
                break;
            case sheetGaveUp:
                ASSERT_TRUE(testwait::pastTimers(toursheet::Style::settleMs));
                break;
            }
        }
        ASSERT_TRUE(testwait::pastTimers(toursheet::Style::settleMs));
        EXPECT_EQ(model.text(), QStringLiteral("장보기 #기획")) << model.text().toStdString();
        EXPECT_EQ(f->text(), QStringLiteral("장보기 #기획")) << f->text().toStdString();
        EXPECT_FALSE(f->hasMarkedText());
        sheet.reset();
    }
}

// ---- inside the capture sheet and panel

TEST(TourSheetHost, StandsInForTheFloatingCardOnly)
{
    CaptureModel model;
    setUp(model, {kInbox}, false);
    CaptureSheet floating(model, false);
    CaptureSheet inApp(model, true);
    floating.setMargins(QMargins(60, 40, 60, 200));
    floating.resize(floating.sizeHint());
    CaptureField *ordinary = floating.field();
    model.setTour(kFirst);
    ASSERT_NE(floating.tourSheet(), nullptr);
    EXPECT_EQ(inApp.tourSheet(), nullptr);
    EXPECT_EQ(floating.field(), floating.tourSheet()->field());
    EXPECT_EQ(floating.cardRect(), floating.tourSheet()->cardRect());
    // A new configuration is a new sheet; no configuration is the ordinary card again.
    QPointer<TourCaptureSheet> first = floating.tourSheet();
    model.setTour(kFolder);
    ASSERT_NE(floating.tourSheet(), nullptr);
    EXPECT_EQ(floating.tourSheet()->config(), kFolder);
    model.setTour(std::nullopt);
    EXPECT_EQ(floating.tourSheet(), nullptr);
    EXPECT_EQ(floating.field(), ordinary);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
}

TEST(TourSheetHost, ThePanelShowsTheWholeSheetAndClosesFromItsOwnKey)
{
    QTemporaryDir dir;
    Store::Options o;
    o.folder = dir.path();
    o.saveDelay = 3600;
    Store store(o);
    AppState s = store.s();
    Team t = Team::create(QStringLiteral("디자인팀"));
    s.teams = {t};
    s.teamEnabled = true;
    store.setS(s);
    CapturePanel panel(store);
    int closes = 0;
    panel.onTourClose = [&] { ++closes; };
    panel.showTour(TourSheetConfig{true, true, QStringLiteral("디자인팀"), {}});
    CaptureSheet *sheet = panel.sheet();
    ASSERT_NE(sheet->tourSheet(), nullptr);
    QCoreApplication::processEvents();
    // The window holds the card, the prompt above it and the open menu, whether or not it is
    // translucent; without translucency the mask shows just those.
    const QRect window = panel.panelWindow()->rect();
    EXPECT_TRUE(window.contains(sheet->cardRect()));
    const QRect bubble = sheet->tourSheet()->bubbleRect();
    ASSERT_FALSE(bubble.isEmpty());
    EXPECT_TRUE(window.contains(bubble));
    const QRegion mask = panel.panelWindow()->mask();
    if (!mask.isEmpty()) { // no compositor: the mask is what shows
        EXPECT_TRUE(mask.contains(bubble));
        EXPECT_TRUE(mask.contains(sheet->cardRect()));
        EXPECT_EQ(bubble.top(), sheet->cardRect().top() + 16 - 36); // the chip is centred in the 62 row
    }
    panel.model().setMenuOpen(true);
    sheet->tourSheet()->shown();
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel.panelWindow()->rect().contains(sheet->menuRect()));
    if (!mask.isEmpty()) {
        EXPECT_TRUE(panel.panelWindow()->mask().contains(sheet->menuRect()));
    }
    panel.model().setMenuOpen(false);

    // Esc in the practice input closes the panel from inside the input's own key handling.
    QTest::keyClick(sheet->field(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(panel.panelVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(sheet->tourSheet(), nullptr);
}

} // namespace

// A line longer than the field scrolls so that its end, last character and caret, stays in the
// field and clear of "#폴더에 저장" beside it, typed or set.
TEST_F(SheetFixture, ALongLineEndsClearOfTheFolderHint)
{
    const struct {
        const char *what;
        TourSheetConfig cfg;
        bool team;
    } configs[] = {
        {"first capture", kFirst, false},
        {"team tour, to the team", kFirstTeam, true},
        {"team folder step, still personal", kFolderTeam, false},
    };
    const QString line = QStringLiteral("다음 주 화요일 오후 세 시 치과 예약하고 보험 서류까지 챙기기W");
    for (const auto &c : configs) {
        open(c.cfg, {kInbox}, c.team);
        CaptureField *f = sheet->field();
        auto *hint = sheet->findChild<QWidget *>(QStringLiteral("tourPlaceholder"));
        ASSERT_NE(hint, nullptr);
        for (const bool typed : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (typed ? ", typed" : ", set"));
            model.setText(QString());
            QCoreApplication::processEvents();
            if (typed)
                typeText(f, line);
            else
                model.setText(line);
            sheet->shown();
            QCoreApplication::processEvents();
            ASSERT_EQ(f->text(), line);
            ASSERT_TRUE(hint->isVisible());
            const int hintLeft = hint->mapTo(sheet.get(), QPoint(0, 0)).x();
            const int fieldRight = f->mapTo(sheet.get(), QPoint(f->width(), 0)).x();
            const QRect caret = f->cursorRect();
            const int caretRight = f->viewport()->mapTo(sheet.get(), caret.topRight()).x();
            const int viewportRight = f->viewport()->mapTo(sheet.get(), QPoint(f->viewport()->width(), 0)).x();
            EXPECT_LE(fieldRight, hintLeft);
            EXPECT_LE(caretRight, viewportRight);
            EXPECT_GT(f->width(), 100) << "the field keeps room to type in";
        }
    }
}

// Return on a blank line is refused with "한 글자라도 적어야 저장돼요": while it stands the line is
// a notification (a screen reader speaks one as it comes, not a line of text changed in place);
// once the refusal is over it is plain text again.
TEST_F(SheetFixture, TheRefusalOfABlankLineIsANotification)
{
    open(kFirst, {kInbox});
    QWidget *hint = find<QWidget>(QStringLiteral("tourHint"));
    ASSERT_NE(hint, nullptr);
    const auto read = [&] {
        QAccessibleInterface *line = QAccessible::queryAccessibleInterface(hint);
        return line ? QString::number(int(line->role())) + QLatin1Char(' ') + line->text(QAccessible::Name) : QString();
    };
    const QString refused = QString::number(int(QAccessible::Notification)) + QStringLiteral(" 한 글자라도 적어야 저장돼요");
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    EXPECT_EQ(saves, 1);
    model.setShake(true);
    sheet->shown();
    EXPECT_TRUE(waitFor([&] { return read() == refused; }, 1000)) << read().toStdString();

    model.setShake(false);
    sheet->shown();
    EXPECT_TRUE(waitFor([&] { return read().startsWith(QString::number(int(QAccessible::StaticText)) + QLatin1Char(' ')); },
                        1000))
        << read().toStdString();
    EXPECT_NE(read(), refused);
}
