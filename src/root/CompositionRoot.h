#pragma once
// The one place that builds the real controllers and screens and plugs them into the
// application shell's ports. main() only picks the mode and calls run().
#include "app/AppDelegate.h"
#include "ui/parts/ScreenEnv.h"
#include "ui/workspace/WorkspaceView.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace varno {

class Scheduler;
namespace team {
class TeamSync;
}

class CompositionRoot {
public:
    explicit CompositionRoot(QStringList arguments = {});
    ~CompositionRoot();

    // The delegate's dependencies with every controller that exists plugged in. Tests may
    // replace members before handing them to the delegate.
    AppDeps deps();
    // The environment the screens read, once the delegate has launched its long-lived objects.
    parts::ScreenEnv env(AppDelegate &delegate) const;
    // The panes and layers of the workspace.
    static workspace::WorkspaceFactories workspaceFactories();
    // Team sync as made for the delegate; null until the delegate asked for it.
    team::TeamSync *teamSync() const;
    // The tour's delays (its 12 s team-mate among them); null: real timers. Set before the
    // delegate launches; it must outlive the delegate.
    void setTourScheduler(Scheduler *scheduler);

private:
    struct Shared;
    QStringList m_arguments;
    std::shared_ptr<Shared> m_shared;
};

// The windowed application (one copy per user); the process's exit code. `adjust` may replace
// dependencies before the delegate is made (tests that run the whole application).
int runApplication(int argc, char **argv, const std::function<void(AppDeps &)> &adjust = {});

} // namespace varno
