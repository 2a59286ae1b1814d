"""Team cards on three teams of this machine (the "teams" fixture): "팀 작업들" lists the shown
team's cards; a card's row opens its panel with the pointer; a person's double click on
"지금 하기" starts the card once (it is in progress, not finished for the whole team, though
"끝냈어요" takes the place under the pointer). With the flag "rows", the rows beside the open
panel, their right ends included, are still where a person can click them (not under the panel)."""
import re

from journey import Desktop, main, check, show_pane, fixture_arg, journey_flags, launch_on, wait_for

CARD = "team card 0-0-0"
OTHER = "team card 0-0-3"


def card_id(state, text):
    return next((c["id"] for t in state.get("teams") or [] for f in t.get("folders") or []
                 for c in f.get("cards") or [] if c.get("text") == text), None)


def team_card(state, text):
    return next((c for t in state.get("teams") or [] for f in t.get("folders") or []
                 for c in f.get("cards") or [] if c.get("text") == text), None)


def journey(fixture="teams"):
    with Desktop("team_cards-" + fixture) as d:
        app = launch_on(d, fixture)
        app.wait_active()
        show_pane(app, 5)
        row = app.find(None, re.compile("^" + re.escape(CARD)))
        app.click(row, "team works: " + CARD)
        start = app.find("push button", "지금 하기")
        # The second press lands on "끝냈어요", which took the place of "지금 하기": refused, the
        # sign that it came and was handled; what is saved from then on is all it did.
        app.double_click_once(start, "team card: 지금 하기")
        wanted = card_id(app.state(), CARD)
        s = app.wait_state(lambda s: (s.get("now") or {}).get("teamCardID", "").lower() == (wanted or "?").lower(),
                           "the team card in progress")
        check((s.get("now") or {}).get("teamCardID", "").lower() == wanted.lower(),
              "still in progress after the double click")
        check(not (team_card(s, CARD) or {}).get("doneAt"), "not finished for the team")
        app.find("push button", "끝냈어요")
        if "rows" in journey_flags():
            other = app.find(None, re.compile("^" + re.escape(OTHER)))
            wait_for("the other rows to settle", lambda: app.extents(other).width > 0)
            # Its right end too: the status a row shows there ("방금", "내가 할 예정").
            app.reach(other, "team works: " + OTHER + " beside the open panel")
            app.reach(other, "team works: the right end of " + OTHER + " beside the open panel",
                      at=lambda e: (e.x + e.width - 8, e.y + e.height // 2))
        check(app.alive(), "the app is still running")


if __name__ == "__main__":
    main(lambda: journey(fixture_arg() or "teams"))
