// Quick capture in the composed application: an open in-window capture owns the window, so a
// menu command closes it first (the typed line waits for the next showing) and what the command
// opens has the keyboard and Escape; and the quit key works from the floating panel.
#include "support/RealApp.h"
#include "support/Wait.h"
#include "ui/support.h"
#include "ui/capture/CaptureField.h"
#include "ui/capture/CaptureInApp.h"
#include "ui/capture/CapturePanel.h"
#include "ui/capture/CaptureSheet.h"
#include "ui/now/PickPopover.h"

#include <QAction>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace varno;

namespace {

AppState stateOnDisk(const QString &folder)
{
    StoreOptions o;
    o.folder = folder;
    Store read(o);
    return read.s();
}

capture::CaptureField *inWindowField(AppDelegate &app)
{
    auto *overlay = app.window()->findChild<capture::CaptureInAppOverlay *>();
    return overlay ? overlay->sheet()->field() : nullptr;
}

bool focusWithin(const QWidget *w)
{
    const QWidget *f = QApplication::focusWidget();
    return w && f && (f == w || w->isAncestorOf(f));
}

TEST(CaptureInWindow, AMenuCommandClosesItFirstAndWhatOpensTakesTheKeys)
{
    struct Case {
        const char *action;
        bool closes;                                     // the command closes the capture first
        std::function<bool(AppDelegate &)> opened = {};  // what it opened is there
        std::function<QWidget *(AppDelegate &)> keys = {}; // what then has the keyboard and Escape
    };
    const auto picker = [](AppDelegate &app) -> QWidget * {
        for (now::PickPopover *p : app.window()->findChildren<now::PickPopover *>())
            if (p->isVisible())
                return p;
        return nullptr;
    };
    const Case cases[] = {
        {"menuPick", true, [](AppDelegate &app) { return app.ui().pickOpen(); }, picker},
        {"menuGo.works", true, [](AppDelegate &app) { return app.ui().pane() == Pane::works; }},
        {"menuSettings", true, [](AppDelegate &app) { return app.ui().pane() == Pane::account; }},
        {"menuShortcuts", true, [](AppDelegate &app) { return app.ui().pane() == Pane::shortcuts; }},
        {"menuSearch", true, [](AppDelegate &app) { return app.ui().pane() == Pane::archive; }},
        // The edit menu acts on the capture's own field.
        {"menuSelectAll", false},
    };
    const QString line = QStringLiteral("회의 전에 자료 보내기");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        testapp::RealApp real;
        ASSERT_TRUE(real.seed(testapp::kOnboarded));
        AppDelegate &app = real.launch();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.window(), 5000));
        app.store().addToInbox(QStringLiteral("보고서 쓰기"));
        QAction *capture = app.action(QStringLiteral("menuCapture"));
        QAction *command = app.action(QString::fromLatin1(c.action));
        ASSERT_TRUE(capture && command);

        capture->trigger(); // Ctrl+N
        ASSERT_TRUE(app.capture()->inApp());
        capture::CaptureField *field = inWindowField(app);
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(waitFor([&] { return field->hasFocus(); }, 5000));
        typeText(field, line);

        command->trigger(); // chosen from the menu bar, which the dim leaves uncovered
        if (!c.closes) {
            EXPECT_TRUE(app.capture()->inApp());
            EXPECT_TRUE(field->hasFocus());
            app.capture()->hide();
            continue;
        }
        EXPECT_FALSE(app.capture()->inApp());
        EXPECT_FALSE(app.ui().captureOpen());
        if (c.opened) {
            EXPECT_TRUE(waitFor([&] { return c.opened(app); }, 5000));
        }
        if (c.keys) {
            QWidget *opened = nullptr;
            ASSERT_TRUE(waitFor([&] { return (opened = c.keys(app)) && focusWithin(opened); }, 5000))
                << "the keyboard is with " << (QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName()) : "nobody");
            // Escape closes what opened, and nothing else is left waiting for it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            EXPECT_TRUE(waitFor([&] { return !app.ui().pickOpen(); }, 5000));
        }
        // The line waits for the next showing (the capture button; Ctrl+N stays with a text field
        // that has the keyboard).
        app.ui().onOpenCapture(std::nullopt);
        ASSERT_TRUE(app.capture()->inApp());
        EXPECT_EQ(inWindowField(app)->text(), QString());
        auto *panel = dynamic_cast<capture::CapturePanel *>(app.capture());
        ASSERT_NE(panel, nullptr);
        ASSERT_FALSE(panel->model().drafts().isEmpty());
        EXPECT_EQ(panel->model().drafts().first().text, line);
        panel->model().recallDraft();
        EXPECT_EQ(inWindowField(app)->text(), line);
        EXPECT_TRUE(app.store().s().inbox.size() == 1);
        app.capture()->hide();
    }
}

// The composed app and its floating capture panel, with the quit command heard instead of
// carried out: the quit itself would end the test's own event loop.
struct QuitHeard {
    testapp::RealApp real;
    capture::CapturePanel *panel = nullptr;
    std::optional<QSignalSpy> quits;

    void launch()
    {
        ASSERT_TRUE(real.seed(testapp::kOnboarded));
        AppDelegate &app = real.launch();
        panel = dynamic_cast<capture::CapturePanel *>(app.capture());
        ASSERT_NE(panel, nullptr);
        QAction *quit = app.action(QStringLiteral("menuQuit"));
        ASSERT_NE(quit, nullptr);
        QObject::disconnect(quit, &QAction::triggered, nullptr, nullptr);
        quits.emplace(quit, &QAction::triggered);
    }
};

// Ctrl+Q quits from the floating panel while it has the keyboard, as from the window: a line saved
// a moment before is on disk, and so is the line not yet filed, kept in an inbox card of its own.
TEST(CaptureFloating, TheQuitKeyQuitsFromThePanel)
{
    QuitHeard t;
    ASSERT_NO_FATAL_FAILURE(t.launch());
    testapp::RealApp &real = t.real;
    capture::CapturePanel *panel = t.panel;
    QSignalSpy &quits = *t.quits;

    panel->show();
    ASSERT_TRUE(panel->panelVisible());
    panel->panelWindow()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel->panelWindow(), 5000));
    capture::CaptureField *field = panel->sheet()->field();
    ASSERT_TRUE(waitFor([&] { return field->hasFocus(); }, 5000));
    typeText(field, QStringLiteral("저장한 줄"));
    QTest::keyClick(field, Qt::Key_Return);
    typeText(field, QStringLiteral("아직 안 한 줄"));
    QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits.count(), 1);
    real.terminate();
    const AppState st = stateOnDisk(real.dir.path());
    ASSERT_EQ(st.inbox.size(), 2);
    EXPECT_EQ(st.inbox.at(0).text, QStringLiteral("담기 창에 남아 있던 글")); // the newest first
    EXPECT_EQ(st.inbox.at(0).note, QStringLiteral("아직 안 한 줄"));
    EXPECT_EQ(st.inbox.at(1).text, QStringLiteral("저장한 줄"));
}

// Seven closings of the panel, each with a line of its own, a line brought back by ↑ and closed
// by Escape, then the quit key: every one of the seven is on disk, in the one inbox card.
TEST(CaptureFloating, AQuitKeepsEveryLineTheClosingsLeft)
{
    QuitHeard t;
    ASSERT_NO_FATAL_FAILURE(t.launch());
    testapp::RealApp &real = t.real;
    capture::CapturePanel *panel = t.panel;
    QSignalSpy &quits = *t.quits;

    QStringList lines;
    const auto field = [&]() -> capture::CaptureField * {
        panel->show();
        EXPECT_TRUE(panel->panelVisible());
        panel->panelWindow()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(panel->panelWindow(), 5000));
        capture::CaptureField *f = panel->sheet()->field();
        f->setFocus(); // the offscreen platform gives a window shown again no focus of its own
        return f;
    };
    for (int i = 1; i <= 7; ++i) {
        lines << QStringLiteral("닫힌 줄 %1").arg(i);
        typeText(field(), lines.last());
        panel->hide(); // the key again
        ASSERT_FALSE(panel->panelVisible());
    }
    capture::CaptureField *f = field();
    QTest::keyClick(f, Qt::Key_Up);
    ASSERT_EQ(panel->model().text(), lines.last());
    QTest::keyClick(f, Qt::Key_Escape);
    ASSERT_FALSE(panel->panelVisible());
    f = field();
    QTest::keyClick(f, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits.count(), 1);
    real.terminate();
    const AppState st = stateOnDisk(real.dir.path());
    ASSERT_EQ(st.inbox.size(), 1);
    EXPECT_EQ(st.inbox.at(0).text, QStringLiteral("담기 창에 남아 있던 글"));
    for (const QString &l : lines)
        EXPECT_TRUE(st.inbox.at(0).note.contains(l)) << l.toStdString() << " is not in " << st.inbox.at(0).note.toStdString();
}

} // namespace
