#pragma once
// varno's main window in front, with capture in it as the key opens it, on a desktop that brings
// the key by a command: the fixture the tests of the keys typed around the chord share.
#include "ui/capture/CaptureField.h"
#include "ui/capture/CaptureInApp.h"
#include "ui/capture/CapturePanel.h"
#include "ui/capture/CaptureSheet.h"
#include "ui/capture/StrayKeys.h"

#include "store/Store.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace varno::capture::fixture {

// varno's main window in front, a control in it that takes no letters (a list, say), and capture
// in it as the key opens it.
struct MainWindow : ::testing::Test {
    MainWindow() : store(opts()), panel(store)
    {
        auto *column = new QVBoxLayout(&win);
        list->setFocusPolicy(Qt::StrongFocus);
        column->addWidget(list);
        column->addWidget(memo);
        column->addWidget(search);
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
        panel.strayKeys()->chordText = [] { return QStringLiteral("Shift+Alt+Space"); };
        win.resize(700, 500);
        win.show();
        win.activateWindow();
        list->setFocus();
    }
    // The application's one key hold outlives the fixture: what it holds for this window ends here.
    ~MainWindow() override { panel.hide(); }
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
    // The desktop's chord as the window sees it: its modifiers go down and up, and its space
    // (passed on by the desktop), or not (`keySeen` false: the desktop kept it, as GNOME 43 and
    // KWin do).
    void chord(bool keySeen = true)
    {
        QTest::keyPress(win.windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
        QTest::keyPress(win.windowHandle(), Qt::Key_Alt, Qt::ShiftModifier | Qt::AltModifier);
        if (keySeen) {
            QTest::keyPress(win.windowHandle(), Qt::Key_Space, Qt::ShiftModifier | Qt::AltModifier);
            QTest::keyRelease(win.windowHandle(), Qt::Key_Space, Qt::ShiftModifier | Qt::AltModifier);
        }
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
    QTextEdit *memo = new QTextEdit(&win);     // the now item's memo
    QLineEdit *search = new QLineEdit(&win);   // the picker's search
    CaptureInAppOverlay *overlay = nullptr;
    qint64 clock = 100000;
};

} // namespace varno::capture::fixture
