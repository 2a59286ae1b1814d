"""Steps the team journeys share: signing in with a code from the stand-in's mailbox, making a
team and copying its link, joining by a pasted link; and reading the stand-in's tables back."""
import re

from journey import JourneyFailure, check, wait_for, seeded_data, log

TEAM = "Garden Club"


MINA, JOON = ("Mina", "mina@example.com"), ("Joon", "joon@example.com")


def launch_member(d, standin, label, name, bus=None):
    """A copy of varno for one person: own data folder, named `name`, on the stand-in; with
    `bus`, on a session bus of its own (with its own unlocked keyring). The first copy on the
    screen may hold Alt+Space, so a later one may say so once: its OK is answered."""
    if bus:
        d.start_keyring(bus, "keyring-" + label)
    app = d.launch(label, data=seeded_data(d, label, {"userName": name}), env=standin.env, bus=bus)
    app.find("frame", "varno", timeout=30)
    if bus:
        try:  # not every build says it to a later copy
            notice = app.find("alert", None, timeout=5)
            app.press(app.find("push button", re.compile(r"^(확인|OK)$"), within=notice), "the held key's notice: OK")
        except JourneyFailure:
            pass
    return app


def team_of_two(d):
    """The stand-in; Mina signs in, makes the team and copies its link; Joon, in a session of
    his own, signs in and joins by pasting the link. Returns (stand-in, Mina's app, Joon's app,
    a token of Mina's for reading the tables, the link's code)."""
    from journey import StandIn
    standin = StandIn(d)
    d.start_keyring()
    one = launch_member(d, standin, "one", MINA[0])
    sign_in(one, standin, *MINA)
    create_team(one, MINA[0])
    code = copy_link(one)
    token = standin.sign_in(MINA[1])
    check_members(standin, token, [MINA[0]], "the stand-in has the team with its maker")
    two = launch_member(d, standin, "two", JOON[0], bus=d.new_session_bus("two"))
    sign_in(two, standin, *JOON)
    join_by_pasted_link(two, JOON[0])
    check_members(standin, token, [MINA[0], JOON[0]], "the stand-in has both in the team")
    return standin, one, two, token, code


def unnamed_or(app, role, name, within, index=-1, what=None):
    """The control named `name` (a pattern) when it is named; otherwise the `index`th unnamed
    control of `role` within `within` (its place on the screen), only where allowed.txt lists it."""
    named = app.find_all(role, name, within=within)
    if named:
        return named[0]
    pool = [a for a in app.walk(within) if a is not within and a.childCount == 0 and not a.name and
            (role is None or a.getRoleName() == role)]
    if not pool:
        raise AssertionError("no control for %s" % (what or name.pattern))
    app.desk.fallback("unnamed", what or name.pattern)
    return pool[index]


def profile_menu(app, name):
    app.press(app.find("push button", name), "sidebar: the profile button")
    return app.find(None, "프로필 메뉴")


MENU_ITEM = re.compile("^(menu item|push button)$")


def menu_item(app, menu, name):
    """An entry of the profile menu, pressed as a screen reader presses it."""
    app.press(app.find(MENU_ITEM, name, within=menu), "profile menu: " + name)


def sign_in(app, standin, name, email):
    """Profile menu > 로그인 > 이메일로 계속하기, the address, then the code the mail brought;
    a screen reader hears "로그인했어요 · <address>"."""
    app.desk.listen()
    before = len(standin.mailbox(email))
    menu = profile_menu(app, name)
    menu_item(app, menu, "로그인")
    app.press(app.find("push button", "이메일로 계속하기"), "sign-in: 이메일로 계속하기")
    field = app.find("text", "이메일 주소")
    app.focus(field)
    wait_for("the address field to take the keyboard", lambda: "focused" in app.states(field))
    app.type(email)
    app.key("Return")
    code = standin.wait_code(email, before)
    log("code mailed to", email, code)
    field = app.find("text", "로그인 코드")
    app.focus(field)
    wait_for("the code field to take the keyboard", lambda: "focused" in app.states(field))
    app.type(code)
    app.gone("text", "로그인 코드")
    app.wait_toast("로그인했어요 · " + email)
    app.reads(email)  # under the name in the sidebar
    menu = profile_menu(app, name)
    app.find(MENU_ITEM, "로그아웃", within=menu)
    app.key("Escape")
    app.gone(None, "프로필 메뉴")


def create_team(app, name, team=TEAM):
    menu = profile_menu(app, name)
    menu_item(app, menu, "팀 만들기")
    field = app.find("text", "팀 이름")
    app.focus(field)
    wait_for("the team name field to take the keyboard", lambda: "focused" in app.states(field))
    app.type(team)
    wait_for("the field to read the name", lambda: app.text_of(field) == team)
    app.press(app.find("push button", "만들기"), "create team: 만들기")
    app.reads(team + " 팀을 만들었어요", timeout=30)
    app.reads("같이 할 사람을 불러요")


def copy_link(app):
    """"링크 복사": the link to the clipboard, the sheet closes on the team's board, which shows
    the link too. Returns the link's code as the board reads it."""
    app.press(app.find("push button", "링크 복사"), "invite: 링크 복사")
    app.gone(None, "같이 할 사람을 불러요")
    shown = app.reads(re.compile(r"/j/[A-Za-z0-9]+"))
    return re.search(r"/j/([A-Za-z0-9]+)", shown).group(1)


def creator_tour(app, card, team=TEAM, just_copied=True):
    """The creator tour after "링크 복사": its card "링크를 복사했어요." beside the window, which
    keeps the keyboard; "팀 할 일 먼저 만들기"; the folder step's Alt+Space opens the guided
    sheet, whose scope chip is switched to the team before `card` is typed and saved; the saved
    card says where it went; "앱 열어보기", the two sidebar tips, each answered by opening its
    pane, and the closing pill's "시작하기" end the tour, recorded for the team."""
    app.reads("링크를 복사했어요.", timeout=30)
    if just_copied:
        check(app.is_active(), "the tour's card left the keyboard with the window")
    app.press(app.find("push button", "팀 할 일 먼저 만들기"), "creator tour: 팀 할 일 먼저 만들기")
    app.reads("팀과 같이 할 일만 팀으로 보내요.")
    app.wait_active("the window to keep the keyboard under the folder step's card")
    app.key("alt+space")
    sheet = app.find(None, "담아두기")
    field = app.find("text", "떠오른 일을 적어주세요", within=sheet)
    wait_for("the guided sheet to take the keyboard", lambda: "focused" in app.states(field))
    app.reads("눌러서 팀으로 바꿔요", within=sheet)
    app.press(app.find("push button", "내 작업", within=sheet), "guided sheet: the scope chip")
    app.press(app.find("radio button", team, within=sheet), "guided sheet: the scope " + team)
    app.find("push button", team, within=sheet)
    wait_for("the sheet's field to keep the keyboard", lambda: "focused" in app.states(field))
    app.type(card)
    app.key("Return")
    app.reads(team + " 팀 할 일로 들어갔어요.", timeout=30)
    app.wait_state(lambda s: any(c.get("text") == card for t in s.get("teams") or [] if t.get("name") == team
                                 for f in t.get("folders") or [] for c in f.get("cards") or []),
                   "the tour's card filed in the team")
    app.press(app.find("push button", "앱 열어보기"), "creator tour: 앱 열어보기")
    for pane in ("팀 현황", "팀 작업들"):
        app.reads('"%s"을 눌러보세요' % pane)
        app.press(app.find("push button", pane), "sidebar: " + pane)
    app.gone(None, re.compile("을 눌러보세요$"))
    app.reads("준비 끝. 이제 자유롭게 써보세요.")
    app.press(app.find("push button", "시작하기"), "creator tour: 시작하기")
    team_id = app.state()["teams"][0]["id"]
    app.wait_state(lambda s: any(t.lower() == ("team:" + team_id).lower() for t in s.get("tours") or []),
                   "the creator tour recorded for the team")


def paste_invite(app, name):
    """Profile menu > 초대 코드로 참여, and the clipboard pasted (Ctrl+V) into its code field."""
    menu = profile_menu(app, name)
    menu_item(app, menu, "초대 코드로 참여")
    field = app.find("text", "초대 코드")
    app.focus(field)
    wait_for("the code field to take the keyboard", lambda: "focused" in app.states(field))
    app.key("ctrl+v")
    return field


def join_by_pasted_link(app, name, team=TEAM):
    """Profile menu > 초대 코드로 참여, the link pasted (Ctrl+V) from the clipboard, 확인, 참여하기;
    the joined card's 건너뛰기."""
    field = paste_invite(app, name)
    wait_for("the pasted link in the field", lambda: "://" in (app.text_of(field) or "") or
             re.search(r"[A-Za-z0-9]{6,}", app.text_of(field) or ""))
    log("pasted:", app.text_of(field))
    app.press(app.find("push button", "확인"), "join: 확인")
    app.reads(team, timeout=30)
    app.press(app.find("push button", "참여하기"), "join: 참여하기")
    # The joined card holds the keyboard until it is answered: its "건너뛰기" ends the join tour
    # and brings the window forward on the team.
    joined = app.find("label", team + "에 참여했어요", timeout=30).parent
    app.press(app.find("push button", "건너뛰기", within=joined), "joined: 건너뛰기")
    app.gone("label", team + "에 참여했어요")
    app.wait_active("the window forward after the joined card")


def join_own_link(app, name, team=TEAM):
    """Profile menu > 초대 코드로 참여 with the link of a team the user is in already (pasted):
    its "확인" goes to that team, and a screen reader hears "이미 <team> 팀에 있어요"."""
    app.desk.listen()
    app.activate()  # the other person's window was in front
    field = paste_invite(app, name)
    wait_for("the pasted link in the field", lambda: "/j/" in (app.text_of(field) or ""))
    app.press(app.find("push button", "확인"), "join: 확인")
    app.wait_toast("이미 %s 팀에 있어요" % team)
    app.gone("text", "초대 코드")


def sign_out(app, name):
    """Profile menu > 로그아웃, the question's "로그아웃": signed out, and a screen reader hears
    that the user's own work stays."""
    app.desk.listen()
    app.activate()  # the keys below go to this window
    menu = profile_menu(app, name)
    menu_item(app, menu, "로그아웃")
    ask = app.find(None, "로그아웃할까요?").parent
    app.press(app.find("push button", "로그아웃", within=ask), "logout: 로그아웃")
    app.wait_toast("로그아웃했어요 · 내 작업은 이 컴퓨터에 그대로", timeout=30)
    menu = profile_menu(app, name)
    app.find(MENU_ITEM, "로그인", within=menu)
    app.key("Escape")
    app.gone(None, "프로필 메뉴")


def leave_team(app, name, team=TEAM):
    """Account settings > 내 팀 > the team's 나가기, then the confirmation's 나가기."""
    menu = profile_menu(app, name)
    menu_item(app, menu, "계정 설정")
    row = app.find(None, re.compile(r"명 · 팀 폴더")).parent
    app.press(unnamed_or(app, None, re.compile("^나가기$"), row, what="내 팀: 나가기"), "내 팀: 나가기")
    ask = app.find(None, "팀 카드가 이 컴퓨터에서 사라져요").parent
    app.press(unnamed_or(app, None, re.compile("^나가기$"), ask, what="confirm: 나가기"), "confirm: 나가기")
    app.reads("아직 팀이 없습니다.", timeout=30)


# --- the stand-in's tables, read back as a member --------------------------------------------

def members(standin, token, team=TEAM):
    teams = standin.rows("teams", token, "select=id,name&name=eq." + team.replace(" ", "%20"))
    if not teams:
        return []
    return standin.rows("members", token, "select=user_id,display_name,role&team_id=eq." + teams[0]["id"])


def check_members(standin, token, names, what):
    got = wait_for(what, lambda: (lambda m: m if sorted(x["display_name"] for x in m) == sorted(names) else None)(
        members(standin, token)), 30)
    check(True, "%s: %s" % (what, ", ".join(sorted(x["display_name"] for x in got))))
