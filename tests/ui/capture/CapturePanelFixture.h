/*
 * Builds a store in a temporary folder with two personal folders and one team, and a capture model
 * that at first offers only the personal target. The panel fixture adds a panel over the same
 * store, types into its sheet's field with key events, and counts the panel's launch and landing
 * callbacks. A test that needs a choice of target calls `twoTargets` first.
 */
#pragma once
// The capture sheet and panel offscreen over a store of their own, for the view tests.
#include "ui/capture/CaptureField.h"
#include "ui/capture/CaptureFlight.h"
#include "ui/capture/CaptureInApp.h"
#include "ui/capture/CapturePanel.h"
#include "ui/text/PendingEdits.h"
#include "ui/capture/CaptureSheet.h"
#include "ui/capture/SheetParts.h"
#include "ui/support.h"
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

struct SheetTest : ::testing::Test {
    SheetTest() : store(opts()), model(&store)
    {
        AppState s = store.s();
        s.folderOrder = {QStringLiteral("work"), QStringLiteral("design")};
        Team t = Team::create(QStringLiteral("디자인팀"));
        s.teams = {t};
        s.teamEnabled = true;
        store.setS(s);
        team = t.id;
        model.setTargets({{QStringLiteral("me"), QStringLiteral("내 작업"), Store::CaptureTarget::me()}});
        model.setFolders(store.captureFolders(Store::CaptureTarget::me()));
    }
    Store::Options opts()
    {
        Store::Options o;
        o.folder = dir.path();
        o.saveDelay = 3600;
        return o;
    }
    void twoTargets()
    {
        // The team's key is its id without braces and in capitals: {ab12...} becomes AB12....
        model.setTargets({{QStringLiteral("me"), QStringLiteral("내 작업"), Store::CaptureTarget::me()},
                          {team.toString(QUuid::WithoutBraces).toUpper(), QStringLiteral("디자인팀"),
                           Store::CaptureTarget::team(team)}});
    }
    // The order of these members matters: `opts` reads the folder's path while `store` is being
    // built, and `model` takes the store's address.
    QTemporaryDir dir;
    Store store;
    CaptureModel model;
    QUuid team;
};

struct PanelTest : SheetTest {
    PanelTest() : panel(store)
    {
        // Reads `cloud` at each call, so a test can move the point or empty it after the panel is
        // built.
        panel.cloudPoint = [this]() -> std::optional<QPoint> { return cloud; };
        panel.onLaunch = [this] { ++launched; };
        panel.onLanded = [this] { ++landed; };
    }
    void type(const QString &s)
    {
        CaptureField *f = panel.sheet()->field();
        f->setFocus();
        typeText(f, s);
    }
    void enter() { QTest::keyClick(panel.sheet()->field(), Qt::Key_Return); }
    CapturePanel panel;
    std::optional<QPoint> cloud = QPoint(1200, 10);
    int launched = 0, landed = 0;
};
