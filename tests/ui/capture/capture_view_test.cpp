// The capture field, sheet and panel offscreen: tag colours that never touch the text, keys
// while an input method composes, what the sheet shows for a model, and the save sequence.
#include "ui/capture/CaptureField.h"
#include "ui/capture/CaptureFlight.h"
#include "ui/capture/CaptureInApp.h"
#include "ui/capture/CapturePanel.h"
#include "ui/text/PendingEdits.h"
#include "ui/capture/CaptureSheet.h"
#include "ui/capture/SheetParts.h"
#include "ui/support.h"
#include "CapturePanelFixture.h"

#include "app/UIState.h"
#include "model/Records.h"
#include "ui/theme/Theme.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QCursor>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace varno;
using namespace varno::capture;

namespace {

struct Fmt {
    int start, length;
    bool faded;
    bool operator==(const Fmt &) const = default;
};

QList<Fmt> colours(const QList<QTextLayout::FormatRange> &ranges)
{
    QList<Fmt> out;
    for (const auto &r : ranges)
        if (r.format.hasProperty(QTextFormat::ForegroundBrush))
            out.append({r.start, r.length, r.format.foreground().color().alphaF() < 0.9});
    return out;
}

TEST(CaptureFieldTags, ColoursKnownTagsAndFadesATrailingNewOne)
{
    struct Case {
        QString shown;
        QStringList folders;
        QList<Fmt> want;
    } cases[] = {
        // The longer name is one tag; the shorter inside it is not coloured; a repeat is coloured twice.
        {QStringLiteral("a #일정 b #일정"), {QStringLiteral("일"), QStringLiteral("일정")}, {{2, 3, false}, {8, 3, false}}},
        // Punctuation right after a tag: no known tag, but a faded trailing tag.
        {QStringLiteral("x #work,"), {QStringLiteral("work")}, {{2, 6, true}}},
        {QStringLiteral("x #new"), {QStringLiteral("work")}, {{2, 4, true}}},
        {QStringLiteral("x #123"), {QStringLiteral("work")}, {}},
        {QStringLiteral("x #work"), {}, {}}, // no folders, nothing coloured
        {QStringLiteral("#work y"), {QStringLiteral("work")}, {{0, 5, false}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(colours(CaptureField::tagFormats(c.shown, c.folders, QColor(Qt::red))), c.want)
            << c.shown.toStdString();

    // A name the store refuses is no new folder: not painted as one.
    const auto refusesTrash = [](const QString &shown) { return !shown.endsWith(QStringLiteral("#휴지통")); };
    EXPECT_EQ(colours(CaptureField::tagFormats(QStringLiteral("x #휴지통"), {QStringLiteral("work")}, QColor(Qt::red),
                                               0.55, refusesTrash)),
              QList<Fmt>{});
    EXPECT_EQ(colours(CaptureField::tagFormats(QStringLiteral("x #장보기"), {QStringLiteral("work")}, QColor(Qt::red),
                                               0.55, refusesTrash)),
              (QList<Fmt>{{2, 4, true}}));
}

TEST(CaptureFieldTags, PaintingNeverTouchesTheTextOrItsUndo)
{
    CaptureField f;
    f.resize(400, 32);
    f.show();
    f.setFolders({QStringLiteral("work")});
    typeText(&f, QStringLiteral("buy #work"));
    const int steps = f.document()->availableUndoSteps();
    EXPECT_EQ(f.text(), QStringLiteral("buy #work"));
    EXPECT_EQ(colours(f.appliedFormats()), (QList<Fmt>{{4, 5, false}}));
    f.setFolders({QStringLiteral("other")});
    f.setFolders({QStringLiteral("work"), QStringLiteral("x")});
    EXPECT_EQ(f.document()->availableUndoSteps(), steps);
    EXPECT_EQ(f.text(), QStringLiteral("buy #work"));
    // The text's own formats stay plain: the colour is the layout's alone.
    QTextCursor c(f.document());
    c.setPosition(6);
    EXPECT_FALSE(c.charFormat().hasProperty(QTextFormat::ForegroundBrush));
    // Emptied by the owner: no colour left.
    f.setText(QString());
    EXPECT_TRUE(colours(f.appliedFormats()).isEmpty());
}

TEST(CaptureFieldKeys, CompositionKeysDoNothingWhileComposing)
{
    CaptureField f;
    f.resize(400, 32);
    f.show();
    f.setFolders({QStringLiteral("장보기")});
    int submits = 0, escapes = 0, tabs = 0;
    std::optional<QString> shown;
    f.onSubmit = [&] { ++submits; };
    f.onEscape = [&] { ++escapes; };
    f.onTab = [&](bool) { ++tabs; };
    f.onShown = [&](const std::optional<QString> &s) { shown = s; };
    typeText(&f, QStringLiteral("우유 #장보"));
    QInputMethodEvent compose(QStringLiteral("기"), {});
    QApplication::sendEvent(&f, &compose);
    EXPECT_EQ(shown, QStringLiteral("우유 #장보기"));
    EXPECT_EQ(f.text(), QStringLiteral("우유 #장보"));
    // The composing syllable takes part in the colouring: the whole tag is known.
    EXPECT_EQ(colours(f.appliedFormats()).value(0), (Fmt{3, 4, false}));
    for (int key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Tab, Qt::Key_Backtab})
        QTest::keyClick(&f, Qt::Key(key));
    EXPECT_EQ(submits + escapes + tabs, 0);
    // The model's text arriving now does not overwrite the syllable.
    f.setText(QStringLiteral("something else"));
    EXPECT_EQ(f.shownText(), QStringLiteral("우유 #장보기"));
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("기"));
    QApplication::sendEvent(&f, &commit);
    EXPECT_EQ(f.text(), QStringLiteral("우유 #장보기"));
    EXPECT_EQ(shown, std::nullopt);
    // A key forwarded in the same turn as the commit still belongs to the input method.
    QTest::keyClick(&f, Qt::Key_Return);
    EXPECT_EQ(submits, 0);
    QCoreApplication::processEvents();
    QTest::keyClick(&f, Qt::Key_Return);
    QTest::keyClick(&f, Qt::Key_Tab);
    QTest::keyClick(&f, Qt::Key_Backtab);
    QTest::keyClick(&f, Qt::Key_Escape);
    EXPECT_EQ(submits, 1);
    EXPECT_EQ(tabs, 2);
    EXPECT_EQ(escapes, 1);
    EXPECT_EQ(f.text(), QStringLiteral("우유 #장보기")); // no tab inserted, Escape empties nothing
}

TEST(CaptureFieldKeys, PastedLineBreaksBecomeSpaces)
{
    CaptureField f;
    f.resize(400, 32);
    f.show();
    f.setFocus();
    QApplication::clipboard()->setText(QStringLiteral("one\ntwo\r\nthree\u2029four"));
    f.paste();
    EXPECT_EQ(f.text(), QStringLiteral("one two three four"));
    EXPECT_EQ(f.document()->blockCount(), 1);
    // Text from the owner is shown with the caret at its end.
    f.setText(QStringLiteral("from the tour"));
    EXPECT_EQ(f.textCursor().position(), 13);
    // A very long line stays one line and scrolls to keep the caret in sight.
    f.setText(QString());
    QApplication::clipboard()->setText(QString(10000, QChar('a')) + QStringLiteral(" #tag"));
    f.paste();
    EXPECT_EQ(f.text().size(), 10005);
    EXPECT_EQ(f.document()->blockCount(), 1);
    EXPECT_GT(f.horizontalScrollBar()->value(), 0);
    const auto caret = f.painter().rect();
    ASSERT_TRUE(caret);
    EXPECT_TRUE(f.viewport()->rect().contains(caret->center().toPoint()));
}

// ---- sheet


TEST_F(SheetTest, ShowsWhatTheModelHolds)
{
    SheetView v = sheetView(model);
    EXPECT_FALSE(v.chip); // one destination: no chip, no key hint
    EXPECT_TRUE(v.placeholder);
    EXPECT_EQ(v.chips, (QStringList{"work", "design"}));
    EXPECT_TRUE(v.tabHint);
    EXPECT_EQ(v.emptyHint, std::nullopt);

    model.setText(QStringLiteral("buy #work"));
    v = sheetView(model);
    EXPECT_FALSE(v.placeholder);
    EXPECT_EQ(v.onChip, QStringLiteral("work")); // highlighted, not picked
    EXPECT_EQ(v.picked, std::nullopt);
    model.setFolder(QStringLiteral("design"));
    v = sheetView(model);
    EXPECT_EQ(v.onChip, QStringLiteral("design"));
    EXPECT_EQ(v.picked, QStringLiteral("design"));

    model.setFolder(std::nullopt);
    model.setText(QStringLiteral("buy #groceries"));
    EXPECT_EQ(sheetView(model).newTag, QStringLiteral("groceries"));
    model.setText(QStringLiteral("buy #") + QString(31, QChar('g')));
    EXPECT_EQ(sheetView(model).newTag, std::nullopt);

    model.setText(QString());
    model.setFolders({kInboxName});
    v = sheetView(model);
    EXPECT_FALSE(v.tabHint);
    EXPECT_EQ(v.emptyHint, QStringLiteral("아직 폴더가 없어요 · 모아둔 일로 들어가요"));
    model.setTarget(Store::CaptureTarget::team(team));
    model.setFolders({});
    EXPECT_EQ(sheetView(model).emptyHint, QStringLiteral("아직 팀 폴더가 없어요"));
}

TEST_F(SheetTest, ShiftTabCyclesDestinationsAndEscapeClosesTheMenuFirst)
{
    CaptureSheet sheet(model, false);
    sheet.resize(sheet.sizeHint());
    sheet.show();
    int closes = 0;
    model.onClose = [&] { ++closes; };
    QTest::keyClick(sheet.field(), Qt::Key_Backtab);
    EXPECT_EQ(model.target(), Store::CaptureTarget::me()); // one destination: nothing changes

    twoTargets();
    model.setFolder(QStringLiteral("work"));
    EXPECT_TRUE(sheet.shown().chip);
    EXPECT_FALSE(sheet.shown().chipTeam);
    QTest::keyClick(sheet.field(), Qt::Key_Backtab);
    EXPECT_EQ(model.target(), Store::CaptureTarget::team(team));
    EXPECT_EQ(model.folder(), std::nullopt);
    EXPECT_TRUE(sheet.shown().chipTeam);
    EXPECT_EQ(sheet.shown().chipName, QStringLiteral("디자인팀"));
    QTest::keyClick(sheet.field(), Qt::Key_Backtab);
    EXPECT_EQ(model.target(), Store::CaptureTarget::me());

    model.setMenuOpen(true);
    EXPECT_EQ(sheet.shown().rows.size(), 2);
    EXPECT_TRUE(sheet.shown().rows.at(0).chosen);
    QTest::keyClick(sheet.field(), Qt::Key_Escape);
    EXPECT_FALSE(model.menuOpen());
    EXPECT_EQ(closes, 0);
    QTest::keyClick(sheet.field(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
}

TEST_F(SheetTest, OnlyTheLiveSheetRecordsTheInputFrame)
{
    QWidget host;
    host.resize(800, 600);
    CaptureSheet floating(model, false, &host);
    CaptureSheet inApp(model, true, &host);
    floating.setGeometry(0, 0, 600, 300);
    inApp.setGeometry(100, 200, 600, 300);
    host.show();
    model.setInAppMode(true);
    EXPECT_EQ(model.inputFrame.topLeft(), inApp.field()->mapTo(&host, QPoint(0, 0)));
    model.setInAppMode(false);
    EXPECT_EQ(model.inputFrame.topLeft(), floating.field()->mapTo(&host, QPoint(0, 0)));
    inApp.move(120, 220); // the in-window sheet moving does not count now
    EXPECT_EQ(model.inputFrame.topLeft(), floating.field()->mapTo(&host, QPoint(0, 0)));
}

TEST_F(SheetTest, CardIsFiveHundredSixtyWideWithTheInputTwentyThreePoints)
{
    CaptureSheet sheet(model, false);
    sheet.resize(sheet.sizeHint());
    sheet.show();
    EXPECT_EQ(sheet.cardRect().width(), 560);
    EXPECT_EQ(sheet.field()->height(), 32);
    EXPECT_DOUBLE_EQ(sheet.field()->document()->defaultFont().pointSizeF(), Brand::nsFont(23, 400).pointSizeF());
}

// ---- panel


TEST_F(PanelTest, ReturnFilesIntoANewFolderAndKeepsThePanelOpen)
{
    panel.show();
    ASSERT_TRUE(panel.panelVisible());
    type(QStringLiteral("우유 사기 #장보기"));
    enter();
    EXPECT_TRUE(store.s().folderOrder.contains(QStringLiteral("장보기")));
    ASSERT_EQ(store.cards(QStringLiteral("장보기")).size(), 1);
    EXPECT_EQ(store.cards(QStringLiteral("장보기")).first().text, QStringLiteral("우유 사기"));
    EXPECT_EQ(panel.model().text(), QString());
    ASSERT_TRUE(panel.model().added());
    EXPECT_EQ(panel.model().added()->where_, QStringLiteral("내 작업 · 장보기"));
    EXPECT_TRUE(panel.panelVisible());
    // Every launch lands once (here at once: no compositor offscreen).
    EXPECT_EQ(launched, 1);
    EXPECT_EQ(landed, 1);

    // The trash is no personal folder: the whole line lands in the inbox, tag and all.
    type(QStringLiteral("버릴 것 #휴지통"));
    EXPECT_EQ(panel.model().newTag(), std::nullopt);
    EXPECT_EQ(colours(panel.sheet()->field()->appliedFormats()), QList<Fmt>{}); // not painted as a new folder
    enter();
    EXPECT_EQ(store.s().inbox.first().text, QStringLiteral("버릴 것 #휴지통"));
    EXPECT_FALSE(store.s().folderOrder.contains(QStringLiteral("휴지통")));

    // Only a tag: nothing is filed, no folder made.
    const qsizetype before = store.s().folderOrder.size();
    type(QStringLiteral("#빈폴더"));
    enter();
    EXPECT_EQ(store.s().folderOrder.size(), before + 0);
}

// Chips, the picked pill and the destination chip choose with the pointer and leave the
// keyboard in the field: the rest of the line goes on where it was.
TEST_F(PanelTest, ClickingChipsKeepsTheKeyboardInTheField)
{
    twoTargets();
    panel.show();
    CaptureField *field = panel.sheet()->field();
    type(QStringLiteral("before "));
    ASSERT_EQ(panel.panelWindow()->focusWidget(), field);
    auto find = [&](const QString &name) -> QAbstractButton * {
        for (auto *b : panel.sheet()->findChildren<QAbstractButton *>())
            if (b->isVisible() && (b->accessibleName() == name || b->objectName() == name))
                return b;
        return nullptr;
    };
    QAbstractButton *chip = find(QStringLiteral("#design"));
    ASSERT_TRUE(chip);
    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_EQ(panel.model().folder(), QStringLiteral("design"));
    EXPECT_EQ(panel.panelWindow()->focusWidget(), field);
    typeText(panel.panelWindow()->focusWidget(), QStringLiteral("after"));
    QTest::keyClick(panel.panelWindow()->focusWidget(), Qt::Key_Return);
    ASSERT_EQ(store.cards(QStringLiteral("design")).size(), 1);
    EXPECT_EQ(store.cards(QStringLiteral("design")).first().text, QStringLiteral("before after"));

    const struct {
        QString name;
    } others[] = {{QStringLiteral("capturePicked")}, {QStringLiteral("captureDestination")}};
    for (const auto &o : others) {
        panel.model().setFolder(QStringLiteral("work"));
        panel.sheet()->shown(); // rendered
        QAbstractButton *b = find(o.name);
        ASSERT_TRUE(b) << o.name.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(panel.panelWindow()->focusWidget(), field) << o.name.toStdString();
    }
}

// The banner that says where the line went is a notification, as the toast is: a screen reader
// speaks it as it comes up, with its words.
TEST_F(PanelTest, TheSavedBannerIsHeardAsANotification)
{
    panel.show();
    type(QStringLiteral("우유 사기"));
    enter();
    panel.sheet()->shown();
    QWidget *banner = panel.sheet()->findChild<QWidget *>(QStringLiteral("captureBanner"));
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(banner);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Notification);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("내 작업 · 모아둔 일에 담았어요 우유 사기"));
}

// A long folder's name gives way in the banner: "에 담았어요" stays whole and the saved line
// keeps room beside it.
TEST(CaptureBanner, ALongFolderNameGivesWayToTheWordsAndTheSavedLine)
{
    QString folder;
    for (int i = 0; i < 1500; ++i)
        folder += QStringLiteral("가나다라마바사")[i % 7];
    for (const QString &where : {folder, QStringLiteral("내 작업 · ") + folder, folder.left(12)}) {
        capture::Banner banner;
        banner.resize(480, banner.sizeHint().height());
        banner.set(where, QStringLiteral("우유 사기"));
        const auto [head, text] = banner.shown();
        SCOPED_TRACE(head.toStdString());
        EXPECT_TRUE(head.endsWith(QStringLiteral("에 담았어요")));
        EXPECT_EQ(text, QStringLiteral("우유 사기"));
        EXPECT_EQ(banner.headline(), where + QStringLiteral("에 담았어요")); // heard whole
    }
}

// Escape drops a line typed in this showing; a line the closing kept (losing the keyboard, the
// key again) stays until it is filed, or brought back and emptied.
TEST_F(PanelTest, EscapeDropsTheLineButLosingTheKeyboardKeepsIt)
{
    panel.show();
    type(QStringLiteral("반쯤 쓴 생각"));
    panel.hide(); // as when the panel loses the keyboard or the hot key closes it
    EXPECT_FALSE(panel.panelVisible());
    panel.show();
    // Offered beside an empty field, named as it shows; ↑ brings it back.
    EXPECT_EQ(panel.model().text(), QString());
    EXPECT_EQ(panel.sheet()->shown().draft, QStringLiteral("반쯤 쓴 생각"));
    QWidget *chip = panel.sheet()->draftChip();
    ASSERT_TRUE(chip->isVisibleTo(panel.sheet()));
    EXPECT_EQ(chip->accessibleName(), QStringLiteral("이전 초안 · 반쯤 쓴 생각"));
    QTest::keyClick(panel.sheet()->field(), Qt::Key_Up);
    EXPECT_EQ(panel.model().text(), QStringLiteral("반쯤 쓴 생각"));
    EXPECT_FALSE(panel.sheet()->shown().draft);
    // Escape puts a line brought back back: it was kept, and stays so.
    QTest::keyClick(panel.sheet()->field(), Qt::Key_Escape);
    EXPECT_FALSE(panel.panelVisible());
    panel.show();
    EXPECT_EQ(panel.model().text(), QString());
    EXPECT_EQ(panel.sheet()->shown().draft, QStringLiteral("반쯤 쓴 생각"));
    // Brought back and emptied, it goes; a line typed fresh goes with Escape.
    QTest::keyClick(panel.sheet()->field(), Qt::Key_Up);
    QTest::keyClick(panel.sheet()->field(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(panel.sheet()->field(), Qt::Key_Backspace);
    type(QStringLiteral("새로 쓴 줄"));
    QTest::keyClick(panel.sheet()->field(), Qt::Key_Escape);
    EXPECT_FALSE(panel.panelVisible());
    panel.show();
    EXPECT_EQ(panel.model().text(), QString());
    EXPECT_FALSE(panel.sheet()->shown().draft);
    EXPECT_TRUE(store.s().inbox.isEmpty());
}

TEST_F(PanelTest, AVanishedTeamFallsBackToMeAndSaysSo)
{
    AppState s = store.s();
    s.teams.first().folders = {TeamFolder{QStringLiteral("기본"), {}}};
    store.setS(s);
    panel.show();
    panel.preset(CapturePreset{Store::CaptureTarget::team(team), std::nullopt});
    ASSERT_EQ(panel.model().target(), Store::CaptureTarget::team(team));
    type(QStringLiteral("팀에 보낼 일 #새팀폴더"));
    // The team leaves while the panel is open.
    s = store.s();
    s.teams.clear();
    store.setS(s);
    enter();
    EXPECT_EQ(panel.model().target(), Store::CaptureTarget::me());
    ASSERT_TRUE(panel.model().failure());
    EXPECT_FALSE(panel.model().added());
    EXPECT_EQ(panel.model().text(), QStringLiteral("팀에 보낼 일 #새팀폴더")); // kept for another try
    EXPECT_EQ(launched, 0);
    EXPECT_EQ(panel.model().targets().size(), 1);
    // The next Return files it into the user's own cards.
    QCoreApplication::processEvents();
    enter();
    EXPECT_TRUE(panel.model().added());
    EXPECT_EQ(store.cards(QStringLiteral("새팀폴더")).size(), 1);
}

TEST_F(PanelTest, NoTrayPointNoFlight)
{
    cloud.reset();
    panel.show();
    type(QStringLiteral("생각"));
    enter();
    EXPECT_EQ(store.s().inbox.size(), 1);
    EXPECT_EQ(launched, 0);
    EXPECT_EQ(landed, 0);
}

TEST(CaptureDim, StopsBelowATopPanel)
{
    const QRect screen(0, 0, 1280, 800);
    const struct {
        QRect available, dim;
    } cases[] = {
        {QRect(0, 24, 1280, 776), QRect(0, 24, 1280, 776)}, // a top panel's strut
        {screen, screen},                                   // no panel
        {QRect(0, 0, 1280, 760), screen},                   // a bottom panel: the dim reaches it
        {QRect(48, 0, 1232, 800), screen},                  // a side dock
        {QRect(48, 30, 1232, 740), QRect(0, 30, 1280, 770)},
        {QRect(), screen},
    };
    for (const auto &c : cases)
        EXPECT_EQ(captureDimRect(screen, c.available), c.dim) << c.available.y() << " " << c.available.height();
    // A second screen beside the first.
    EXPECT_EQ(captureDimRect(QRect(1280, 0, 1024, 768), QRect(1280, 28, 1024, 740)), QRect(1280, 28, 1024, 740));
}

TEST_F(PanelTest, OpensCentredOnTheScreen110BelowItsTop)
{
    panel.show();
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect card = panel.sheet()->cardRect().translated(panel.panelWindow()->pos());
    EXPECT_EQ(card.top(), screen->geometry().top() + 110);
    EXPECT_LE(qAbs(card.center().x() - screen->geometry().center().x()), 1);
    EXPECT_EQ(card.width(), 560);
}

TEST_F(PanelTest, TheTourTakesReturnAndHearsTheClose)
{
    int saves = 0, closes = 0;
    panel.onTourSave = [&] { ++saves; };
    panel.onTourClose = [&] { ++closes; };
    panel.showTour(TourSheetConfig{true, false, {}, {}});
    type(QStringLiteral("연습"));
    enter();
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(store.s().inbox.isEmpty()); // the tour stores its practice card itself
    panel.dismiss();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(panel.model().tour(), std::nullopt);
}

TEST_F(PanelTest, LeavingTheInWindowCaptureGivesTheKeyboardBack)
{
    QWidget window;
    auto *edit = new QLineEdit(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    QList<bool> changes;
    panel.inAppWindow = [&]() -> QWidget * { return &window; };
    panel.onInAppChange = [&](bool on) { changes.append(on); };
    panel.showInApp();
    EXPECT_TRUE(panel.inApp());
    EXPECT_TRUE(panel.model().inAppMode());
    auto *field = new CaptureField(&window); // stands in for the overlay's field
    field->show();
    field->setFocus();
    panel.hide();
    EXPECT_EQ(changes, (QList<bool>{true, false}));
    EXPECT_TRUE(edit->hasFocus());
}

TEST(CaptureFlight, EveryLaunchLandsExactlyOnce)
{
    FlyController fly;
    fly.setForceAnimate(true);
    int landings = 0;
    fly.fly(QPointF(100, 100), QPointF(900, 10), [&] { ++landings; });
    EXPECT_TRUE(fly.inAir());
    // A second flight cuts the first short: it lands at once.
    fly.fly(QPointF(100, 100), QPointF(900, 10), [&] { ++landings; });
    EXPECT_EQ(landings, 1);
    EXPECT_TRUE(waitFor([&] { return landings == 2; }, 3000));
    EXPECT_FALSE(fly.inAir());
    // Cut short at quit.
    fly.fly(QPointF(100, 100), QPointF(900, 10), [&] { ++landings; });
    fly.land();
    EXPECT_EQ(landings, 3);
    ASSERT_TRUE(testwait::pastTimers(FlightStyle::ms)); // the stopped animation never lands it twice
    EXPECT_EQ(landings, 3);
    {
        FlyController gone;
        gone.setForceAnimate(true);
        gone.fly(QPointF(0, 0), QPointF(10, 10), [&] { ++landings; });
    }
    EXPECT_EQ(landings, 4);
}

TEST(CaptureFlight, PathArcsAboveTheLineAndShrinksAtTheEnd)
{
    const QPointF start(0, 100), mid(45, 95), end(100, 110);
    const FlightFrame a = FlyController::frameAt(start, mid, end, 0);
    const FlightFrame z = FlyController::frameAt(start, mid, end, 1);
    EXPECT_EQ(a.centre, start);
    EXPECT_EQ(z.centre, end);
    EXPECT_DOUBLE_EQ(z.scale, 0.55);
    EXPECT_DOUBLE_EQ(z.opacity, 0.2);
    EXPECT_FALSE(FlyController::pillImage(2).isNull());
}

// At the window's minimum size the column is narrower than the card: the card narrows, 16 in
// from each side, and the input row's "#폴더에 저장" stays whole inside it.
TEST_F(SheetTest, InWindowOverlayFitsANarrowWindow)
{
    QWidget window;
    window.resize(760, 560);
    CaptureInAppOverlay overlay(model, nullptr, &window);
    for (const int width : {760, 540, 480}) {
        overlay.setGeometry(0, 0, width, 560);
        window.show();
        overlay.show();
        const QRect card = overlay.sheet()->cardRect().translated(overlay.sheet()->pos());
        EXPECT_GE(card.left(), 16) << width;
        EXPECT_LE(card.right(), width - 1 - 16) << width;
        EXPECT_EQ(card.width(), std::min(560, width - 32)) << width;
        QLabel *hint = nullptr;
        for (QLabel *l : overlay.sheet()->findChildren<QLabel *>())
            if (l->text() == QStringLiteral("#폴더에 저장"))
                hint = l;
        ASSERT_TRUE(hint);
        const QRect shown = QRect(hint->mapTo(&overlay, QPoint(0, 0)), hint->size());
        EXPECT_TRUE(card.contains(shown)) << width;
        EXPECT_GE(hint->width(), hint->sizeHint().width()) << width;
    }
}

TEST_F(SheetTest, InWindowOverlayFollowsCaptureOpenAndClosesOnTheDim)
{
    UIState ui;
    QWidget window;
    window.resize(900, 700);
    CaptureInAppOverlay overlay(model, &ui, &window);
    overlay.setGeometry(window.rect());
    window.show();
    int closes = 0;
    model.onClose = [&] { ++closes; };
    EXPECT_FALSE(overlay.isVisible());
    ui.setCaptureOpen(true);
    EXPECT_TRUE(waitFor([&] { return overlay.isVisible(); }));
    const QRect card = overlay.sheet()->cardRect().translated(overlay.sheet()->pos());
    EXPECT_EQ(card.top(), 72);
    QWidget *under = overlay.childAt(card.center());
    ASSERT_TRUE(under);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(&overlay, card.center())); // on the card: stays
    EXPECT_EQ(closes, 0);
    QTest::mouseClick(&overlay, Qt::LeftButton, {}, QPoint(5, 650));
    EXPECT_EQ(closes, 1);
    ui.setCaptureOpen(false);
    EXPECT_TRUE(waitFor([&] { return !overlay.isVisible(); }));
}

} // namespace
