/*
 * Builds the callbacks through which team sync steers the UI; each holds UIState weakly and does
 * nothing once it is gone.
 */
#include "ui/account/TeamFlowAdapter.h"

#include "app/UIState.h"

#include <QPointer>

namespace varno::account {

team::TeamSync::Ui teamUi(UIState &ui)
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
    out.closeFlow = [u] {
        if (!u)
            return;
        u->setTeamFlow(std::nullopt);
        // Dropped with the flow, so a later confirm card cannot pick up an old invitation.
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

} // namespace varno::account
