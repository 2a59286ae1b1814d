"""Account and teams on the local stand-in: Mina signs in with the code mailed to her (read from
the stand-in's mailbox), makes "Garden Club" and copies its link; Joon, with a copy of his own
in a session of his own, signs in the same way and joins by pasting the link. The stand-in's
tables have both; each side reads two members, and Mina's screen reader says Joon came in;
Mina pastes the link again and hears she is in the team already; Joon leaves the team and the
tables, his settings and Mina's side all say so; Joon signs out and hears his work stays.
Each message that comes up by itself is checked as a screen reader hears it."""
import re

from journey import Desktop, main, check
import team_steps as ts


def journey():
    with Desktop("teams") as d:
        standin, one, two, token, code = ts.team_of_two(d)
        teams = standin.rows("teams", token, "select=name,invite_code")
        check([t["invite_code"] for t in teams if t["name"] == ts.TEAM] == [code],
              "the link Mina copied carries the team's code")
        two.reads(ts.TEAM)
        two.find("label", "2명", timeout=30)
        one.find("label", "2명", timeout=30)
        one.wait_toast(re.compile("^%s\\S* %s에 들어왔어요" % (ts.JOON[0], ts.TEAM)), timeout=30)
        ts.join_own_link(one, ts.MINA[0])

        ts.leave_team(two, ts.JOON[0])
        ts.check_members(standin, token, [ts.MINA[0]], "Joon is gone from the team on the stand-in")
        one.find("label", "1명", timeout=30)
        check(not two.find_all(None, re.compile("^" + ts.TEAM + "$")), "Joon's copy no longer shows the team")
        ts.sign_out(two, ts.JOON[0])


if __name__ == "__main__":
    main(journey)
