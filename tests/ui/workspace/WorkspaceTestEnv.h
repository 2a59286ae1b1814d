#pragma once
// A store on a temporary folder with a fixed clock, a navigation state and the environment the
// workspace's panes read, recording the captures they open; plus sample cards and teams.
#include "app/CapturePreset.h"
#include "app/UIState.h"
#include "model/AppState.h"
#include "model/Clock.h"
#include "store/Store.h"
#include "ui/parts/ScreenEnv.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

struct WorkspaceTestEnv {
    explicit WorkspaceTestEnv(const std::function<void(AppState &)> &seed = {},
                              QDateTime now = QDateTime(QDate(2026, 3, 9), QTime(10, 30)))
        : clock(now), scoped(clock)
    {
        StoreOptions o;
        o.folder = dir.path();
        o.clock = &clock;
        o.userName = [] { return QStringLiteral("민지"); };
        store = std::make_unique<Store>(o);
        AppState s = store->s();
        s.onboarded = true;
        s.userName = QStringLiteral("민지");
        if (seed)
            seed(s);
        store->setS(s);
        env.store = store.get();
        env.ui = &ui;
        ui.onOpenCapture = [this](std::optional<varno::CapturePreset> p) { opened.push_back(p); };
    }

    void edit(const std::function<void(AppState &)> &f)
    {
        AppState s = store->s();
        f(s);
        store->setS(s);
    }

    QTemporaryDir dir;
    FakeClock clock;
    ScopedClock scoped;
    std::unique_ptr<Store> store;
    varno::UIState ui;
    varno::parts::ScreenEnv env;
    std::vector<std::optional<varno::CapturePreset>> opened;
};

// A card made at `at` (never read).
inline Card cardAt(const QString &text, const QDateTime &at, const QString &note = {})
{
    Card c = Card::create(text);
    c.createdAt = at;
    c.note = note;
    return c;
}

// Two teams: "디자인팀" with two team-mates, two requests to me and open cards; "마케팅" alone
// with five open cards.
inline void seedTwoTeams(AppState &s)
{
    s.teamEnabled = true;
    Team a = Team::create(QStringLiteral("디자인팀"));
    a.members = {TeamMember::create(QStringLiteral("서준")), TeamMember::create(QStringLiteral("하은"))};
    TeamFolder fa{QStringLiteral("시안"), {}};
    for (int i = 0; i < 3; ++i) {
        TeamCard c = TeamCard::create(QStringLiteral("배너 시안 ") + QString::number(i + 1));
        if (i < 2) {
            c.askFrom = QStringLiteral("서준");
            c.askTo = QStringLiteral("민지");
        }
        fa.cards << c;
    }
    a.folders << fa;
    Team b = Team::create(QStringLiteral("마케팅"));
    TeamFolder fb{QStringLiteral("캠페인"), {}};
    for (int i = 0; i < 5; ++i)
        fb.cards << TeamCard::create(QStringLiteral("카피 ") + QString::number(i + 1));
    b.folders << fb;
    s.teams = {a, b};
    s.activeTeamID = b.id;
}
