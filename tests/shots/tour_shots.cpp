// The tour on a desktop: every panel placed where the tour puts it on the screen, with the
// shadows and the dim a compositor shows. One picture per step.
#include "shots/ShotRegistry.h"

#include "app/UIState.h"
#include "store/Store.h"
#include "ui/text/RuledField.h"
#include "ui/tour/TourWindows.h"
#include "ui/tour/views/WelcomeCard.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace varno;
using namespace varno::tour;

// Steps a real TourController and TourWindows through the tour and saves a picture of the whole
// primary screen after a step or state change. World owns the store, the stub ports and the
// windows; at() moves it to a step, and desk() then paints the dim and the visible cards by hand
// at their real screen positions. The stubs stand in for the tray item and the team, so the
// pictures need neither a tray nor a sign-in.
class ShotStatus final : public StatusItemPort {
public:
    std::optional<QPoint> cloudPoint() const override { return std::nullopt; }
    void flightLaunched() override {}
    void landed() override {}
    std::optional<QRect> itemRect() const override
    {
        // The item hangs from the top right of the area left free by docks and bars.
        // QRect::right() is the last pixel inside, so with a free area of 1920 pixels from x = 0
        // it is 1919, and the item covers x from 1769 to 1878.
        const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
        return QRect(a.right() - 150, a.top(), 110, 22);
    }
    // Nothing opens here. The flag only makes popoverOpen() agree with the last request.
    void showPopover(bool) override { open = true; }
    void closePopover() override { open = false; }
    bool popoverOpen() const override { return open; }
    bool open = false;
};

class ShotTeam final : public TourTeam {
public:
    std::optional<QString> email() const override { return std::nullopt; }
    bool busy() const override { return false; }
    std::optional<QString> error() const override { return std::nullopt; }
    void setError(const std::optional<QString> &) override {}
    void setRememberedInvite(const QString &) override {}
    void resetLogin() override {}
    // The callback is dropped without a call, as in joinTeam(), so whatever waits for an answer
    // goes on waiting.
    void preview(const QString &, std::function<void(std::optional<team::InvitePreview>)>) override {}
    void joinTeam(const QString &, std::function<void(std::optional<Team>)>) override {}
    // Reports failure at once, before returning, and never runs the signed-in callback.
    void whenSignedIn(const QString &, std::function<void()>, std::function<void(bool)> done) override { done(false); }
};

struct World {
    // Members are destroyed in reverse order. Declared first, the folder outlives the store that
    // was given its path; in the same way the windows go before the controller, and the controller
    // before the objects it was handed as raw pointers.
    QTemporaryDir dir;
    std::unique_ptr<Store> store;
    UIState ui;
    Tour tour;
    ShotStatus status;
    HeadlessCapture capture;
    ShotTeam team;
    QtScheduler scheduler;
    std::unique_ptr<TourController> ctl;
    std::unique_ptr<TourWindows> windows;
    // Read through the lambdas given to TourWindows at the moment they are called. As the lambdas
    // hold this, a World has to stay where it was built.
    bool tray = true;
    bool hotKeyHeld = false;

    World()
    {
        StoreOptions o;
        o.folder = dir.path();
        store = std::make_unique<Store>(o);
        // A copy is edited and put back whole with setS(); changing the copy alone would leave the
        // store as it was.
        AppState s = store->s();
        s.userName = QStringLiteral("민지");
        store->setS(s);
        TourController::Deps d;
        d.tour = &tour;
        d.store = store.get();
        d.ui = &ui;
        d.status = &status;
        d.capture = &capture;
        d.team = &team;
        d.scheduler = &scheduler;
        ctl = std::make_unique<TourController>(d);
        TourWindows::Deps w;
        w.controller = ctl.get();
        w.store = store.get();
        w.status = &status;
        w.team = &team;
        w.trayShown = [this] { return tray; };
        w.hotKeyHeld = [this] { return hotKeyHeld; };
        windows = std::make_unique<TourWindows>(w);
    }
    // The reset comes first, so the team and the step given here have the last word. Without a
    // team the id is set to nullopt, which keeps the team of an earlier call from lingering.
    void at(TourStep step, TourMode mode = TourMode::personal, std::optional<QUuid> team = std::nullopt)
    {
        ctl->reset(mode);
        tour.setTeamID(team);
        tour.setStep(step);
        settle();
    }
    // Waits with the event loop running, so timers and animations go on; a plain sleep would hold
    // them still.
    static void settle() { QTest::qWait(450); }
    // Returns the team with the id that went into the store, which callers pass on to at().
    Team makeTeam(const QString &name)
    {
        Team t = Team::create(name);
        AppState s = store->s();
        s.teams.append(t);
        store->setS(s);
        return t;
    }
};

// The screen as a compositor shows it: the dim, then each card with its shadow, bottom first.
void desk(const shots::Context &ctx, World &w, const QString &name)
{
    // Waits here as well, so a scene may change the tour after at() and call desk() straight away.
    World::settle();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QImage img(screen.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(0x9A, 0xA3, 0xAE));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The tray item the cards hang from.
    p.fillRect(w.status.itemRect()->translated(-screen.topLeft()), QColor(0x2C, 0x2A, 0x24));
    // The image starts at (0, 0) but window geometry is global, so the screen's origin is taken
    // off. On a screen that starts at x = 1920, a window at x = 2000 lands at 80.
    if (w.windows->dim() && w.windows->dim()->isVisible())
        p.fillRect(w.windows->dim()->geometry().translated(-screen.topLeft()), QColor(0x14, 0x13, 0x0F, 36));
    // This is the painting order: a later panel covers an earlier one, so the toast ends up on
    // top.
    for (TourPanel *panel : {&w.windows->welcome(), &w.windows->coach(), &w.windows->mate(), &w.windows->join(),
                             &w.windows->toast()}) {
        if (!panel->visible() || !panel->card())
            continue;
        QWidget *card = panel->card();
        // The window is larger than its card by the margin. With the window at (100, 80) and a
        // margin of 24, the card is drawn at (124, 104).
        const int m = panel->window()->margin();
        const QRect r(panel->window()->geometry().topLeft() + QPoint(m, m) - screen.topLeft(), card->size());
        // Drawn before the card, which covers its middle. The grab below takes the card widget
        // alone, so the shadow has to be painted separately.
        kit::Shapes::paintShadow(p, QRectF(r), panel->style().radius, panel->style().shadow);
        p.drawPixmap(r.topLeft(), card->grab());
    }
    p.end();
    img.save(QDir(ctx.out).filePath(QStringLiteral("tour-") + name + QStringLiteral(".png")));
}

} // namespace

VARNO_SHOTS(tour)
{
    // Set before the first World builds its windows and held until both worlds are gone.
    setTourCompositing(true);
    {
        World w;
        w.at(TourStep::welcome);
        desk(ctx, w, QStringLiteral("welcome"));
        // Set on the step already showing. The wait after it gives the card time to change before
        // its field is filled in.
        w.tour.setCodeEntry(true);
        World::settle();
        if (auto *card = qobject_cast<tourviews::WelcomeCard *>(w.windows->welcome().card()))
            card->codeField()->setText(QStringLiteral("varno.app/j/zz"));
        desk(ctx, w, QStringLiteral("welcome-code"));
        w.tour.setCodeError(true);
        desk(ctx, w, QStringLiteral("welcome-code-error"));

        w.at(TourStep::keys);
        desk(ctx, w, QStringLiteral("coach-keys"));
        // A plain bool notifies nobody, so the step is entered again after it changes.
        w.hotKeyHeld = true;
        w.at(TourStep::keys);
        desk(ctx, w, QStringLiteral("coach-keys-held"));
        w.hotKeyHeld = false;
        w.at(TourStep::saved);
        desk(ctx, w, QStringLiteral("coach-saved"));
        w.tray = false;
        w.at(TourStep::saved);
        desk(ctx, w, QStringLiteral("coach-saved-no-tray"));
        w.tray = true;
        w.at(TourStep::pinned);
        desk(ctx, w, QStringLiteral("coach-pinned"));
        w.at(TourStep::folder);
        desk(ctx, w, QStringLiteral("coach-folder"));
        w.at(TourStep::folderSaved);
        // Given after at(), so that the reset in there comes before it.
        w.tour.setLast(Tour::Saved{QStringLiteral("장보기"), QStringLiteral("여행"), true, false});
        desk(ctx, w, QStringLiteral("coach-folder-saved"));
        w.at(TourStep::invite, TourMode::creator);
        desk(ctx, w, QStringLiteral("coach-invite"));
        w.tour.setCopied(true);
        desk(ctx, w, QStringLiteral("coach-invite-copied"));
    }
    {
        World w;
        const Team design = w.makeTeam(QStringLiteral("디자인"));
        w.store->demoMateJoins(design.id, QStringLiteral("한결"));
        w.at(TourStep::pinned, TourMode::invited, design.id);
        desk(ctx, w, QStringLiteral("mate-pinned"));
        w.at(TourStep::folderSaved, TourMode::creator, design.id);
        w.tour.setMateIn(true);
        w.tour.setLast(Tour::Saved{QStringLiteral("시안 보내기"), std::nullopt, false, true});
        desk(ctx, w, QStringLiteral("mate-notice"));

        w.at(TourStep::joinedChoice, TourMode::joined, design.id);
        desk(ctx, w, QStringLiteral("joined-dim"));

        // The tour is completed first, so the member joins after its end and the picture is of the
        // toast.
        w.ctl->complete();
        w.ctl->memberJoined(QStringLiteral("바다"), QStringLiteral("디자인"));
        desk(ctx, w, QStringLiteral("toast"));
    }
    // Takes the forced value back, so that later shots in the same process do not inherit it.
    setTourCompositing(std::nullopt);
}
