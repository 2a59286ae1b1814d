// The tray pill and its popover.
#include "model/Clock.h"
#include "shots/ShotRegistry.h"
#include "store/Store.h"
#include "ui/menubar/MenuPopoverPanel.h"
#include "ui/menubar/MenuPopoverView.h"
#include "ui/menubar/StatusItemController.h"
#include "ui/menubar/StatusModel.h"
#include "ui/menubar/StatusPill.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace varno::menubar;
using varno::StatusPick;

namespace {

// The pill on a strip of a light or a dark panel, drawn at 1× and 4× (to look at the details).
void pillShot(const QString &dir, const QString &name, const std::optional<QString> &title, int count, bool dark,
              bool open = false)
{
    // The view refers to this model, so the model is declared first and outlives it. Title, count
    // and open state are set before the size hint is read, because the image width is taken from
    // that hint.
    StatusModel model;
    model.setTitle(title);
    model.setCount(count);
    model.setOpen(open);
    StatusPillView pill(model);
    pill.setDark(dark);
    const QSize item = pill.sizeHint();
    for (int scale : {1, 4}) {
        // The image is made in device pixels: at scale 4 the 24-high strip is 96 pixels high. With
        // the device pixel ratio set before the painter opens, the drawing code uses the same
        // logical coordinates at both scales.
        QImage img(QSize(item.width() + 24, 24) * scale, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(scale);
        img.fill(dark ? QColor(0x2B, 0x2A, 0x28) : QColor(0xEE, 0xEC, 0xE8));
        QPainter p(&img);
        // Centres a 19-high pill in the 24-high strip, leaving (24 - 19) / 2 = 2.5 above and
        // below. Dividing by 2.0 keeps the half that integer division would drop.
        pill.render(p, QPointF(12 + 2, (24 - 19) / 2.0));
        // The painter has to let go of the image before it is saved.
        p.end();
        img.save(QDir(dir).filePath(name + (scale == 1 ? QString() : QStringLiteral("@4x")) + QStringLiteral(".png")));
    }
}

// A fresh store in its own temporary folder, so no block sees what another captured or started.
// The folder is declared before the store and therefore removed after the store is gone.
struct Scene {
    QTemporaryDir dir;
    std::unique_ptr<Store> store;
    Scene()
    {
        StoreOptions o;
        o.folder = dir.path();
        store = std::make_unique<Store>(o);
    }
    // Starts an item as the current one. With a team it also passes a newly made random id, which
    // matches no card in the state; without a team both ids are left out.
    void now(const QString &title, std::optional<QUuid> team = std::nullopt)
    {
        store->startNow(title, QStringLiteral("모아둔 일"), QString(), std::nullopt, false, team,
                        team ? std::optional<QUuid>(QUuid::createUuid()) : std::nullopt);
    }
    // Captures the texts one by one in the given order, all to the personal target.
    void thoughts(const QStringList &texts)
    {
        for (const QString &t : texts)
            store->captureV3(t, Store::CaptureTarget::me());
    }
};

// The popover's value is worked out once, from the scene as it stands at the call, so any change
// to the scene needs another call to be seen. The panel lives only for this one picture.
void popoverShot(const QString &dir, const QString &name, Scene &scene, std::optional<StatusPick> pick = std::nullopt,
                 std::optional<QString> version = std::nullopt, bool more = false)
{
    MenuPopoverPanel panel;
    auto *view = new MenuPopoverView(PopoverIntents(*scene.store, {}));
    view->setValue(popoverValue(*scene.store, pick, more, version));
    panel.show(view, QRect(900, 0, 200, 24), true);
    (void)QTest::qWaitForWindowExposed(panel.window());
    QApplication::processEvents();
    // grab() renders the widget itself into a pixmap, so other windows on the screen do not get
    // into the picture.
    panel.window()->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    panel.close();
}

} // namespace

VARNO_SHOTS(menubar)
{
    // The helpers here save their own files into this folder instead of going through ctx.save.
    const QString out = ctx.out;
    // nullopt stands for having no current title at all, which leaves the pill with the count.
    pillShot(out, QStringLiteral("pill_count_only"), std::nullopt, 3, false);
    pillShot(out, QStringLiteral("pill_now"), QStringLiteral("분기 보고서 정리"), 12, false);
    pillShot(out, QStringLiteral("pill_now_open"), QStringLiteral("분기 보고서 정리"), 12, false, true);
    pillShot(out, QStringLiteral("pill_now_dark"), QStringLiteral("분기 보고서 정리"), 12, true);
    pillShot(out, QStringLiteral("pill_long_title"),
             QStringLiteral("아주 긴 제목: 다음 분기 예산안 검토하고 팀 전체에 공유할 요약 문서까지 만들기"), 7, false);

    // The square icon of a StatusNotifierItem host, at a panel's size and enlarged.
    for (const auto &[name, title, count] : {std::tuple{"icon_now", true, 12}, std::tuple{"icon_count_only", false, 3},
                                              std::tuple{"icon_many", true, 140}}) {
        // Three cases at two sizes make six files, from icon_now_22.png to icon_many_64.png. In
        // this loop title is a bool, and 140 is the one count with three digits.
        for (int side : {22, 64})
            trayIconImage(side, title, count)
                .save(QDir(out).filePath(QStringLiteral("%1_%2.png").arg(QLatin1String(name)).arg(side)));
    }
    {
        Scene s;
        popoverShot(out, QStringLiteral("popover_empty"), s);
    }
    {
        Scene s;
        s.thoughts({QStringLiteral("우유 사기"), QStringLiteral("세금계산서 확인")});
        s.now(QStringLiteral("분기 보고서 정리하고 팀에 공유하기 전에 숫자 한 번 더 확인"));
        popoverShot(out, QStringLiteral("popover_now"), s);
    }
    {
        Scene s;
        s.now(QStringLiteral("메일 답장"));
        s.thoughts({QStringLiteral("첫 번째 생각"), QStringLiteral("두 번째 생각"), QStringLiteral("세 번째 생각"),
                    QStringLiteral("네 번째 생각은 조금 길어서 한 줄에 다 들어가지 않을 수도 있어요")});
        popoverShot(out, QStringLiteral("popover_four_thoughts"), s);
        // Same scene and same four thoughts as the picture before; only the last argument differs.
        popoverShot(out, QStringLiteral("popover_four_thoughts_open"), s, std::nullopt, std::nullopt, true);
    }
    {
        Scene s;
        AppState st = s.store->s();
        Team team = Team::create(QStringLiteral("디자인"));
        TeamMember a = TeamMember::create(QStringLiteral("미나"));
        TeamMember b = TeamMember::create(QStringLiteral("준호"));
        // The three members differ on purpose: 미나 is the doer of the card below, 준호 has a current
        // activity, and 하늘 has neither.
        b.now = QStringLiteral("회의 중");
        TeamMember c = TeamMember::create(QStringLiteral("하늘"));
        TeamFolder folder{QStringLiteral("시안"), {}};
        TeamCard card = TeamCard::create(QStringLiteral("로고 시안 3종"));
        // The doer is given as a name and not an id, so it has to be spelled like the member's.
        card.doer = QStringLiteral("미나");
        // These are copies, built from the inside out: the card must be finished before it goes
        // into the folder, the folder before the team, and the team before the state.
        folder.cards = {card};
        team.folders = {folder};
        team.members = {a, b, c};
        st.teams = {team};
        st.teamEnabled = true;
        st.activeTeamID = team.id;
        s.store->setS(st);
        // Comes after setS, because st was copied earlier and writing it afterwards would lose the
        // started item.
        s.now(QStringLiteral("배너 문구 다듬기"), team.id);
        s.thoughts({QStringLiteral("폰트 라이선스 확인")});
        popoverShot(out, QStringLiteral("popover_team"), s);
        // The state is read again since now() and thoughts() have changed the store. Writing the
        // old copy back would drop the running item and the thought along with the members.
        st = s.store->s();
        st.teams[0].members.clear();
        s.store->setS(st);
        popoverShot(out, QStringLiteral("popover_team_empty"), s);
    }
    {
        Scene s;
        s.now(QStringLiteral("메일 답장"));
        popoverShot(out, QStringLiteral("popover_update"), s, std::nullopt, QStringLiteral("1.4.0"));
    }
    {
        Scene s;
        s.thoughts({QStringLiteral("보고서 초안")});
        // The pick repeats the text of the thought captured above, and no item has been started in
        // this scene.
        popoverShot(out, QStringLiteral("popover_pick"), s,
                    StatusPick{QStringLiteral("방금 담아둔 것"), QStringLiteral("보고서 초안"), {}});
    }
}
