"""The join card set aside takes its first click: signed out, on the stand-in and a bare window
manager, the user enters a team's invite code (profile menu > 초대 코드로 참여, the code, Return);
the card "초대받은 팀 … 로그인하고 참여" comes up over the window. A click on the desktop outside
varno sets it aside; one click on its "나중에" then closes it, and "로그인하고 참여" is gone."""
from harness import wait_for
from journey import Desktop, main, check, StandIn
import team_steps as ts


def team_code(standin, email, name):
    """The invite code of a team `email` makes on the stand-in, without any varno."""
    token = standin.sign_in(email)
    status, row = standin.request("POST", "/rest/v1/rpc/create_team",
                                  {"p_name": ts.TEAM, "p_display_name": name, "p_description": ""}, token)
    check(status == 200, "the stand-in made the team: %s %s" % (status, row))
    row = row[0] if isinstance(row, list) else row
    return row["invite_code"]


def journey():
    with Desktop("join_aside", compositor=False) as d:
        standin = StandIn(d)
        code = team_code(standin, ts.MINA[1], ts.MINA[0])
        app = ts.launch_member(d, standin, "joon", ts.JOON[0])
        menu = ts.profile_menu(app, ts.JOON[0])
        ts.menu_item(app, menu, "초대 코드로 참여")
        field = app.find("text", "초대 코드")
        app.focus(field)
        wait_for("the code field to take the keyboard", lambda: "focused" in app.states(field))
        app.type(code)
        app.key("Return")
        card, _ = app.toplevel(app.find(None, "로그인하고 참여", timeout=30))
        later = app.find(None, "나중에", within=card)
        # A click on the desktop, away from every window of varno: another "application" in front.
        width, height = d.screen_size()
        d.click_at(width - 6, height - 6)
        wait_for("varno to lose the keyboard", lambda: not app.is_active())
        app.click(later, "join card: 나중에")
        app.gone(None, "로그인하고 참여", timeout=5)
        check(not app.find_all(None, "초대받은 팀"), "the join card closed on its first click")


if __name__ == "__main__":
    main(journey)
