// The tour's in-app tips inside the real workspace: the title card with its dots, the memo pill
// beside the open document panel, the sidebar pills, the closing pill, and a long title cut in
// a narrow window.
#include "root/CompositionRoot.h"
#include "shots/ShotRegistry.h"
#include "ui/tour/Tour.h"
#include "ui/workspace/WorkspaceTestEnv.h"
#include "ui/workspace/WorkspaceView.h"

#include <QTest>

using namespace varno;
using namespace varno::tour;
using namespace varno::workspace;

namespace {

void withNow(AppState &s, const QString &title)
{
    s.folderOrder = {QStringLiteral("보고서")};
    s.folders.insert(QStringLiteral("보고서"), {Card::create(QStringLiteral("분기 보고서 1"))});
    s.now = NowItem{QStringLiteral("보고서"), title, {}, QDateTime(QDate(2026, 3, 9), QTime(9, 0)), {}, {}, {}};
}

void shoot(shots::Context &ctx, const QString &name, TourMode mode, int tip,
           const std::function<void(AppState &)> &seed, const std::function<void(WorkspaceTestEnv &)> &shown = {},
           QSize size = QSize(940, 706))
{
    WorkspaceTestEnv t(seed);
    Tour tour;
    tour.setMode(mode);
    tour.setStep(TourStep::appTips);
    tour.setTip(tip);
    tour.setActive(true);
    t.env.tour = &tour;
    auto *w = new WorkspaceView(t.env, CompositionRoot::workspaceFactories());
    ctx.show(w, size.width(), size.height());
    // What the user does once the window is up (opening the document panel).
    if (shown)
        shown(t);
    QTest::qWait(600); // past the panel's fade and the card's entrance
    ctx.save(w, name);
    delete w;
}

} // namespace

VARNO_SHOTS(tips)
{
    const auto report = [](AppState &s) { withNow(s, QStringLiteral("보고서 정리")); };
    shoot(ctx, QStringLiteral("tips_title_card"), TourMode::personal, 0, report);
    shoot(ctx, QStringLiteral("tips_memo_pill"), TourMode::personal, 1, report,
          [](WorkspaceTestEnv &t) { t.ui.setNowDetail(true); });
    shoot(ctx, QStringLiteral("tips_works_pill"), TourMode::personal, 2, report);
    shoot(ctx, QStringLiteral("tips_closing_pill"), TourMode::personal, 3, report);
    const auto team = [](AppState &s) {
        withNow(s, QStringLiteral("배너 시안 고르기"));
        seedTwoTeams(s);
    };
    shoot(ctx, QStringLiteral("tips_team_pill"), TourMode::invited, 2, team);
    shoot(ctx, QStringLiteral("tips_teamworks_pill"), TourMode::creator, 1, team);
    shoot(ctx, QStringLiteral("tips_title_long_narrow"), TourMode::personal, 0,
          [](AppState &s) { withNow(s, QStringLiteral("분기 보고서 초안을 쓰고 숫자 다시 확인하기")); }, {},
          QSize(760, 560));
}
