"""Quitting mid-edit: a person types into an editor and quits with the keyboard still in it and
the last syllable still being composed by the input method (ibus-hangul). Each editor — a card's
title and memo, a team card's title and memo, the user's name, a folder's name being changed in
the folder order, the team's name and description in its settings — gets a copy of its own, quit by
Ctrl+Q, by SIGTERM (as a session's end or `kill` does), and by a logout through a session
manager (XSMP: "save yourself" as the session ends — state.json must hold the text then, as the
session may end the program right after — then "die"); state.json must hold every letter typed."""
import datetime
import os
import re
import signal
import time

from journey import (Desktop, JourneyFailure, main, check, log, seeded_data, show_pane, utc_stamp, wait_for, _exe,
                     journey_flags)

CARD = "plan the trip"
TEAM_CARD = "review the draft"
CARD_ID = "11111111-2222-4333-8444-555555555551"
TEAM_ID = "22222222-3333-4444-8555-666666666661"
TEAM_CARD_ID = "22222222-3333-4444-8555-666666666662"
FOLDER = "폴더 01"
# 보고서 on a 2-set keyboard: 보 and 고 are finished by the next key, 서 is still being composed.
KEYS = ["q", "h", "r", "h", "t", "j"]
TYPED = "보고서"


def seed():
    now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    stamp = utc_stamp(now - datetime.timedelta(minutes=5))
    return {
        "userName": "mina",
        "inbox": [{"id": CARD_ID, "text": CARD, "createdAt": stamp, "note": ""}],
        "folderOrder": [FOLDER],
        "folders": {FOLDER: []},
        "teams": [{"id": TEAM_ID, "name": "design", "desc": "", "members": [], "remote": False,
                   "folders": [{"name": "drafts", "cards": [
                       {"id": TEAM_CARD_ID, "text": TEAM_CARD, "note": "", "createdAt": stamp}]}]}],
        "activeTeamID": TEAM_ID,
        "teamEnabled": True,
        "lastActiveAt": utc_stamp(now),
    }


def team_card(state):
    for team in state.get("teams") or []:
        for folder in team.get("folders") or []:
            for card in folder.get("cards") or []:
                if card.get("id", "").upper() == TEAM_CARD_ID.upper():
                    return card
    return {}


def inbox_card(state):
    return next((c for c in state.get("inbox") or [] if c.get("id", "").upper() == CARD_ID.upper()), {})


def panel_fields(app, title):
    """The open panel's title and memo fields (the panel reads `title` in its title editor)."""
    def found():
        for close in app.find_all("push button", "닫기"):
            fields = app.find_all("text", within=close.parent.parent)
            if len(fields) >= 2 and app.text_of(fields[0]) == title:
                return fields[0], fields[1]
        return None
    return wait_for("the panel of " + title, found)


def open_card(app):
    show_pane(app, 2)
    app.press(app.find("list item", re.compile(r"^%s\b" % re.escape(CARD))), "works: the card's row")
    return panel_fields(app, CARD)


def open_team_card(app):
    show_pane(app, 5)
    app.press(app.find("list item", re.compile(r"^%s\b" % re.escape(TEAM_CARD))), "team works: the card's row")
    return panel_fields(app, TEAM_CARD)


def folder_rename(app):
    """폴더 정리, then a double click on the folder's row opens its name for editing."""
    show_pane(app, 2)
    app.click(app.find(None, "폴더 정리"), "works: 폴더 정리")
    sheet = app.find(None, "폴더 순서").parent.parent  # the heading's block, then the sheet
    app.double_click(app.find(None, re.compile("^" + re.escape(FOLDER)), within=sheet), "folder order: " + FOLDER)
    return wait_for("the folder's name field", lambda: next(
        (a for a in app.find_all("text", within=sheet) if "focused" in app.states(a)), None))


def team_settings(app, field):
    """The team pane's ⋮ (팀 설정), then one of its fields."""
    show_pane(app, 4)
    app.click(app.find("push button", "팀 설정"), "team: 팀 설정")
    return app.find("text", field)


def editors():
    """(what, opens the editor and returns it, reads what state.json keeps of it)"""
    return [
        ("card title", lambda app: open_card(app)[0], lambda s: inbox_card(s).get("text")),
        ("card memo", lambda app: open_card(app)[1], lambda s: inbox_card(s).get("note")),
        ("team card title", lambda app: open_team_card(app)[0], lambda s: team_card(s).get("text")),
        ("team card memo", lambda app: open_team_card(app)[1], lambda s: team_card(s).get("note")),
        ("user's name", lambda app: (app.key("ctrl+comma"), app.find("text", "이름"))[1], lambda s: s.get("userName")),
        ("folder rename", folder_rename, lambda s: (s.get("folderOrder") or [None])[0]),
        ("team name", lambda app: team_settings(app, "팀 이름"), lambda s: ((s.get("teams") or [{}])[0]).get("name")),
        ("team description", lambda app: team_settings(app, "팀 설명"),
         lambda s: ((s.get("teams") or [{}])[0]).get("desc")),
    ]


def hangul_on(app, field):
    """ibus-hangul starts in Latin mode: two keys tell which mode it is in (Latin letters show in the
    field at once, a syllable being composed does not), Shift+Space switches."""
    for _ in range(3):
        before = app.text_of(field)
        app.desk.key("r")
        app.desk.key("k")
        time.sleep(0.5)
        latin = app.text_of(field).endswith("rk") and app.text_of(field) != before
        log("typed r k:", "Latin" if latin else "Hangul", repr(app.text_of(field)))
        app.desk.key("BackSpace")
        app.desk.key("BackSpace")
        wait_for("the field as it was", lambda: app.text_of(field) == before)
        if not latin:
            return
        app.desk.key("shift+space")
        time.sleep(0.3)
    raise JourneyFailure("ibus-hangul did not switch to Hangul")


def type_composing(app, what, open_editor):
    """The editor opened and clicked, TYPED typed over its text with ibus-hangul, then a pause:
    the last syllable is still composing."""
    field = open_editor(app)
    app.click(field)
    wait_for(what + " to take the keyboard", lambda: "focused" in app.states(field))
    log(what, "has the keyboard")
    app.desk.key("ctrl+End")
    hangul_on(app, field)
    app.desk.key("ctrl+a")  # what is typed replaces the whole text
    for k in KEYS:
        app.desk.key(k)
        time.sleep(0.06)
    time.sleep(2)  # a person pauses


class SessionManager:
    """The stand-in session manager (session_manager.cpp): its address, what it said, and the
    logout and die it is told by signals."""

    def __init__(self, d):
        self.out = os.path.join(d.dir, "sm.out")
        with open(self.out, "wb") as f:
            self.proc = d.spawn("sm", [_exe("VARNO_JOURNEY_SM", "build/dev/tests/journeys/varno-journey-sm")], stdout=f)
        first = wait_for("the session manager's address", lambda: next(iter(self.lines()), None), 20)
        self.address = first.split("=", 1)[1]
        log("session manager at", self.address)

    def lines(self):
        with open(self.out, encoding="utf-8") as f:
            return [line for line in f.read().splitlines() if line]

    def count(self, start):
        return sum(1 for line in self.lines() if line.startswith(start))

    def wait(self, start, before, what):
        def said():
            if self.proc.poll() is not None:
                raise JourneyFailure("the session manager ended: %s" % self.lines())
            return self.count(start) > before
        wait_for(what, said, 30)

    def tell(self, sig):
        self.proc.send_signal(sig)


def quit_mid_edit(d, n, what, open_editor, kept, how, sm=None):
    env = {"SESSION_MANAGER": sm.address} if how == "logout" else None
    registered = sm.count("registered") if env else 0
    app = d.launch(label="edit%d" % n, data=seeded_data(d, "edit%d" % n, seed()), env=env)
    app.find("frame", "varno", timeout=30)
    if env:
        sm.wait("registered", registered, "varno to join the session")
    app.wait_active()
    type_composing(app, what, open_editor)
    log(what, ": quitting by", how)
    if how == "ctrl+q":
        app.key("ctrl+q")
    elif how == "logout":
        saved = sm.count("save-yourself-done 1")
        sm.tell(signal.SIGUSR1)
        sm.wait("save-yourself-done 1", saved, "varno to say it saved for the session's end")
        state = app.state() or {}
        check(kept(state) == TYPED, "%s: state.json keeps every letter once varno said it saved for the logout (%r)"
              % (what, kept(state)))
        sm.tell(signal.SIGUSR2)
    else:
        app.proc.terminate()
    wait_for("varno to end after " + how, lambda: not app.alive(), 30)
    check(app.proc.returncode == 0, "%s: varno ended cleanly (%s)" % (what, app.proc.returncode))
    state = app.state() or {}
    log(what, "after", how, "keeps", repr(kept(state)))
    check(kept(state) == TYPED, "%s: state.json keeps every letter typed before %s (%r)" % (what, how, kept(state)))


def journey():
    with Desktop("quit_mid_edit", ibus=True) as d:
        ways = journey_flags() or ["ctrl+q", "sigterm", "logout"]  # by hand: quit_mid_edit.py "" logout
        sm = SessionManager(d)
        n = 0
        for i, (what, open_editor, kept) in enumerate(editors()):
            # Every editor is quit every way: titles commit late, memos and names compose late.
            for how in ways:
                n += 1
                quit_mid_edit(d, n, what, open_editor, kept, how, sm)


if __name__ == "__main__":
    main(journey)
