// The whole first-launch tour in the real app on an X desktop: openbox (without its own Alt+Space
// binding, so the app's grab stands), xcompmgr, a Korean input method, and trayer where a tray
// is wanted. Each step is driven the way a user would: the pointer, the real hot key, Hangul
// typed through ibus. Runs as: xvfb-run dbus-run-session -- test_tour_e2e_x11.
// With VARNO_TOUR_SHOTS=<folder> every step also leaves a screenshot there.
#include "support/Wait.h"
#include "ui/ShownTexts.h"
#include "platform/X11.h"
#include "platform/tray/Tray.h"
#include "support/Desktop.h"
#include "support/Hangul.h"
#include "support/Keys.h"
#include "support/Pointer.h"
#include "support/RealApp.h"
#include "ui/capture/CaptureField.h"
#include "ui/capture/CaptureModel.h"
#include "ui/capture/CapturePanel.h"
#include "ui/capture/TourSheet.h"
#include "ui/menubar/PopoverParts.h"
#include "ui/menubar/MenuPopoverView.h"
#include "ui/menubar/StatusItemController.h"
#include "ui/menubar/StatusPill.h"
#include "ui/parts/PlainButton.h"
#include "ui/tour/TourRun.h"
#include "ui/tour/TourTips.h"
#include "ui/workspace/WorkspaceView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <xcb/shape.h>

using namespace varno;
using namespace varno::capture;
using namespace varno::tour;
using namespace varno::workspace;

// Conditions get generous time: a loaded build machine may be slow to map a window.

namespace {

QString run(const QString &tool, const QStringList &args)
{
    QProcess p;
    p.start(tool, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString xdotool(const QStringList &args)
{
    return run(QStringLiteral("xdotool"), args);
}

// Where `w` stands among the root's children, bottom first; -1 when it is not one of them.
qsizetype stackIndex(QWidget *w)
{
    if (!w)
        return -1;
    xcb_connection_t *c = platform::x11::connection();
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, platform::x11::rootWindow()), nullptr);
    if (!tree)
        return -1;
    qsizetype at = -1;
    const xcb_window_t *kids = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
        if (kids[i] == xcb_window_t(w->winId()))
            at = i;
    free(tree);
    return at;
}

quint64 activeWindow()
{
    return xdotool({QStringLiteral("getactivewindow")}).toULongLong();
}

void clickAt(const QPoint &at)
{
    ASSERT_TRUE(testpointer::arriveAt(at)) << "the pointer never reached " << at.x() << "," << at.y();
    ASSERT_TRUE(testpointer::click());
}

// A click on the middle of `w` once its entrance has brought it to rest.
void click(QWidget *w)
{
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(testpointer::settled(w)) << "it never came to rest";
    QString why;
    ASSERT_TRUE(testpointer::reach(w, w->rect().center(), 1000, &why)) << why.toStdString();
    ASSERT_TRUE(testpointer::click());
}

// One key at a time into a window here, each once the input method has answered the one before
// (the engine hands a key's release back after whatever its press made).
void typeKeys(const QStringList &keys)
{
    for (const QString &k : keys)
        ASSERT_TRUE(testkeys::type(k)) << "no window here got " << k.toStdString();
}

// Two-set keys of the Hangul layout for the texts typed here.
QStringList keysOf(const char *latin)
{
    QStringList out;
    for (const char *c = latin; *c; ++c) {
        if (*c == ' ')
            out << QStringLiteral("space");
        else if (*c == '#')
            out << QStringLiteral("numbersign");
        else
            out << QString(QLatin1Char(*c));
    }
    return out;
}

QAbstractButton *buttonIn(QWidget *root, const QString &text)
{
    if (!root)
        return nullptr;
    for (auto *b : root->findChildren<QAbstractButton *>()) {
        const auto *plain = qobject_cast<parts::PlainButton *>(b);
        if ((plain ? plain->labelText() : b->text()) == text && b->isVisible())
            return b;
    }
    return nullptr;
}

bool showsText(QWidget *root, const QString &text)
{
    if (!root)
        return false;
    return testui::shownTexts(root, true).contains(text);
}

// The rectangles of `w`'s X input shape; -1 when the server gives no answer.
int inputRectangles(QWidget *w)
{
    xcb_connection_t *c = platform::x11::connection();
    xcb_shape_get_rectangles_reply_t *r = xcb_shape_get_rectangles_reply(
        c, xcb_shape_get_rectangles(c, xcb_window_t(w->winId()), XCB_SHAPE_SK_INPUT), nullptr);
    if (!r)
        return -1;
    const int n = xcb_shape_get_rectangles_rectangles_length(r);
    free(r);
    return n;
}

class TourE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        desktop = new testdesk::Desktop();
        ready = desktop->startWindowManager(testdesk::openboxConfigWithoutAltSpace(home().path())) && desktop->startCompositor();
    }
    static void TearDownTestSuite()
    {
        delete desktop;
        desktop = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(ready) << "openbox and xcompmgr did not take the screen"; }
    static QTemporaryDir &home()
    {
        static QTemporaryDir d;
        return d;
    }

    void launch()
    {
        app = &real.launch({.teamSync = true, .realHotKeys = true, .stateDirEnv = true});
        tour = dynamic_cast<TourRun *>(&app->tour());
        capture = dynamic_cast<CapturePanel *>(app->capture());
        status = dynamic_cast<menubar::StatusItemController *>(app->status());
    }
    void TearDown() override
    {
        real.terminate();
    }

    // The cards that must never take the keyboard.
    bool quietCardActive() const
    {
        const quint64 active = activeWindow();
        TourWindows *w = tour->windows();
        for (TourPanel *p : {&w->coach(), &w->mate(), &w->toast()})
            if (p->window() && p->window()->testAttribute(Qt::WA_WState_Created) && p->window()->winId() == active)
                return true;
        return false;
    }

    void shot(const char *name)
    {
        const QString folder = qEnvironmentVariable("VARNO_TOUR_SHOTS");
        if (folder.isEmpty())
            return;
        QTest::qWait(700); // entrances settle
        QDir().mkpath(folder);
        const QString file = QString::fromLatin1(name) + shotTag + QStringLiteral(".png");
        // imagemagick's import is what the machines have (scrot is not installed everywhere).
        run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QDir(folder).filePath(file)});
    }

    // Hangul on for the session, the field as it was and nothing composed.
    void ensureHangul(CaptureField *field) { ASSERT_TRUE(hangul::ensureOn([field] { return field->text(); })); }

    CaptureField *sheetField() const
    {
        QWidget *panel = capture ? capture->panelWindow() : nullptr;
        auto *sheet = panel ? panel->findChild<TourCaptureSheet *>() : nullptr;
        return sheet ? sheet->field() : nullptr;
    }

    // The hot key opens the guided sheet; the line is typed in Hangul and saved with Return.
    void typeInSheet(const char *latin, const QString &expected)
    {
        const TourStep before = tour->tour().step();
        xdotool({QStringLiteral("key"), QStringLiteral("alt+space")});
        WAIT_FOR(tour->tour().step() == TourStep::sheet, 3000);
        WAIT_FOR(capture->panelVisible() && sheetField(), 3000);
        CaptureField *field = sheetField();
        WAIT_FOR(QGuiApplication::focusWindow() == capture->panelWindow()->windowHandle() && field->hasFocus(), 3000);
        QTest::qWait(300); // the input context attaches to the focused window
        ensureHangul(field);
        ASSERT_EQ(field->text(), QString());
        typeKeys(keysOf(latin));
        shot(before == TourStep::keys ? "03-sheet" : "06-sheet-folder");
        // The first Return finishes an open syllable; the next one saves.
        typeKeys({QStringLiteral("Return")});
        WAIT_FOR(!field->composing(), 2000);
        ASSERT_EQ(capture->model().text(), expected);
        if (tour->tour().step() == TourStep::sheet) // the panel closes on it: the release goes elsewhere
            xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        WAIT_FOR(tour->tour().step() != TourStep::sheet, 3000);
        WAIT_FOR(!capture->panelVisible(), 3000);
    }

    QJsonObject storedState() const
    {
        QFile f(QDir(real.dir.path()).filePath(QStringLiteral("state.json")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }

    inline static testdesk::Desktop *desktop = nullptr;
    inline static bool ready = false;
    QString shotTag; // tells the screenshots of the two tray cases apart
    testapp::RealApp real;
    AppDelegate *app = nullptr;
    TourRun *tour = nullptr;
    CapturePanel *capture = nullptr;
    menubar::StatusItemController *status = nullptr;
};

// Welcome card, keys card, the hot key's sheet: the steps both tray cases share.
#define RUN_TO_SAVED()                                                                                                 \
    do {                                                                                                               \
        QElapsedTimer clock;                                                                                           \
        clock.start();                                                                                                 \
        launch();                                                                                                      \
        ASSERT_NE(tour, nullptr);                                                                                      \
        ASSERT_NE(capture, nullptr);                                                                                   \
        ASSERT_NE(status, nullptr);                                                                                    \
        ASSERT_TRUE(tour->available());                                                                                \
        ASSERT_EQ(app->hotKey()->status(), HotKey::Status::registered) << "the window manager left Alt+Space free";   \
        TourWindows *w = tour->windows();                                                                              \
        EXPECT_FALSE(w->welcome().visible());                                                                          \
        WAIT_FOR(w->welcome().visible(), 3000);                                                                        \
        EXPECT_GE(clock.elapsed(), 350) << "the card waits a moment after launch";                                     \
        EXPECT_TRUE(app->window() == nullptr || !app->window()->isVisible()) << "no main window on a first launch";    \
        shot("01-welcome");                                                                                            \
        click(buttonIn(w->welcome().card(), QStringLiteral("30초 둘러보기")));                                         \
        WAIT_FOR(tour->tour().step() == TourStep::keys, 3000);                                                         \
        WAIT_FOR(w->coach().visible(), 3000);                                                                          \
        EXPECT_FALSE(quietCardActive());                                                                               \
        shot("02-keys");                                                                                               \
        typeInSheet("dndb tkrl", QStringLiteral("우유 사기"));                                                         \
        WAIT_FOR(tour->tour().step() == TourStep::saved, 3000);                                                        \
        /* The line flies to the cloud in a window that takes no click. */                                            \
        for (QWidget *top : QApplication::topLevelWidgets())                                                           \
            if (top->objectName() == QStringLiteral("captureFlight") && top->isVisible()) {                            \
                EXPECT_EQ(inputRectangles(top), 0);                                                                    \
            }                                                                                                          \
        QStringList inbox;                                                                                             \
        for (const Card &c : app->store().cards(QStringLiteral("모아둔 일")))                                          \
            inbox << c.text;                                                                                           \
        EXPECT_EQ(inbox, QStringList{QStringLiteral("우유 사기")});                                                    \
        WAIT_FOR(w->coach().visible() && w->coach().signature().startsWith(QStringLiteral("saved")), 3000);            \
        /* The "+1" still in flight passes over the saved card, not under it. */                                      \
        if (QWidget *fly = capture->flights().window(); fly && fly->isVisible()) {                                     \
            EXPECT_GT(stackIndex(fly), stackIndex(w->coach().window()));                                               \
        }                                                                                                              \
        EXPECT_FALSE(quietCardActive());                                                                               \
    } while (0)

// Picks the saved line in the open popover: it becomes the thing in progress.
#define PICK_IN_POPOVER()                                                                                              \
    do {                                                                                                               \
        WAIT_FOR(tour->tour().step() == TourStep::picking, 3000);                                                      \
        WAIT_FOR(status->popoverOpen() && status->view(), 3000);                                                       \
        WAIT_FOR(!tour->windows()->coach().visible(), 3000); /* never over the popover */                            \
        shot("04b-picking");                                                                                           \
        auto *offer = status->view()->findChild<menubar::OfferBox *>();                                                \
        ASSERT_NE(offer, nullptr);                                                                                     \
        click(offer->button());                                                                                        \
        WAIT_FOR(tour->tour().step() == TourStep::pinned, 3000);                                                       \
        ASSERT_TRUE(app->store().s().now.has_value());                                                                 \
        EXPECT_EQ(app->store().s().now->title, QStringLiteral("우유 사기"));                                           \
    } while (0)

} // namespace

TEST_F(TourE2E, PersonalTourFromFirstLaunchToTheLastTip)
{
    testdesk::Desktop tray;
    ASSERT_TRUE(tray.startTray());
    RUN_TO_SAVED();
    TourWindows *w = tour->windows();
    ASSERT_EQ(status->tray(), tray::TrayKind::xembed);

    // The saved card stands under the tray item; a press on the item opens the pick. The line
    // flies to the cloud first, and the tray docks the pill again as its count changes: the
    // press waits for both.
    auto flying = [] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->objectName() == QStringLiteral("captureFlight") && top->isVisible())
                return true;
        return false;
    };
    WAIT_FOR(!flying(), 3000);
    WAIT_FOR(status->itemRect().has_value(), 3000);
    QRect item = *status->itemRect();
    int still = 0;
    WAIT_FOR(([&] {
                 QTest::qWait(300);
                 const QRect now = status->itemRect().value_or(QRect());
                 still = now == item && status->dock()->docked() ? still + 1 : 0;
                 item = now;
                 return still >= 3;
             }()),
             5000);
    const QRect card(w->coach().window()->geometry().topLeft() + w->coach().window()->inset(), w->coach().card()->size());
    EXPECT_EQ(card.width(), 300);
    EXPECT_GT(card.top(), item.bottom());
    EXPECT_LT(card.top() - item.bottom(), 40);
    shot("04-saved-tray");
    clickAt(item.center());
    PICK_IN_POPOVER();
    WAIT_FOR(w->coach().visible() && w->coach().signature().startsWith(QStringLiteral("pinned")), 3000);
    EXPECT_FALSE(quietCardActive());
    shot("05-pinned");

    // "다음", then the folder line: a new folder is made and the card goes in it.
    click(buttonIn(w->coach().card(), QStringLiteral("다음")));
    WAIT_FOR(tour->tour().step() == TourStep::folder, 3000);
    WAIT_FOR(w->coach().visible() && w->coach().signature().startsWith(QStringLiteral("folder")), 3000);
    EXPECT_FALSE(quietCardActive());
    typeInSheet("wkdqhrl #dugod", QStringLiteral("장보기 #여행"));
    WAIT_FOR(tour->tour().step() == TourStep::folderSaved, 3000);
    EXPECT_TRUE(app->store().captureFolders(Store::CaptureTarget::me()).contains(QStringLiteral("여행")));
    QStringList trip;
    for (const Card &c : app->store().cards(QStringLiteral("여행")))
        trip << c.text;
    EXPECT_EQ(trip, QStringList{QStringLiteral("장보기")});
    WAIT_FOR(w->coach().visible() && showsText(w->coach().card(), QStringLiteral("새 폴더 #여행을 만들고 넣었어요.")),
             3000);
    EXPECT_FALSE(quietCardActive());
    shot("07-folder-saved");

    // "앱 열어보기": the main window with the first tip over the thing in progress.
    click(buttonIn(w->coach().card(), QStringLiteral("앱 열어보기")));
    WAIT_FOR(tour->tour().step() == TourStep::appTips, 3000);
    WAIT_FOR(app->window() && app->window()->isVisible(), 3000);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->window(), 5000));
    WAIT_FOR(!w->coach().visible(), 3000);
    auto *tips = app->window()->findChild<TourTips *>();
    auto *workspace = app->window()->findChild<WorkspaceView *>();
    ASSERT_NE(tips, nullptr);
    ASSERT_NE(workspace, nullptr);
    WAIT_FOR(tips->shown().kind != tourtips::View::Kind::none && tips->card() && tips->card()->isVisible(), 3000);
    EXPECT_EQ(tips->shown().target, Tour::Target::title);
    WAIT_FOR(!tips->anchorRect().isEmpty(), 3000);
    shot("08-first-tip");

    // Each tip answered the way it asks: the title pressed, "다음", "할 일" pressed.
    clickAt(workspace->mapToGlobal(tips->anchorRect().center().toPoint()));
    WAIT_FOR(tour->tour().tip() == 1, 3000);
    WAIT_FOR(tips->shown().target == Tour::Target::memo && tips->card() && tips->card()->isVisible(), 3000);
    click(buttonIn(tips->card(), QStringLiteral("다음")));
    WAIT_FOR(tour->tour().tip() == 2, 3000);
    WAIT_FOR(tips->shown().target == Tour::Target::works && !tips->anchorRect().isEmpty(), 3000);
    ASSERT_TRUE(testpointer::settled(tips->card())) << "the tip never came to rest";
    clickAt(workspace->mapToGlobal(tips->anchorRect().center().toPoint()));
    WAIT_FOR(tips->shown().kind == tourtips::View::Kind::closing && tips->card() && tips->card()->isVisible(), 3000);
    shot("09-closing");
    click(buttonIn(tips->card(), QStringLiteral("시작하기")));
    WAIT_FOR(!tour->active(), 3000);

    // Both marks reach the state file.
    WAIT_FOR(storedState().value(QStringLiteral("onboarded")).toBool(), 5000);
    WAIT_FOR(storedState().value(QStringLiteral("tours")).toArray().contains(QStringLiteral("personal")), 5000);
}

TEST_F(TourE2E, WithoutATrayTheSavedCardOpensThePick)
{
    ASSERT_EQ(tray::xembedTrayOwner(), 0u);
    shotTag = QStringLiteral("-notray");
    RUN_TO_SAVED();
    TourWindows *w = tour->windows();
    ASSERT_EQ(status->tray(), tray::TrayKind::none);
    QAbstractButton *open = buttonIn(w->coach().card(), QStringLiteral("구름 열어보기"));
    ASSERT_NE(open, nullptr);
    shot("04-saved");
    click(open);
    PICK_IN_POPOVER();
    WAIT_FOR(w->coach().visible() && w->coach().signature().startsWith(QStringLiteral("pinned")), 3000);
}
