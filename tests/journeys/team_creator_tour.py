"""The creator tour: a newly made team's link copied with "링크 복사" brings up the tour's card
"링크를 복사했어요." beside the window, without taking the keyboard from it; the tour then walks
the first team card through the guided sheet (scope switched to the team) and the two sidebar
tips to its end; the card is the team's on the stand-in."""
from journey import Desktop, StandIn, main, check, wait_for
import team_steps as ts

CARD = "plan the spring beds"


def journey():
    with Desktop("team_creator_tour") as d:
        standin = StandIn(d)
        d.start_keyring()
        one = ts.launch_member(d, standin, "one", ts.MINA[0])
        ts.sign_in(one, standin, *ts.MINA)
        ts.create_team(one, ts.MINA[0])
        ts.copy_link(one)
        ts.creator_tour(one, CARD)
        token = standin.sign_in(ts.MINA[1])
        wait_for("the tour's card on the stand-in", lambda: any(
            c["text"] == CARD for c in standin.rows("team_cards", token, "select=text")), 30)
        check(True, "the stand-in has the tour's card")


if __name__ == "__main__":
    main(journey)
