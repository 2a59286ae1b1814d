"""The creator tour: a newly made team's link copied with "링크 복사" brings up the tour's card
"링크를 복사했어요." beside the window, without taking the keyboard from it."""
from journey import Desktop, StandIn, main, check
import team_steps as ts


def journey():
    with Desktop("team_creator_tour") as d:
        standin = StandIn(d)
        d.start_keyring()
        one = ts.launch_member(d, standin, "one", ts.MINA[0])
        ts.sign_in(one, standin, *ts.MINA)
        ts.create_team(one, ts.MINA[0])
        ts.copy_link(one)
        one.reads("링크를 복사했어요.", timeout=30)
        check(one.is_active(), "the window kept the keyboard")


if __name__ == "__main__":
    main(journey)
