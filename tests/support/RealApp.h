#pragma once
// The real application in the test's process: the composition root's delegate with every screen
// and controller, a data folder of its own, and fakes for what would reach outside the process
// (the hot key grab, idle time, the other running copies, the control socket and, unless a
// test asks for it, team sync). Its settings, the window's frame included, live in its folder.
//
//   testapp::RealApp app;
//   app.seed(testapp::kOnboarded);
//   app.launch();
//   app->ui().go(Pane::works);

#include "app/AppDelegate.h"
#include "app/AppFakes.h"
#include "root/CompositionRoot.h"
#include "ui/kit/PressRule.h"

#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace testapp {

// A user past the first launch.
inline constexpr const char *kOnboarded = R"({"version":1,"onboarded":true,"userName":"민지"})";

struct Options {
    QStringList arguments{};
    // Real team sync as the composition root makes it (needs a backend); else none.
    bool teamSync = false;
    // The real X11 hot key grab instead of the fake.
    bool realHotKeys = false;
    // Also point VARNO_STATE_DIR at the data folder (the tour's practice card reads it).
    bool stateDirEnv = false;
    // The tour's delays; null: real timers. It must outlive the application.
    varno::Scheduler *tourScheduler = nullptr;
    // Last word on the dependencies before the delegate is made.
    std::function<void(varno::AppDeps &)> adjust{};
};

class RealApp {
public:
    RealApp() = default;
    RealApp(const RealApp &) = delete;
    RealApp &operator=(const RealApp &) = delete;
    ~RealApp() { terminate(); }

    // A state file to start from; without one the data folder is fresh.
    bool seed(const QByteArray &json)
    {
        QFile state(dir.filePath(QStringLiteral("state.json")));
        if (!state.open(QIODevice::WriteOnly))
            return false;
        return state.write(json) == json.size();
    }

    varno::AppDelegate &launch(Options o = {})
    {
        if (o.stateDirEnv)
            qputenv("VARNO_STATE_DIR", dir.path().toUtf8());
        // What the application keeps in the user's settings (the window's frame among them) stays
        // in the data folder: a frame saved by another test, or by another test process at the
        // same time, must not place this window.
        for (QSettings::Format f : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(f, QSettings::UserScope, dir.filePath(QStringLiteral("settings")));
        root = std::make_unique<varno::CompositionRoot>(o.arguments);
        root->setTourScheduler(o.tourScheduler);
        varno::AppDeps d = root->deps();
        d.store.folder = dir.path();
        d.settingsFile = dir.filePath(QStringLiteral("settings.ini"));
        d.hotKeys = o.realHotKeys ? nullptr : &hotKeys;
        d.idle = &idle;
        d.copies = &copies;
        d.reminderTimer = false;
        d.makeControl = [](Store &) { return std::make_unique<varno::HeadlessControl>(); };
        if (!o.teamSync)
            d.makeTeam = [](Store &) { return std::make_unique<varno::HeadlessTeam>(); };
        if (o.adjust)
            o.adjust(d);
        app = std::make_unique<varno::AppDelegate>(std::move(d));
        // A new process knows nothing of where the pointer was; this one would remember the last
        // test's last move and press.
        varno::kit::forgetPointer();
        app->launch();
        return *app;
    }
    // The stop sequence, once; the destructor runs it if the test did not.
    void terminate()
    {
        if (app)
            app->terminate();
        app.reset();
        root.reset();
    }

    varno::AppDelegate *operator->() const { return app.get(); }
    varno::AppDelegate &operator*() const { return *app; }
    explicit operator bool() const { return bool(app); }

    QTemporaryDir dir;
    FakeHotKeys hotKeys;
    FakeIdle idle;
    FakeCopies copies;
    std::unique_ptr<varno::CompositionRoot> root;
    std::unique_ptr<varno::AppDelegate> app;
};

} // namespace testapp
