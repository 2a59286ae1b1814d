"""The team card panel with the pointer, at the window's default size and at its minimum: in a
team of two (made and joined as in `teams`), Mina writes a card as her creator tour leads her and
opens it from "팀 작업들". The panel lies beside the rows, never over them; a double click on
"지금 하기" starts the card and does not finish it (the stand-in's card is not done, the panel
shows the working pill, Joon's status screen reads Mina at work on it). "나중에 하기", then the
same at the minimum size."""
import re

from journey import Desktop, MIN_WINDOW, main, check, wait_for, show_pane, log
import team_steps as ts

CARD = "prune the hedge"


def card_row(standin, token):
    rows = [c for c in standin.rows("team_cards", token, "select=text,done_at,done_by,assignee") if c["text"] == CARD]
    return rows[0] if rows else None


def beside_the_rows(app, what):
    """The card's row ends where the panel begins."""
    row = app.find("list item", CARD)
    head = app.find("push button", "닫기").parent
    r, p = app.extents(row), app.extents(head)
    log(what, "row ends at", r.x + r.width, "panel starts at", p.x)
    check(r.x + r.width <= p.x + 1, what + ": the panel leaves the rows free")


def double_click_start(app, standin, token, what):
    # The second press lands on "끝냈어요", which took the place of "지금 하기": the app refusing
    # it is the sign that it came and was handled (a press that acted is not refused).
    app.double_click_once(app.find("push button", "지금 하기"), what + ": 지금 하기")
    app.find("push button", "나중에 하기", timeout=10)
    app.find("push button", "끝냈어요")
    row = card_row(standin, token)
    check(row is not None and not row.get("done_at") and not row.get("done_by"),
          what + ": the double click started the card and did not finish it")


def journey():
    with Desktop("team_card") as d:
        standin, one, two, token, _ = ts.team_of_two(d)
        one.activate()
        one.wait_active()
        ts.creator_tour(one, CARD, just_copied=False)

        # Default size.
        one.press(one.find("list item", CARD), "team works: the card's row")
        beside_the_rows(one, "default size")
        double_click_start(one, standin, token, "default size")
        two.activate()
        two.wait_active()
        show_pane(two, 4)
        two.reads(re.compile(re.escape(CARD)), timeout=30)

        # Minimum size: set aside, the window made as small as it goes, the same again.
        one.activate()
        one.wait_active()
        one.press(one.find("push button", "나중에 하기"), "working pill: 나중에 하기")
        one.gone("push button", "닫기")
        one.resize_main(*MIN_WINDOW)
        wait_for("the window at its smallest", lambda: d.window_geometry(one.main_window())[2:] == MIN_WINDOW, 10)
        one.press(one.find("list item", CARD), "team works (minimum size): the card's row")
        beside_the_rows(one, "minimum size")
        double_click_start(one, standin, token, "minimum size")
        wait_for("the card not done on the stand-in", lambda: not (card_row(standin, token) or {}).get("done_at"), 5)


if __name__ == "__main__":
    main(journey)
