"""The creator tour's card leaves the window's controls free: signed in on a 1440x900 screen, a
new team's "링크 복사" brings up "링크를 복사했어요." over the window; the team pane's link
box's "복사" and the account pane's "로그아웃", are each where a person's pointer reaches them (X
finds the app's main window under the pointer, not the card), at the window's size and in the
smallest window (760x560); then Escape, typed while a field of the window has the keyboard,
puts the card away and ends the tour, recorded for the team."""
import re

from journey import Desktop, StandIn, main, show_pane, wait_for
import team_steps as ts


def controls_free(app, what):
    show_pane(app, 4)  # 팀 현황
    app.find(None, re.compile(r"/j/[A-Za-z0-9]+"))  # the link itself is text, not a control
    app.point_at(app.find(None, "복사"), what + ": the link's 복사")
    app.desk.screenshot(what + "-team")
    menu = ts.profile_menu(app, ts.MINA[0])
    ts.menu_item(app, menu, "계정 설정")
    app.gone(None, "프로필 메뉴")
    app.point_at(app.find(None, "로그아웃"), what + ": account settings' 로그아웃")
    app.reads("링크를 복사했어요.")  # the card is still up, beside them
    app.desk.screenshot(what + "-account")


def journey():
    with Desktop("team_coach_room", size="1440x900") as d:
        standin = StandIn(d)
        d.start_keyring()
        one = ts.launch_member(d, standin, "one", ts.MINA[0])
        ts.sign_in(one, standin, *ts.MINA)
        ts.create_team(one, ts.MINA[0])
        ts.copy_link(one)
        one.reads("링크를 복사했어요.", timeout=30)
        controls_free(one, "1440x900")

        one.resize_main(760, 560)
        wait_for("the window at its smallest", lambda: d.window_geometry(one.main_window())[2] <= 800)
        controls_free(one, "760x560")

        # Escape while the name field has the keyboard.
        field = one.find("text", "이름")
        one.focus(field)
        wait_for("the name field to take the keyboard", lambda: "focused" in one.states(field))
        one.key("Escape")
        one.gone(None, "링크를 복사했어요.")
        team_id = one.state()["teams"][0]["id"]
        one.wait_state(lambda s: any(t.lower() == ("team:" + team_id).lower() for t in s.get("tours") or []),
                       "the creator tour put away and recorded for the team")


if __name__ == "__main__":
    main(journey)
