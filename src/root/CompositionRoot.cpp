#include "root/CompositionRoot.h"

#include "automation/ControlServer.h"
#include "root/NetModule.h"
#include "team/TeamSync.h"
#include "ui/team/TeamDocPanel.h"
#include "ui/team/TeamHomeView.h"
#include "ui/team/TeamStatusView.h"
#include "ui/kit/Ticker.h"
#include "ui/menubar/MenubarFactory.h"
#include "ui/account/AccountPane.h"
#include "ui/tour/Tour.h"
#include "ui/account/TeamFlowOverlay.h"
#include "ui/now/CheckInPanel.h"
#include "ui/now/NowView.h"
#include "ui/now/PickPopover.h"
#include "ui/now/ResumePanel.h"
#include "ui/capture/CaptureInApp.h"
#include "ui/capture/CapturePanel.h"
#include "ui/update/UpdatePorts.h"
#include "ui/panels/ArchiveView.h"
#include "ui/panels/SidePanel.h"
#include "ui/workspace/WorksView.h"
#include "ui/account/SignInSheets.h"
#include "ui/account/TeamSheets.h"
#include "ui/menubar/StatusItemController.h"
#include "ui/tour/TourRun.h"
#include "app/HotKey.h"
#include "root/TourSheetAdapter.h"
#include "ui/tour/TourTips.h"

namespace varno {

namespace {

// The updater, from the network module once the update model starts (after the first paint).
// Test builds only (never a release): the journeys point it at a loopback feed, its throwaway
// release key and the authority that vouches for the feed's certificate.
std::unique_ptr<UpdatePort> makeUpdate(Store &store)
{
    QString feed, ca;
    QByteArray key;
#ifdef VARNO_UPDATE_TEST_HOOK
    feed = qEnvironmentVariable("VARNO_TEST_UPDATE_FEED");
    key = QByteArray::fromBase64(qgetenv("VARNO_TEST_UPDATE_KEY"));
    ca = qEnvironmentVariable("VARNO_TEST_UPDATE_CA");
#endif
    const QString folder = store.folderPath();
    return updateui::makeUpdate(store, [folder, feed, key, ca](update::UserDriver &driver) -> std::unique_ptr<update::UpdaterPort> {
        const net::Api *api = net::api();
        return api ? api->makeUpdater(driver, folder, feed, key, ca) : nullptr;
    });
}

// The control socket server behind the delegate's port.
class ControlAdapter final : public ControlPort {
public:
    explicit ControlAdapter(Store &store) : m_store(store) {}
    void start() override { m_server.start(m_store); }
    void stop() override { m_server.stop(); }

private:
    Store &m_store;
    ControlServer m_server;
};

// Team synchronisation behind the delegate's port; the backend client is made on first use,
// with its session kept in the application folder.
class TeamAdapter final : public TeamPort {
public:
    explicit TeamAdapter(Store &store) : m_sync(store, options(store)) {}
    void start() override { m_sync.start(); }
    bool handle(const QString &address) override { return m_sync.handle(address); }
    void leave(const Team &team) override { m_sync.leave(team.id); }
    void pushMyPhoto() override { m_sync.pushMyPhoto(); }
    void stop() override { m_sync.shutdown(); }
    team::TeamSync &sync() { return m_sync; }

private:
    static team::TeamSync::Options options(Store &store)
    {
        team::TeamSync::Options o;
        const QString folder = store.folderPath();
        o.makeClient = [folder]() -> std::unique_ptr<team::TeamBackend> {
            const net::Api *api = net::api();
            return api ? api->makeClient(folder) : nullptr;
        };
        o.watchNetwork = [](QObject *context, std::function<void()> online) {
            if (const net::Api *api = net::api())
                api->watchNetwork(context, std::move(online));
        };
        return o;
    }
    team::TeamSync m_sync;
};

parts::ScreenEnv screenEnv(AppDelegate &delegate, team::TeamSync *team)
{
    parts::ScreenEnv env;
    env.store = &delegate.store();
    env.ui = &delegate.ui();
    env.team = team;
    env.updates = delegate.update() ? delegate.update()->model() : nullptr;
    env.capture = capture::captureModelOf(delegate.capture());
    if (auto *run = dynamic_cast<tour::TourRun *>(&delegate.tour()))
        env.tour = &run->tour();
    return env;
}

// The account sheets paint their own shadow around the card: the tour's window must not
// add a second one, and places the card itself, not its rim.
QWidget *withRim(account::Paper *sheet)
{
    sheet->setProperty(tour::TourWindow::kRimProperty, sheet->margin());
    return sheet;
}

// The join sheets of the account screens, for the tour's join panel.
tour::TourWindows::JoinSheets tourJoinSheets(team::TeamSync &sync)
{
    QPointer<team::TeamSync> team = &sync;
    tour::TourWindows::JoinSheets s;
    s.login = [team](const kit::PlainText::Sentence &title, std::function<void()> back) -> QWidget * {
        auto *sheet = new account::EmailCodeSheet(*team, QString(), std::move(back));
        sheet->setTitle(title);
        return withRim(sheet);
    };
    s.signIn = [](const std::optional<team::InvitePreview> &preview, const QString &teamName,
                  std::function<void()> email, std::function<void()> later) -> QWidget * {
        return withRim(new account::JoinLoginSheet(preview, teamName, std::move(email), std::move(later)));
    };
    s.confirm = [](const tour::tourrender::JoinConfirmValue &v, std::function<void()> decline,
                   kit::ItemAct join) -> QWidget * {
        account::JoinConfirm c;
        c.email = v.email;
        c.inviter = v.inviter;
        c.teamName = v.teamName;
        c.desc = v.desc;
        c.error = v.error;
        c.busy = v.busy;
        return withRim(new account::JoinConfirmSheet(c, std::move(decline), std::move(join)));
    };
    return s;
}

// The tour's windows over the tour the delegate holds, once its controller could be made.
void openTourWindows(AppDelegate &app, StatusItemPort &status, team::TeamSync *sync)
{
    auto *run = dynamic_cast<tour::TourRun *>(&app.tour());
    if (!run || !run->controller() || !sync)
        return;
    auto *item = dynamic_cast<menubar::StatusItemController *>(&status);
    tour::TourWindows *windows = run->openWindows(
        tourJoinSheets(*sync), [item] { return item && item->tray() != tray::TrayKind::none; },
        [&app] { return app.hotKey() && app.hotKey()->status() != HotKey::Status::registered; });
    if (auto *capture = dynamic_cast<capture::CapturePanel *>(app.capture()); capture && windows)
        windows->flight = [capture = QPointer<capture::CapturePanel>(capture)]() -> QWidget * {
            return capture ? capture->flights().window() : nullptr;
        };
}

// The tour, when it can run: its windows are built.
tour::TourRun *runningTour(AppDelegate &app)
{
    auto *run = dynamic_cast<tour::TourRun *>(&app.tour());
    return run && run->available() ? run : nullptr;
}

// The account pane's "쓰는 법 다시 보기" replays the tour from its welcome card.
void connectTourHooks(AppDelegate &app)
{
    tour::TourRun *run = runningTour(app);
    if (!run)
        return;
    QPointer<tour::Tour> tour = &run->tour();
    account::replayTourHook() = [tour] {
        if (tour)
            tour->onReplay();
    };
}

// The team overlay hands a new team's copied link and a checked invitation code to the tour
// when the tour can run; otherwise the overlay joins and shares by itself.
QWidget *tourTeamFlow(AppDelegate &app, parts::ScreenEnv &env, QWidget *parent)
{
    account::TeamFlowOverlay *overlay = makeTeamFlowOverlay(env, parent);
    tour::TourRun *run = runningTour(app);
    if (!overlay || !run)
        return overlay;
    QPointer<tour::Tour> tour = &run->tour();
    overlay->onInvite = [tour](const QString &typed) {
        if (tour)
            tour->onInvite(typed);
    };
    overlay->onInviteCopied = [tour](const QUuid &id) {
        if (tour)
            tour->onInviteCopied(id);
    };
    return overlay;
}

} // namespace

struct CompositionRoot::Shared {
    team::TeamSync *team = nullptr;
    Scheduler *tourScheduler = nullptr;
    // Outlives the delegate, whose tour reads the practice sheet through it.
    std::unique_ptr<TourSheetAdapter> tourSheet;
};

CompositionRoot::CompositionRoot(QStringList arguments)
    : m_arguments(std::move(arguments)), m_shared(std::make_shared<Shared>())
{
}

CompositionRoot::~CompositionRoot() = default;

team::TeamSync *CompositionRoot::teamSync() const
{
    return m_shared->team;
}

void CompositionRoot::setTourScheduler(Scheduler *scheduler)
{
    m_shared->tourScheduler = scheduler;
}

AppDeps CompositionRoot::deps()
{
    AppDeps d;
    d.arguments = m_arguments;
    const std::shared_ptr<Shared> shared = m_shared;

    d.makeControl = [](Store &store) { return std::make_unique<ControlAdapter>(store); };
    d.makeTeam = [shared](Store &store) {
        auto adapter = std::make_unique<TeamAdapter>(store);
        shared->team = &adapter->sync();
        return adapter;
    };

    // Controllers of the screen libraries, one line each as they arrive:
    d.makeCapture = capture::makeCapturePanel;
    d.makeStatus = [shared](Store &store, AppDelegate &app, UpdatePort &update) {
        auto status = menubar::makeStatusItem(store, app, update, screenEnv(app, shared->team).updates);
        if (!shared->tourSheet)
            shared->tourSheet = std::make_unique<TourSheetAdapter>(capture::captureModelOf(app.capture()), &store);
        tour::attachTour(app.tour(), store, app.ui(), *status, app.capture(), shared->team, shared->tourSheet.get(),
                   shared->tourScheduler);
        openTourWindows(app, *status, shared->team);
        connectTourHooks(app);
        return status;
    };
    d.makeCheckIn = [] { return now::makeCheckInPanel(); };
    d.makeResume = [] { return now::makeResumePanel(); };
    d.makeUpdate = makeUpdate;
    d.makeUpdateCard = updateui::makeUpdateCard;
    d.tour = tour::makeTourRun();

    d.makeContent = [shared](AppDelegate &delegate, QWidget *parent) -> QWidget * {
        workspace::WorkspaceFactories f = workspaceFactories();
        f.teamFlow = [&delegate](parts::ScreenEnv &env, QWidget *p) -> QWidget * {
            return tourTeamFlow(delegate, env, p);
        };
        return new workspace::WorkspaceView(screenEnv(delegate, shared->team), std::move(f), parent);
    };
    return d;
}

parts::ScreenEnv CompositionRoot::env(AppDelegate &delegate) const
{
    return screenEnv(delegate, m_shared->team);
}

workspace::WorkspaceFactories CompositionRoot::workspaceFactories()
{
    workspace::WorkspaceFactories f;
    // Each screen plugs in here with one line; a pane left out shows a placeholder.
    f.panes[Pane::now] = now::makeNowPane;
    f.panes[Pane::works] = workspace::makeWorksPane;
    f.panes[Pane::archive] = panels::makeArchivePane;
    f.panes[Pane::team] = teamui::makeTeamStatusPane;
    f.panes[Pane::teamhome] = teamui::makeTeamHomePane;
    f.panes[Pane::account] = makeAccountPane;
    f.sidePanel = panels::makeSidePanel;
    f.teamCard = teamui::makeTeamCardPanel;
    f.teamFlow = makeTeamFlowOverlay;
    f.capture = capture::makeCaptureInApp;
    f.tips = tour::makeTourTips;
    return f;
}

} // namespace varno
