// Keys typed into varno's own window between the capture key's chord and the moment the app
// hears it (a desktop's command comes a few hundred milliseconds late) reach the window first and
// show nowhere: the capture the key opens takes them, so it files the whole line. After the key
// closes a capture, the keys typed on at once that the window gets and leaves go on its draft.
#include "ui/capture/CaptureField.h"
#include "ui/capture/CaptureInApp.h"
#include "ui/capture/CapturePanel.h"
#include "ui/capture/CaptureSheet.h"
#include "ui/capture/StrayKeys.h"

#include "store/Store.h"
#include "support/Wait.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace varno;
using namespace varno::capture;

namespace {

TEST(StrayRule, WhichKeysAreTheLine)
{
    struct Row {
        const char *name;
        std::vector<StrayKey> keys;
        qint64 now;
        const char *line;
    };
    const QString chord; // the chord's trace
    const auto k = [](qint64 ms, const char *t) { return StrayKey{ms, QString::fromLatin1(t)}; };
    const std::vector<Row> rows = {
        {"nothing typed", {}, 1000, ""},
        {"after the chord's trace, every key since it", {k(100, "x"), {900, chord}, k(1050, "q"), k(1120, "u")}, 1300, "qu"},
        {"the last trace counts", {{500, chord}, k(600, "a"), {900, chord}, k(1050, "q")}, 1300, "q"},
        {"a trace with no key after it: nothing", {k(800, "a"), {900, chord}}, 1300, ""},
        {"no trace: the run just before the key", {k(1000, "q"), k(1070, "u"), k(1140, "i")}, 1300, "qui"},
        {"no trace: a gap ends the run", {k(100, "o"), k(1200, "q"), k(1270, "u")}, 1400, "qu"},
        {"no trace: keys too long before the key are not its", {k(100, "o"), k(900, "x")}, 2500, ""},
        {"a trace too long before the key is no trace", {{100, chord}, k(1000, "q"), k(1500, "u")}, 1700, "qu"},
        {"a slow typist's run", {k(1000, "q"), k(1150, "u"), k(1300, "i")}, 1500, "qui"},
        {"a trace holds longer than a run: a loaded desktop's command", {{100, chord}, k(300, "q"), k(370, "u")}, 2400, "qu"},
        {"after the trace, up to the line's Return", {{900, chord}, k(1050, "q"), k(1120, "\n"), k(1200, "x")}, 1300, "q"},
        {"no trace: the run a Return ended", {k(1000, "q"), k(1070, "u"), k(1140, "\n")}, 1300, "qu"},
        {"no trace: keys after a Return are a new run", {k(1000, "o"), k(1070, "\n"), k(1140, "q")}, 1300, "q"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(StrayRule::line(r.keys, r.now), QString::fromLatin1(r.line));
    }
}

// varno's main window in front, a control in it that takes no letters (a list, say), and capture
// in it as the key opens it.
struct MainWindow : ::testing::Test {
    MainWindow() : store(opts()), panel(store)
    {
        auto *column = new QVBoxLayout(&win);
        list->setFocusPolicy(Qt::StrongFocus);
        column->addWidget(list);
        overlay = new CaptureInAppOverlay(panel.model(), nullptr, &win);
        overlay->hide();
        panel.build();
        panel.desktopBringsKey = true;
        panel.inAppWindow = [this]() -> QWidget * { return &win; };
        panel.onInAppChange = [this](bool on) {
            overlay->setGeometry(win.rect());
            overlay->setVisible(on);
            if (on)
                overlay->sheet()->field()->requestFocus();
        };
        panel.strayKeys()->now = [this] { return clock; };
        win.resize(700, 500);
        win.show();
        win.activateWindow();
        list->setFocus();
    }
    Store::Options opts()
    {
        Store::Options o;
        o.folder = dir.path();
        o.saveDelay = 3600;
        return o;
    }
    bool ready() { return QTest::qWaitForWindowActive(&win) && list->hasFocus(); }
    // Through the platform's way in, as the display server's keys come, at 70 ms a key.
    void type(const char *text)
    {
        for (const char *c = text; *c; ++c) {
            QTest::keyClick(win.windowHandle(), *c);
            clock += 70;
        }
    }
    void enter() { QTest::keyClick(win.windowHandle(), Qt::Key_Return); }
    // The desktop's chord as the window sees it: its modifiers go down and up, the space is the
    // desktop's.
    void chord()
    {
        QTest::keyPress(win.windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
        QTest::keyPress(win.windowHandle(), Qt::Key_Alt, Qt::ShiftModifier | Qt::AltModifier);
        clock += 40;
        QTest::keyRelease(win.windowHandle(), Qt::Key_Alt, Qt::ShiftModifier);
        QTest::keyRelease(win.windowHandle(), Qt::Key_Shift, Qt::NoModifier);
        clock += 110;
    }
    bool fieldHasKeyboard() { return overlay->sheet()->field()->hasFocus(); }
    QStringList inbox() const
    {
        QStringList out;
        for (const auto &c : store.s().inbox)
            out << c.text;
        return out;
    }

    QTemporaryDir dir;
    Store store;
    CapturePanel panel;
    QWidget win;
    QWidget *list = new QWidget(&win);
    CaptureInAppOverlay *overlay = nullptr;
    qint64 clock = 100000;
};

TEST_F(MainWindow, TheKeysTypedBeforeTheKeyCameAreTheLinesStart)
{
    ASSERT_TRUE(ready());
    struct Row {
        const char *name;
        bool trace;      // the window saw the chord's modifiers
        const char *before; // typed before the chord, into the window: not the line's
        const char *early;  // typed after the chord, before the app heard the key
    };
    const Row rows[] = {
        {"the chord seen", true, "zz", "quic"},
        {"the chord unseen", false, "", "qu"},
        {"the command right after the chord", true, "", ""},
    };
    int n = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const QString line = QStringLiteral("quick note %1").arg(++n);
        type(r.before);
        clock += 2000;
        if (r.trace)
            chord();
        type(r.early);
        panel.showInAppByKey();
        type(line.mid(int(strlen(r.early))).toLatin1().constData());
        ASSERT_TRUE(testwait::until([&] { return fieldHasKeyboard() && panel.model().text() == line; }, 2000))
            << panel.model().text().toStdString();
        enter();
        ASSERT_FALSE(inbox().isEmpty());
        EXPECT_EQ(inbox().first(), line);
        panel.hide();
        QCoreApplication::processEvents();
        clock += 2000;
    }
    EXPECT_EQ(inbox().size(), 3);
}

// The capture left open in the window after filing, closed by the key again with a line typed on
// at once: the keys given to the field after the chord and those the window gets after the key
// make one draft, apart from what the field held before the chord; a Return ends it.
TEST_F(MainWindow, TheLineTypedOnAfterTheKeyClosedCaptureIsKept)
{
    ASSERT_TRUE(ready());
    panel.showInAppByKey();
    ASSERT_TRUE(testwait::until([&] { return fieldHasKeyboard(); }, 2000));
    type("first");
    enter();
    ASSERT_EQ(inbox(), QStringList{QStringLiteral("first")});
    ASSERT_TRUE(panel.inApp()) << "capture in the window no longer stays open after filing";

    type("old");
    chord();
    type("ne"); // into the open field, before the key's command came
    enter();    // held for the command: no glued card
    EXPECT_EQ(inbox(), QStringList{QStringLiteral("first")});
    panel.hideByKey();
    ASSERT_FALSE(panel.inApp());
    type("xt line");
    enter();
    type("later");
    ASSERT_EQ(panel.model().drafts().size(), 2) << "the lines were glued or a piece kept apart";
    EXPECT_EQ(panel.model().drafts().at(0).text, QStringLiteral("next line"));
    EXPECT_EQ(panel.model().drafts().at(1).text, QStringLiteral("old"));
    EXPECT_EQ(inbox(), QStringList{QStringLiteral("first")});

    // An Alt pressed alone in the open capture looks like the chord: a Return then waits for a
    // command, and with none coming, files.
    clock += 3000;
    panel.showInAppByKey();
    ASSERT_TRUE(testwait::until([&] { return fieldHasKeyboard(); }, 2000));
    chord();
    type("alone");
    enter();
    EXPECT_EQ(inbox().size(), 1);
    ASSERT_TRUE(testwait::until([&] { return inbox().size() == 2; }, 5000)) << "the Return never filed";
    EXPECT_EQ(inbox().first(), QStringLiteral("alone"));
    panel.hide();

    // Opened by the key again later: the keys after the Return are no line of its.
    clock += 3000;
    panel.showInAppByKey();
    EXPECT_EQ(panel.model().text(), QString());
}

} // namespace
