// Quick capture on a real X server. The running application: Alt+Space opens the floating panel
// with the keyboard, a typed line with a new tag files into a new folder (read back from
// state.json after SIGTERM), Escape closes. And with ibus and its Hangul engine: Return while a
// syllable is being composed only finishes the syllable.
// Runs as: xvfb-run dbus-run-session -- test_capture_x11
#include "platform/PrivateBus.h"
#include "ui/capture/CaptureField.h"
#include "ui/capture/CapturePanel.h"
#include "ui/capture/CaptureSheet.h"

#include "model/AppState.h"
#include "store/Store.h"
#include "support/Desktop.h"
#include "support/Hangul.h"
#include "support/Pointer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <xcb/xcb.h>

#include "support.h"

using namespace varno;
using namespace varno::capture;

namespace {

using hangul::typeKeys;
using hangul::xdotool;

bool panelShown()
{
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                    QStringLiteral("^담아두기$")}) == 0;
}

// The id of the window that has the keyboard, and of our panel.
QString focusedWindow()
{
    QString out;
    xdotool({QStringLiteral("getwindowfocus")}, &out);
    return out;
}

// Puts each character of `text` beyond ASCII on a keycode of its own, for as long as this X
// server runs, so that xdotool types it with a key already there. Otherwise xdotool maps a spare
// keycode to each character in turn and back again, and an application that reads the key after
// the mapping has moved on (a loaded machine) loses the character or takes another.
bool keysFor(const QString &text)
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return false;
    const xcb_setup_t *setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t *map =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr);
    if (!map)
        return false;
    const int per = map->keysyms_per_keycode;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
    QList<xcb_keycode_t> spare; // keycodes without a keysym, from the top
    for (int i = count - 1; i >= 0; --i) {
        bool empty = true;
        for (int j = 0; j < per; ++j)
            empty = empty && syms[i * per + j] == 0;
        if (empty)
            spare << xcb_keycode_t(setup->min_keycode + i);
    }
    std::free(map);
    QList<char32_t> chars;
    for (const char32_t ch : text.toUcs4())
        if (ch > 0x7f && !chars.contains(ch))
            chars << ch;
    if (chars.size() > spare.size())
        return false;
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const xcb_keysym_t sym[2] = {0x01000000u | chars[i], 0x01000000u | chars[i]};
        xcb_change_keyboard_mapping(c, 1, spare[i], 2, sym);
    }
    // A reply comes after the requests before it have been carried out.
    std::free(xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, 1), nullptr));
    return true;
}

// The lines the running application has written to its state file so far (it saves a second
// after a change, and at its end).
QStringList savedLines(const QString &stateFile)
{
    QFile f(stateFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const Result<AppState> decoded = decodeState(f.readAll());
    if (!decoded.ok())
        return {};
    QStringList out;
    for (const Card &c : decoded.value().inbox)
        out << c.text;
    for (const auto &[folder, cards] : decoded.value().folders)
        for (const Card &c : cards)
            out << c.text;
    return out;
}

QString panelWindow()
{
    QString out;
    xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
             QStringLiteral("^담아두기$")}, &out);
    return out.section(QLatin1Char('\n'), 0, 0);
}

TEST(CaptureApp, AltSpaceCapturesIntoANewFolderAndEscapeCloses)
{
    QTemporaryDir home;
    const QString appDir = home.filePath(QStringLiteral("data/varno"));
    QDir().mkpath(appDir);
    {
        AppState s;
        s.onboarded = true;
        QFile f(appDir + QStringLiteral("/state.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(encodeState(s).value());
    }
    ASSERT_TRUE(keysFor(QStringLiteral("우유 사기 #장보기")));
    QProcessEnvironment env = isolatedAppEnvironment(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("QT_IM_MODULE")); // plain keys: the Hangul text comes as typed characters
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(QStringLiteral(VARNO_EXE), {});
    ASSERT_TRUE(app.waitForStarted(5000));
    // Launched: the main window is up and the panel prebuilt.
    ASSERT_TRUE(waitFor([] {
        return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                        QStringLiteral("^varno$")}) == 0;
    }, 8000));
    QTest::qWait(1500);
    // Another application in front: the capture then opens as the floating panel, and has to
    // take the keyboard from it.
    QWidget other;
    other.setWindowTitle(QStringLiteral("other"));
    other.resize(300, 200);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 3000));
    ASSERT_TRUE(waitFor([&] { return focusedWindow() == QString::number(other.winId()); }, 3000));
    QTest::qWait(800); // the application takes a moment to count itself inactive

    xdotool({QStringLiteral("key"), QStringLiteral("alt+space")});
    if (!waitFor([] { return panelShown(); }, 5000)) {
        QString all;
        xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral(".")}, &all);
        FAIL() << "no panel; visible: " << all.toStdString() << " focus " << focusedWindow().toStdString();
    }
    // The panel has the keyboard, although another window was in front.
    EXPECT_TRUE(waitFor([] { return focusedWindow() == panelWindow(); }, 3000))
        << focusedWindow().toStdString() << " vs " << panelWindow().toStdString();
    QTest::qWait(200);
    // Each Hangul character has a key of its own (keysFor above).
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("120"),
             QStringLiteral("우유 사기 #장보기")});
    QTest::qWait(300);
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    // The line is saved (the file is written a second after the Return was handled): the panel
    // is still there, saving keeps it open for the next thought.
    const QString stateFile = appDir + QStringLiteral("/state.json");
    EXPECT_TRUE(waitFor([&] { return savedLines(stateFile).contains(QStringLiteral("우유 사기")); }, 5000))
        << savedLines(stateFile).join(u'|').toStdString();
    EXPECT_TRUE(panelShown());
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(waitFor([] { return !panelShown(); }, 3000));

    // Another window taking the keyboard closes the panel, and the line waits for the next time.
    // (While the typing goes on, and a moment after, the panel keeps the keyboard against it.)
    QTest::qWait(500);
    xdotool({QStringLiteral("key"), QStringLiteral("alt+space")});
    ASSERT_TRUE(waitFor([] { return panelShown(); }, 5000));
    ASSERT_TRUE(waitFor([] { return focusedWindow() == panelWindow(); }, 3000));
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("call mom")});
    QTest::qWait(800);
    xdotool({QStringLiteral("windowfocus"), QString::number(other.winId())});
    EXPECT_TRUE(waitFor([] { return !panelShown(); }, 3000));
    QTest::qWait(800);
    xdotool({QStringLiteral("key"), QStringLiteral("alt+space")});
    ASSERT_TRUE(waitFor([] { return panelShown(); }, 5000));
    ASSERT_TRUE(waitFor([] { return focusedWindow() == panelWindow(); }, 3000));
    QTest::qWait(200);
    // Offered beside the empty field: ↑ brings it back, Return saves it.
    xdotool({QStringLiteral("key"), QStringLiteral("Up")});
    QTest::qWait(200);
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(waitFor([&] { return savedLines(stateFile).contains(QStringLiteral("call mom")); }, 5000))
        << "the Return never saved the line kept for the next time";
    ASSERT_TRUE(panelShown());

    ::kill(pid_t(app.processId()), SIGTERM);
    // The panel is still open: the signal must not wait for windows to agree to close.
    ASSERT_TRUE(app.waitForFinished(15000));
    QFile f(appDir + QStringLiteral("/state.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const Result<AppState> decoded = decodeState(f.readAll());
    ASSERT_TRUE(decoded.ok());
    const AppState *s = &decoded.value();
    EXPECT_TRUE(s->folderOrder.contains(QStringLiteral("장보기")))
        << s->folderOrder.join('|').toStdString() << " inbox " << s->inbox.size();
    ASSERT_EQ(s->folders.value(QStringLiteral("장보기")).size(), 1);
    EXPECT_EQ(s->folders.value(QStringLiteral("장보기")).first().text, QStringLiteral("우유 사기"));
    ASSERT_EQ(s->inbox.size(), 1);
    EXPECT_EQ(s->inbox.first().text, QStringLiteral("call mom"));
}

// Under a window manager: type, click a folder chip, type on, Return. The click chooses the
// folder and the keyboard stays in the field, so the whole line lands in that folder.
TEST(CaptureWindowManager, ClickingAChipKeepsTheKeyboardInTheField)
{
    testdesk::Desktop desktop;
    ASSERT_TRUE(desktop.startWindowManager());
    QTemporaryDir dir;
    Store::Options o;
    o.folder = dir.path();
    o.saveDelay = 3600;
    Store store(o);
    store.addFolder(QStringLiteral("work"));
    store.addFolder(QStringLiteral("design"));
    CapturePanel panel(store);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.panelWindow(), 3000));
    CaptureField *field = panel.sheet()->field();
    ASSERT_TRUE(waitFor([&] { return field->hasFocus() && focusedWindow() == QString::number(panel.panelWindow()->winId()); }, 3000));
    QTest::qWait(300); // the input context attaches to the focused window

    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("before ")});
    ASSERT_TRUE(waitFor([&] { return field->text() == QStringLiteral("before "); }, 3000)) << field->text().toStdString();
    QAbstractButton *chip = nullptr;
    for (auto *b : panel.sheet()->findChildren<QAbstractButton *>())
        if (b->isVisible() && b->accessibleName() == QStringLiteral("#design"))
            chip = b;
    ASSERT_TRUE(chip);
    QString why;
    ASSERT_TRUE(testpointer::reach(chip, chip->rect().center(), 1000, &why)) << why.toStdString();
    ASSERT_TRUE(testpointer::click());
    ASSERT_TRUE(waitFor([&] { return panel.model().folder() == QStringLiteral("design"); }, 3000));
    EXPECT_TRUE(field->hasFocus());
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("after")});
    ASSERT_TRUE(waitFor([&] { return field->text() == QStringLiteral("before after"); }, 3000)) << field->text().toStdString();
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(waitFor([&] { return store.cards(QStringLiteral("design")).size() == 1; }, 3000));
    EXPECT_EQ(store.cards(QStringLiteral("design")).first().text, QStringLiteral("before after"));
    EXPECT_TRUE(panel.panelVisible());
    panel.dismiss();
}

TEST(CaptureHangul, ReturnWhileComposingSavesNothing)
{
    QTemporaryDir dir;
    Store::Options o;
    o.folder = dir.path();
    o.saveDelay = 3600;
    Store store(o);
    CapturePanel panel(store);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.panelWindow(), 3000));
    CaptureField *field = panel.sheet()->field();
    ASSERT_TRUE(waitFor([&] { return field->hasFocus() && panel.panelWindow()->isActiveWindow(); }, 3000));
    QTest::qWait(300); // the input context attaches to the focused window

    ASSERT_TRUE(hangul::ensureOn([&] { return field->text(); }));
    ASSERT_EQ(field->text(), QString());

    typeKeys({QStringLiteral("g"), QStringLiteral("k"), QStringLiteral("s"), QStringLiteral("k")});
    ASSERT_TRUE(waitFor([&] { return field->composing(); }, 2000));
    EXPECT_EQ(panel.model().shownText(), QStringLiteral("하나"));
    typeKeys({QStringLiteral("Return")});
    EXPECT_TRUE(waitFor([&] { return field->text() == QStringLiteral("하나"); }, 2000)) << field->text().toStdString();
    ASSERT_TRUE(hangul::caughtUp()); // a Return handed back late would have come by now
    EXPECT_TRUE(store.s().inbox.isEmpty());
    EXPECT_FALSE(panel.model().added());
    EXPECT_TRUE(panel.panelVisible());

    typeKeys({QStringLiteral("Return")});
    EXPECT_TRUE(waitFor([&] { return store.s().inbox.size() == 1; }, 2000));
    EXPECT_EQ(store.s().inbox.value(0).text, QStringLiteral("하나"));
    panel.dismiss();
}

} // namespace
