// The team screens: status pane, home, card panel and their popovers.
#include "app/UIState.h"
#include "shots/ShotRegistry.h"
#include "store/Store.h"
#include "ui/kit/OverlayLayer.h"
#include "ui/parts/ScreenEnv.h"
#include "ui/team/TeamDocPanel.h"
#include "ui/team/TeamHomeView.h"
#include "ui/team/TeamStatusView.h"
#include "ui/parts/TeamControls.h"
#include "ui/text/MemoEditor.h"
#include "ui/text/MemoTextView.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QTemporaryDir>
#include <QTest>

using namespace varno;

using namespace Qt::Literals::StringLiterals;

namespace {

// A new card with a fresh id, created ageSecs ago; 86400 makes it one day old by default.
TeamCard card(const QString &text, int ageSecs = 86400)
{
    TeamCard c;
    c.id = QUuid::createUuid();
    c.text = text;
    c.createdAt = QDateTime::currentDateTime().addSecs(-ageSecs);
    return c;
}

// Sets only the id and the name, so the member has no current work until the caller fills it in.
TeamMember mate(const QString &name)
{
    TeamMember m;
    m.id = QUuid::createUuid();
    m.name = name;
    return m;
}

struct Stage {
    // Members are destroyed in reverse order, so the store goes before the folder it was given is
    // removed.
    QTemporaryDir dir;
    std::unique_ptr<Store> store;
    varno::UIState ui;
    QWidget *host = nullptr;
    kit::OverlayLayer *overlay = nullptr;
    Stage()
    {
        StoreOptions o;
        o.folder = dir.path();
        o.saveDelay = 3600;
        store = std::make_unique<Store>(o);
        host = new QWidget;
        host->setAutoFillBackground(true);
        QPalette p = host->palette();
        p.setColor(QPalette::Window, T::window());
        host->setPalette(p);
        // Installed before any view is made, because callers add their views through
        // host->layout(). With zero margins a view fills the whole host.
        new QHBoxLayout(host);
        host->layout()->setContentsMargins(0, 0, 0, 0);
        // A child of the host but not in its layout, so it takes no room from the view.
        overlay = new kit::OverlayLayer(host);
    }
    // Runs before any member is destroyed, so the views are gone before the store and ui they hold
    // pointers to.
    ~Stage() { delete host; }
    // Hands out plain pointers to this Stage's own objects, so a view built from it must not
    // outlive the Stage.
    varno::parts::ScreenEnv env()
    {
        varno::parts::ScreenEnv e;
        e.store = store.get();
        e.ui = &ui;
        e.overlay = overlay;
        return e;
    }
    // Edits a copy of the state and puts it back in one go, so views never see the team without
    // its active id. The user name matters too: busyTeam uses the same name as an assignee and as
    // the person asked, which makes those cards the user's own.
    void setTeam(const Team &t)
    {
        AppState s = store->s();
        s.userName = u"민지"_s;
        s.onboarded = true;
        s.teams = {t};
        s.activeTeamID = t.id;
        s.teamEnabled = true;
        store->setS(s);
    }
    // Runs five rounds of events with 20 ms waits, about 100 ms in all, so that work queued by one
    // refresh can itself queue more and still finish before the grab.
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QTest::qWait(20);
        }
    }
};

// A busy team: members at work, cards in three folders, some finished today.
Team busyTeam()
{
    Team t = Team::create(u"디자인팀"_s);
    t.desc = u"앱 리뉴얼을 같이 만드는 팀"_s;
    t.inviteCode = u"VRN-7K2Q"_s;
    // The third member's name contains markup, so the picture shows whether names are drawn
    // literally.
    TeamMember j = mate(u"지훈"_s), s = mate(u"수아"_s), x = mate(u"<b>x</b>"_s);
    s.now = u"고객 인터뷰 정리"_s;
    s.folder = u"리서치"_s;
    t.members = {j, s, x};
    t.invited = {u"도윤"_s};
    TeamCard a = card(u"온보딩 화면 시안"_s), b = card(u"로그인 오류 고치기"_s), c = card(u"릴리즈 노트 초안"_s, 120),
             d = card(u"아이콘 정리"_s), e = card(u"결제 흐름 검토"_s);
    a.doer = u"지훈"_s;
    b.assignee = u"민지"_s;
    d.askFrom = u"지훈"_s;
    d.askTo = u"민지"_s;
    e.assignee = u"수아"_s;
    // The folders take copies of the cards, so the fields above must be set before this line. The
    // order matters as well, since the panel shots pick cards by index: folder 0 holds the taken
    // and the requested card, folder 1 starts with the planned one, and folder 2 holds the open
    // one.
    TeamFolder design{u"디자인"_s, {a, d}}, dev{u"개발"_s, {b, e}}, research{u"리서치"_s, {c}};
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 5; ++i) {
        TeamCard f = card(u"끝낸 일 "_s + QString::number(i + 1));
        // Spreads the finish times 17 minutes apart: 3, 20, 37, 54 and 71 minutes ago.
        f.doneAt = now.addSecs(-60 * (i * 17 + 3));
        f.doneBy = i % 2 ? u"지훈"_s : u"나"_s;
        // Appended after the two unfinished cards, so the finished ones start at index 2 of this
        // folder.
        dev.cards << f;
    }
    t.folders = {design, dev, research};
    return t;
}

// The host's layout takes the view over. The object made here is a TeamStatusView, which is what
// allows the board shot to cast the result back.
QWidget *mountStatus(Stage &st)
{
    auto *v = new teamui::TeamStatusView(st.env());
    st.host->layout()->addWidget(v);
    return v;
}

} // namespace

VARNO_SHOTS(team)
{
    {
        Stage st;
        Team t = Team::create(u"디자인팀"_s);
        t.inviteCode = u"VRN-7K2Q"_s;
        st.setTeam(t);
        mountStatus(st);
        ctx.show(st.host, 900, 620);
        st.settle();
        ctx.save(st.host, u"team_status_alone"_s);
    }
    {
        Stage st;
        Team t = Team::create(u"디자인팀"_s);
        t.members = {mate(u"지훈"_s)};
        st.setTeam(t);
        mountStatus(st);
        ctx.show(st.host, 900, 620);
        st.settle();
        ctx.save(st.host, u"team_status_member_nocard"_s);
    }
    {
        Stage st;
        st.setTeam(busyTeam());
        auto *v = static_cast<teamui::TeamStatusView *>(mountStatus(st));
        ctx.show(st.host, 900, 900);
        st.settle();
        ctx.save(st.host, u"team_status_board"_s);
        v->toggleSettings();
        st.settle();
        ctx.save(st.host, u"team_status_settings"_s);
        // Closed before the picker opens, so the two never share a picture.
        v->closeSettings();
        v->togglePicking();
        st.settle();
        ctx.save(st.host, u"team_status_picker"_s);
        v->closePicking();
        // A copy, because startTeamCard changes the team in the store. The card started is the one
        // assigned to the user.
        const Team t = *st.store->activeTeam();
        st.store->startTeamCard(t.id, t.folders[1].cards[0].id);
        st.settle();
        ctx.save(st.host, u"team_status_mycard"_s);
    }
    {
        Stage st;
        st.setTeam(busyTeam());
        // Set before the view is built, so its first layout already has the finished list open.
        st.ui.setTeamDoneOpen(true);
        auto *v = new teamui::TeamHomeView(st.env());
        st.host->layout()->addWidget(v);
        ctx.show(st.host, 900, 1000);
        st.settle();
        ctx.save(st.host, u"team_home"_s);
        v->toggleSheet();
        st.settle();
        ctx.save(st.host, u"team_home_sheet"_s);
    }
    {
        Stage st;
        Team t = busyTeam();
        st.setTeam(t);
        auto *home = new teamui::TeamHomeView(st.env());
        st.host->layout()->addWidget(home);
        // Parented to the host but kept out of the layout, so it lies over the home view and has
        // to be placed by hand.
        auto *panel = new teamui::TeamDocPanel(st.env(), st.host);
        ctx.show(st.host, 1000, 720);
        auto place = [&] {
            // A 380-wide strip along the right edge, from x = 620 to 1000, at the full height of
            // 720. These numbers must match the size passed to ctx.show.
            panel->setGeometry(1000 - 380, 0, 380, 720);
            panel->raise();
            panel->refreshNow();
            st.settle();
        };
        // Points the ui at a card by its ids, refreshes the panel and saves. Only the id of the
        // card passed in is used, so an older copy still shows the store's current content.
        auto shoot = [&](const TeamCard &c, const QString &name) {
            st.ui.setTeamDoc(varno::TeamDocRef{t.id, c.id});
            place();
            ctx.save(st.host, name);
        };
        // A copy taken before the note is added. The note goes only to the store's card, which the
        // panel finds by id.
        TeamCard open = t.folders[2].cards[0];
        st.store->updateTeamCard(t.id, open.id, [](TeamCard &c) { c.note = u"- [ ] 변경 사항 모으기\n- [ ] 문장 다듬기"_s; });
        shoot(open, u"team_panel_open"_s);
        shoot(t.folders[0].cards[1], u"team_panel_request"_s);
        shoot(t.folders[1].cards[0], u"team_panel_planned"_s);
        shoot(t.folders[1].cards[2], u"team_panel_done"_s);
        // The assignee's working ring held part-way through its pulse: a team-mate's, then mine.
        shoot(t.folders[0].cards[0], u"team_panel_taken"_s);
        panel->pulse()->pinPhase(0.3);
        panel->update();
        st.settle();
        ctx.save(st.host, u"team_panel_taken_ring"_s);
        // The pin is taken back before the next card is shown, so that the ring does not stay at
        // 0.3.
        panel->pulse()->pinPhase(-1);
        st.store->startTeamCard(t.id, open.id);
        shoot(open, u"team_panel_mine"_s);
        panel->pulse()->pinPhase(0.3);
        panel->update();
        st.settle();
        ctx.save(st.host, u"team_panel_mine_ring"_s);
        panel->pulse()->pinPhase(-1);
        panel->toggleAssign();
        st.settle();
        ctx.save(st.host, u"team_panel_assignee"_s);
        // The same toggle closes the assignee list, which would otherwise cover the editing shot.
        panel->toggleAssign();
        // The memo area may be null, in which case the shot is saved without a focused editor.
        // Otherwise events run once so that the focus takes effect, and the panel is then
        // refreshed while editing.
        if (text::MemoArea *m = panel->memoArea()) {
            m->editor()->view()->setFocus();
            st.settle();
            panel->refreshNow();
            st.settle();
        }
        ctx.save(st.host, u"team_panel_editing"_s);
    }
}

// A member with a 40-character name at work on a card: the row keeps "하는 중".
VARNO_SHOTS(longteam)
{
    Stage st;
    Team t = busyTeam();
    const QString longName = u"김아주아주긴이름을가진팀원입니다정말로긴이름이에요하나둘셋넷다섯여섯일곱여덟"_s.left(40);
    t.members[0].name = longName;
    // The doer is stored as a name and not as an id, so it has to change along with the member's
    // name or the card would no longer belong to that member.
    t.folders[0].cards[0].doer = longName;
    st.setTeam(t);
    auto *v = new teamui::TeamHomeView(st.env());
    st.host->layout()->addWidget(v);
    ctx.show(st.host, 760, 700);
    st.settle();
    ctx.save(st.host, u"longteam_home"_s);
}
