// The capture key's chord seen by varno's window while its memo has the keyboard under a real
// Korean input method (ibus with the Hangul engine) on an X server: what the engine composes after
// the chord goes whole to capture when the key's command comes, and back to the memo in order when
// none comes. The syllable open as the chord comes is finished in the memo by the engine as the
// chord's Alt goes down.
// Runs as: xvfb-run dbus-run-session -- test_capture_stray_keys_ime_x11 (a private bus and ibus).
#include "ui/capture/CaptureField.h"
#include "ui/capture/CaptureInApp.h"
#include "ui/capture/CapturePanel.h"
#include "ui/capture/CaptureSheet.h"
#include "ui/capture/StrayKeys.h"

#include "store/Store.h"
#include "support/Hangul.h"
#include "support/Wait.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "support.h"

using namespace varno;
using namespace varno::capture;

namespace {

using hangul::typeKeys;
using hangul::xdotool;

struct MemoWindow {
    MemoWindow() : store(opts()), panel(store)
    {
        auto *column = new QVBoxLayout(&win);
        column->addWidget(memo);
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
        win.resize(600, 400);
        win.show();
        (void)QTest::qWaitForWindowExposed(&win);
        win.activateWindow();
        (void)QTest::qWaitForWindowActive(&win);
        memo->setFocus();
        QTest::qWait(300); // the input context attaches to the focused window
    }
    ~MemoWindow() { panel.hide(); }
    Store::Options opts()
    {
        Store::Options o;
        o.folder = dir.path();
        o.saveDelay = 3600;
        return o;
    }
    // The desktop's chord as the window sees it: the desktop keeps its space.
    static void chord()
    {
        xdotool({QStringLiteral("keydown"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("shift"),
                 QStringLiteral("alt")});
        xdotool({QStringLiteral("keyup"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("alt"),
                 QStringLiteral("shift")});
    }
    CaptureField *field() { return overlay->sheet()->field(); }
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
    QTextEdit *memo = new QTextEdit(&win);
    CaptureInAppOverlay *overlay = nullptr;
};

// 메모 with 모 open, the chord, then 한글 말 with 말 open.
const QStringList kHead = {QStringLiteral("a"), QStringLiteral("p"), QStringLiteral("a"), QStringLiteral("h")};
const QStringList kTail = {QStringLiteral("space"), QStringLiteral("g"), QStringLiteral("k"), QStringLiteral("s"),
                           QStringLiteral("r"),     QStringLiteral("m"), QStringLiteral("f"), QStringLiteral("space"),
                           QStringLiteral("a"),     QStringLiteral("k"), QStringLiteral("f")};

TEST(StrayKeysHangul, WhatTheEngineComposesAfterTheChordGoesWholeToCapture)
{
    MemoWindow m;
    ASSERT_TRUE(m.memo->hasFocus());
    ASSERT_TRUE(hangul::ensureOn([&] { return m.memo->toPlainText(); }));
    m.memo->setPlainText(QStringLiteral("memo words "));
    m.memo->moveCursor(QTextCursor::End);

    typeKeys(kHead);
    ASSERT_TRUE(hangul::caughtUp());
    m.chord();
    // The engine finished 모 as the Alt went down: it stays in the memo.
    ASSERT_TRUE(testwait::until([&] { return m.memo->toPlainText() == QStringLiteral("memo words 메모"); }, 2000))
        << m.memo->toPlainText().toStdString();
    ASSERT_TRUE(testwait::until([&] { return m.panel.strayKeys()->holding(); }, 2000));
    typeKeys(kTail);
    ASSERT_TRUE(hangul::caughtUp());
    // All the window saw of the chord is its modifiers: the space the engine hands back reaches the
    // memo at once (the command takes it back), the engine's syllables wait for the command.
    EXPECT_EQ(m.memo->toPlainText(), QStringLiteral("memo words 메모 ")) << "the memo took the syllables typed after the chord";

    m.panel.showInAppByKey(); // the key's command, late
    typeKeys({QStringLiteral("Return")}); // finishes 말
    ASSERT_TRUE(testwait::until([&] { return m.field()->hasFocus() && m.panel.model().text() == QStringLiteral(" 한글 말"); }, 3000))
        << m.panel.model().text().toStdString() << " / " << m.field()->shownText().toStdString();
    ASSERT_TRUE(hangul::caughtUp());
    // The line began in the memo: the next Return shows so, the one after files it.
    typeKeys({QStringLiteral("Return")});
    ASSERT_TRUE(testwait::until([&] { return m.panel.model().failure() == CapturePanel::crossedHint(); }, 2000));
    EXPECT_TRUE(m.inbox().isEmpty());
    typeKeys({QStringLiteral("Return")});
    ASSERT_TRUE(testwait::until([&] { return m.inbox().size() == 1; }, 3000))
        << m.panel.model().text().toStdString();
    EXPECT_EQ(m.inbox().first(), QStringLiteral("한글 말"));
    EXPECT_EQ(m.memo->toPlainText(), QStringLiteral("memo words 메모"));
}

TEST(StrayKeysHangul, WithNoCommandTheMemoGetsItAllInOrder)
{
    MemoWindow m;
    ASSERT_TRUE(m.memo->hasFocus());
    ASSERT_TRUE(hangul::ensureOn([&] { return m.memo->toPlainText(); }));
    m.memo->setPlainText(QStringLiteral("memo words "));
    m.memo->moveCursor(QTextCursor::End);
    m.panel.strayKeys()->holdMs = 1500;

    typeKeys(kHead);
    ASSERT_TRUE(hangul::caughtUp());
    m.chord();
    ASSERT_TRUE(testwait::until([&] { return m.panel.strayKeys()->holding(); }, 2000));
    typeKeys(kTail);
    ASSERT_TRUE(testwait::until([&] { return !m.panel.strayKeys()->holding(); }, 4000));
    typeKeys({QStringLiteral("space")}); // finishes 말
    ASSERT_TRUE(testwait::until([&] { return m.memo->toPlainText() == QStringLiteral("memo words 메모 한글 말 "); }, 3000))
        << m.memo->toPlainText().toStdString();
    ASSERT_TRUE(hangul::caughtUp());
    EXPECT_EQ(m.memo->toPlainText(), QStringLiteral("memo words 메모 한글 말 "));
    EXPECT_TRUE(m.inbox().isEmpty());
    EXPECT_FALSE(m.panel.inApp());
}

} // namespace
