"""A second session: the same person on two desktops at once (two X servers, two session buses),
a copy of varno in each. The later copy answers Alt+Space and `varno --capture` in its own
session, with the capture panel holding the keyboard there and the line saved to its inbox; the
earlier copy still answers Alt+Space in its session."""
import time

from journey import Desktop, main, check, wait_for, seeded_data, varno_exe
import capture_steps


def capture_window(d, pid):
    """The capture panel's X window of `pid` in front on desktop `d` (checked through X only)."""
    w = d.active_window()
    return bool(w) and w[1] == pid and w[2] == "담아두기"


def journey():
    # The first session: its copy is checked through X and state.json (the accessibility tree
    # read here is the second session's).
    with Desktop("capture_second_session-a") as first:
        one = first.launch("first", data=seeded_data(first, "first", {}))
        wait_for("the first copy's window", lambda: first.run(
            ["xdotool", "search", "--onlyvisible", "--pid", str(one.pid), "--name", "varno"], check_rc=False).strip(),
            30)
        time.sleep(1.1)  # the later copy starts in a later second (copies are ordered by start time)
        with Desktop("capture_second_session") as second:
            two = second.launch("second", data=seeded_data(second, "second", {}))
            two.find("frame", "varno", timeout=30)
            _, other = second.other_program()
            second.key("alt+space")
            capture_steps.capture_line(second, two, other, "water the plants")

            action = second.spawn("varno --capture", [varno_exe(), "--capture"], env=two.env, log_name="action")
            wait_for("the action to hand over and end", lambda: action.poll() is not None)
            check(action.returncode == 0, "varno --capture handed over to this session's copy")
            capture_steps.capture_line(second, two, other, "book the train", ["water the plants", "book the train"])
            check(one.alive() and two.alive(), "both copies still running")

            # The earlier copy keeps its own session's hot key.
            _, other_a = first.other_program()
            first.key("alt+space")
            wait_for("the first copy's capture panel in front", lambda: capture_window(first, one.pid), 20)
            first.type("post the letter")
            first.key("Return")
            one.wait_state(lambda s: [c["text"] for c in s.get("inbox") or []] == ["post the letter"],
                           "the first session's line in its own inbox")
            first.key("Escape")
            wait_for("the keyboard back with the first session's other program", lambda: first.other_active(other_a))
            check(sorted(c["text"] for c in (two.state() or {}).get("inbox") or []) == ["book the train", "water the plants"],
                  "the second session's inbox untouched by the first")


if __name__ == "__main__":
    main(journey)
