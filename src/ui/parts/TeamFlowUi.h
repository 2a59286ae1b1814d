#pragma once
// What team sync asks of the window (show the login, the logout, close the flow, go to now),
// mapped onto the navigation state. Team sync never sees a widget; every screen that starts a
// sign-in or a sign-out hands it this.

#include "app/UIState.h"
#include "team/TeamSync.h"

#include <QPointer>

namespace varno::parts {

inline team::TeamSync::Ui teamFlowUi(UIState &ui)
{
    QPointer<UIState> u(&ui);
    team::TeamSync::Ui out;
    out.showLogin = [u] {
        if (u)
            u->setTeamFlow(TeamFlow::of(TeamFlow::Kind::login));
    };
    out.showLogout = [u] {
        if (u)
            u->setTeamFlow(TeamFlow::of(TeamFlow::Kind::logout));
    };
    // Closing the flow also forgets the team a join was looking at.
    out.closeFlow = [u] {
        if (!u)
            return;
        u->setTeamFlow(std::nullopt);
        u->setPendingJoinTeam(std::nullopt);
    };
    out.goNow = [u] {
        if (!u)
            return;
        u->go(Pane::now);
        u->setNowDetail(false);
    };
    return out;
}

} // namespace varno::parts
