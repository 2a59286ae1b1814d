"""A sheet shown right after a second copy handed over to the first: another program in front,
`varno` run again brings the running copy's window forward (the second copy ends at once); the
sign-in sheet opened from the profile menu with the pointer, and a first click on
"이메일로 계속하기" opens the address sheet, its field holding the keyboard; the address typed
next lands in it. Then the other way round: the sheet open, another program in front, the second
copy hands over, and the first click acts the same. What holds the keyboard is always named."""
from journey import Desktop, main, check, seeded_data, wait_for, varno_exe, log
import team_steps as ts

ADDRESS = "mina@example.com"


def second_copy(d, app, label, wait=True):
    copy = d.spawn(label, [varno_exe()], env=app.env, log_name=label)
    wait_for("the second copy to hand over and end", lambda: copy.poll() is not None, interval=0.02)
    check(copy.returncode == 0, "the second copy handed over to the running one")
    if wait:
        app.wait_active("the running copy's window to come forward")


def focused(app):
    """The control that holds the keyboard, as a screen reader finds it."""
    for a in app.walk():
        if "focused" in app.states(a):
            return a
    return None


def first_click_opens_the_address(d, app, what):
    app.click(app.find("push button", "이메일로 계속하기"), what + ": 이메일로 계속하기")
    field = app.find("text", "이메일 주소", timeout=5)
    wait_for(what + ": the address field to take the keyboard", lambda: "focused" in app.states(field))
    app.type(ADDRESS)
    wait_for(what + ": the address typed into its field", lambda: app.text_of(field) == ADDRESS)
    # Escape puts the sheet away for the next round.
    app.key("Escape")
    app.gone("text", "이메일 주소")


def journey():
    with Desktop("handover_sheet") as d:
        app = d.launch(data=seeded_data(d, "varno", {"userName": "Mina"}))
        app.find("frame", "varno", timeout=60)
        for n in range(3):
            # The window brought forward by the hand-over, then the sheet.
            d.other_program("other-%d" % n)
            second_copy(d, app, "second-%d" % n)
            keys = focused(app)
            log("after the hand-over the keyboard is with", keys and (keys.getRoleName(), keys.name))
            check(keys is None or keys.name, "what holds the keyboard after the hand-over has a name")
            menu = ts.profile_menu(app, "Mina")
            app.click(app.find(ts.MENU_ITEM, "로그인", within=menu), "profile menu: 로그인")
            first_click_opens_the_address(d, app, "round %d, hand-over first" % n)
            # The sheet open first, then another program, then the hand-over.
            menu = ts.profile_menu(app, "Mina")
            app.click(app.find(ts.MENU_ITEM, "로그인", within=menu), "profile menu: 로그인")
            app.find("push button", "이메일로 계속하기")
            d.other_program("other-b-%d" % n)
            second_copy(d, app, "second-b-%d" % n, wait=False)
            first_click_opens_the_address(d, app, "round %d, sheet first" % n)


if __name__ == "__main__":
    main(journey)
