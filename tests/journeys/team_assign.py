"""A card assigned to the other member: in a team of two (made and joined as in `teams`), Mina
writes a card into the team's folder as her creator tour leads her (`team_steps.creator_tour`),
opens it, picks Joon from its "담당자 정하기" picker with the pointer (the picker has to be on top where it shows), and the
stand-in's card and Joon's copy both say the card is his ("내가…" on his card's panel)."""
import re

from journey import Desktop, main, check, wait_for, show_pane
import team_steps as ts

CARD = "water the roses"


def journey():
    with Desktop("team_assign") as d:
        standin, one, two, token, _ = ts.team_of_two(d)
        joon_id = next(m["user_id"] for m in ts.members(standin, token) if m["display_name"] == ts.JOON[0])

        # Mina's first team card, written as her creator tour leads her (it ends on 팀 작업들).
        one.activate()
        one.wait_active()
        ts.creator_tour(one, CARD, just_copied=False)
        one.press(one.find("list item", CARD), "team works: the card's row")
        panel = one.find("push button", "닫기").parent
        button = ts.unnamed_or(one, "push button", re.compile("담당자"), panel, what="team card: 담당자 정하기")
        one.press(button, "team card: 담당자 정하기")
        # The pointer, as a person picks: the picker must be drawn above the panel it opens from.
        one.click(one.find("push button", ts.JOON[0], within=None))
        wait_for("the card assigned to Joon on the stand-in", lambda: any(
            c["text"] == CARD and c.get("assignee") in (joon_id, ts.JOON[0])
            for c in standin.rows("team_cards", token, "select=text,assignee")), 30)
        check(True, "the stand-in's card is Joon's")

        # Joon's side: the card is there and reads as his.
        two.activate()
        two.wait_active()
        show_pane(two, 5)
        two.press(two.find("list item", re.compile(re.escape(CARD)), timeout=30), "Joon: the card's row")
        # His own copy names him as "내가 …" (it is his card), another's by his name.
        two.reads(re.compile("^내가|" + ts.JOON[0]), within=two.find("push button", "닫기").parent)


if __name__ == "__main__":
    main(journey)
