// The tour's practice sheet in quick capture, in each of its states, hosted by the floating
// capture sheet with the panel's margins on a desk-coloured backdrop.
#include "shots/ShotRegistry.h"
#include "ui/capture/CaptureModel.h"
#include "ui/capture/CapturePanel.h"
#include "ui/capture/CaptureSheet.h"
#include "ui/capture/TourSheet.h"
#include "ui/parts/TourLook.h"

#include "store/Store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace varno;
using namespace varno::capture;

// Shows the capture sheet with one practice configuration after another and saves it in the state
// a scene asks for. TourScene keeps a store with personal and team folders and a single
// CaptureModel; shoot() resets the model's text, menu and shake, builds a fresh sheet on it,
// applies the scene's change once the sheet is up, and saves. The model outlives the sheets, so
// its capture target carries over from one picture to the next until toMe() or toTeam() changes
// it.
struct TourScene {
    QTemporaryDir dir;
    std::unique_ptr<Store> store;
    std::unique_ptr<CaptureModel> model;
    QUuid team;
    TourScene()
    {
        Store::Options o;
        o.folder = dir.path();
        o.saveDelay = 3600;
        store = std::make_unique<Store>(o);
        AppState s = store->s();
        s.folderOrder = {QStringLiteral("기획"), QStringLiteral("기록"), QStringLiteral("여행")};
        Team t = Team::create(QStringLiteral("디자인팀"));
        t.folders = {TeamFolder{QStringLiteral("스프린트"), {}}, TeamFolder{QStringLiteral("QA"), {}}};
        s.teams = {t};
        s.teamEnabled = true;
        store->setS(s);
        team = t.id;
        model = std::make_unique<CaptureModel>(store.get());
        // The team's key is its id without braces and in upper case: {67c8770b-…} becomes
        // 67C8770B-….
        model->setTargets({{QStringLiteral("me"), QStringLiteral("내 작업"), Store::CaptureTarget::me()},
                           {team.toString(QUuid::WithoutBraces).toUpper(), t.name, Store::CaptureTarget::team(team)}});
        toMe();
    }
    void toMe()
    {
        // The target has to change first, because the folder list is looked up for
        // model->target(). The other way round the sheet would offer the folders of the previous
        // target.
        model->setTarget(Store::CaptureTarget::me());
        model->setFolders(store->captureFolders(model->target()));
    }
    void toTeam()
    {
        model->setTarget(Store::CaptureTarget::team(team));
        model->setFolders(store->captureFolders(model->target()));
    }
};

// Waits until the shared pulse is early in its beat, so the ring shows in the picture.
void atPulse()
{
    namespace look = parts::tourlook;
    // The limit of 2 s is longer than the 1.6 s period, so the wanted moment should come round
    // once before it runs out. If it is missed, the function returns anyway and the picture is
    // still taken.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 2000) {
        const double p = look::phase(look::clockSeconds(), 1.6);
        if (p > 0.12 && p < 0.2)
            return;
        // Short waits keep the event loop turning, and are fine enough not to step over the narrow
        // range.
        QTest::qWait(5);
    }
}

void shoot(shots::Context &ctx, CaptureModel &m, const TourSheetConfig &cfg, const QString &name,
           const std::function<void()> &before = {}, int settleMs = 400)
{
    // As the panel opens it: an empty line, the menu closed, no shake.
    m.setText(QString());
    m.setMenuOpen(false);
    m.setShake(false);
    m.setTour(cfg);
    auto *w = new QWidget;
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QColor(0xD8, 0xD4, 0xCC));
    w->setPalette(p);
    // A child of w, so deleting w below takes the sheet with it.
    auto *sheet = new CaptureSheet(m, false, w);
    sheet->setMargins(QMargins(PanelStyle::padSide, PanelStyle::padTop, PanelStyle::padSide, 120));
    sheet->setShadow(true);
    // The width follows the sheet's own hint, asked for after the margins are set; the height is
    // fixed, so the pictures share it.
    const QSize size(sheet->sizeHint().width(), 360);
    sheet->setGeometry(QRect(QPoint(0, 0), size));
    ctx.show(w, size.width(), size.height());
    // Runs with the sheet on screen, so the change reaches a live sheet as it would from the user.
    if (before)
        before();
    if (sheet->tourSheet())
        sheet->tourSheet()->shown();
    QTest::qWait(settleMs); // entrances and fades settle
    QApplication::processEvents();
    ctx.save(w, name);
    // The sheet goes while the model still holds its configuration, so it never has to react to
    // the tour being taken away.
    delete w;
    m.setTour(std::nullopt);
}

const TourSheetConfig kFirst{false, false, {}, {}};
// The names repeat the team and folders that TourScene puts into the store; change them together.
const TourSheetConfig kFirstTeam{false, true, QStringLiteral("디자인팀"), {QStringLiteral("스프린트"), QStringLiteral("QA")}};
const TourSheetConfig kFolder{true, false, {}, {}};
const TourSheetConfig kFolderTeam{true, true, QStringLiteral("디자인팀"), {QStringLiteral("스프린트"), QStringLiteral("QA")}};

} // namespace

VARNO_SHOTS(toursheet)
{
    TourScene sc;
    CaptureModel &m = *sc.model;
    // The text is captured by value, since the returned function runs later, inside shoot(), when
    // the argument is gone.
    auto set = [&](const QString &text) { return [&m, text] { m.setText(text); }; };

    shoot(ctx, m, kFirst, QStringLiteral("toursheet-empty"));
    shoot(ctx, m, kFirst, QStringLiteral("toursheet-typed"), [&] {
        m.setText(QStringLiteral("치과 예약하기"));
        QTest::qWait(300);
        atPulse();
    });
    // A line longer than the field: its end, caret and last character, stays clear of the hint.
    shoot(ctx, m, kFirst, QStringLiteral("toursheet-long"),
          set(QStringLiteral("다음 주 화요일 오후 세 시 치과 예약하고 보험 서류까지 챙기기W")));
    shoot(ctx, m, kFolder, QStringLiteral("toursheet-folder-examples"));
    shoot(ctx, m, kFolder, QStringLiteral("toursheet-folder-chips"), set(QStringLiteral("장보기")));
    // "기" begins two of the personal folders, 기획 and 기록, so the tag is still undecided. The next
    // picture completes it to 기획.
    shoot(ctx, m, kFolder, QStringLiteral("toursheet-folder-partial"), set(QStringLiteral("장보기 #기")));
    shoot(ctx, m, kFolder, QStringLiteral("toursheet-folder-pill"), set(QStringLiteral("장보기 #기획")));
    // The line is a tag with no words for the task itself. Events are processed between the text
    // and the shake, so the sheet has taken the text in before it starts to move.
    shoot(ctx, m, kFirst, QStringLiteral("toursheet-shake"), [&] {
        m.setText(QStringLiteral("#기획"));
        QApplication::processEvents();
        m.setShake(true);
    }, 120); // mid-shake: the card stands off its place
    m.setShake(false);
    shoot(ctx, m, kFirstTeam, QStringLiteral("toursheet-team-first"));
    shoot(ctx, m, kFolderTeam, QStringLiteral("toursheet-team-prompt"), [&] {
        QTest::qWait(300);
        atPulse();
    });
    shoot(ctx, m, kFolderTeam, QStringLiteral("toursheet-team-menu"), [&] { m.setMenuOpen(true); });
    m.setMenuOpen(false);
    // The switch happens while the sheet is open. The model stays on the team afterwards.
    shoot(ctx, m, kFolderTeam, QStringLiteral("toursheet-team-switched"), [&] { sc.toTeam(); });
    shoot(ctx, m, kFolderTeam, QStringLiteral("toursheet-team-tagged"), [&] {
        // Switched again although the previous scene did so, which keeps this picture independent
        // of the order. The tag below names a folder that only the team has.
        sc.toTeam();
        m.setText(QStringLiteral("릴리즈 노트 초안 #스프린트"));
    });
    sc.toMe();
}
