#pragma once
// The real application on an X desktop of its own (openbox and xcompmgr) against the local
// stand-in backend, for the tour's desktop tests: the desktop and the backend are started once
// for the suite; each test launches the application afresh.
#include "support/Wait.h"
#include "DevBackend.h"

#include "store/Scheduler.h"
#include "support/Desktop.h"
#include "support/RealApp.h"
#include "ui/tour/TourRun.h"

#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

class QAbstractButton;
class QWidget;

namespace varno::account {
class TeamFlowOverlay;
}


namespace tourdesk {

// Runs xdotool; what it printed.
QString xdotool(const QStringList &args);
// With VARNO_TOUR_SHOTS=<folder> the screen as it stands, for looking at.
void shot(const char *name);
// The texts of the labels in `card`.
QStringList labelTexts(QWidget *card);
// The button in `in` whose text is `text`.
QAbstractButton *buttonNamed(QWidget *in, const QString &text);

class DesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override { real.terminate(); }

    // Signs in on the stand-in with the code it mailed.
    bool signIn(const QString &email);
    // A team made by another user on the stand-in; its invitation code.
    QString inviteCodeOfNewTeam(const QString &name, const QString &by);
    // The application with team sync on the stand-in; the tour's delays on `tourScheduler`.
    void launch(varno::Scheduler *tourScheduler = nullptr);

    varno::account::TeamFlowOverlay *overlay() const;
    QWidget *inCard(const QString &name) const;

    inline static testdesk::Desktop *desktop = nullptr;
    inline static bool desktopReady = false;
    inline static varno::testing::DevBackend *dev = nullptr;
    inline static bool started = false;
    inline static QString startError;
    testapp::RealApp real;
    varno::AppDelegate *app = nullptr;
    varno::tour::TourRun *tour = nullptr;
};

} // namespace tourdesk
