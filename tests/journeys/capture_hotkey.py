"""Capture from another program: with another program in front, Alt+Space opens varno's capture
panel holding the keyboard; a typed line and Return save it to the inbox (a screen reader hears the banner that says so)
and leave the panel ready for the next line; Esc puts it away and the keyboard goes back to the program that had it.
Put away, the panel waits ready for the next key: a window with nothing to show, which a screen reader does not
find and a press does not reach; the key again shows it with the keyboard, and Esc puts it away again."""
import re

from journey import Desktop, main, check, skip_tour, wait_for
import capture_steps


def waiting_panels(d, pid):
    """The app's windows named like the panel that are mapped with nothing to show."""
    out = d.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", "^담아두기$"],
                check_rc=False).split()
    return [w for w in out if re.search(r"Window shape extents:\s+0x0\b",
                                        d.run(["xwininfo", "-shape", "-id", w], check_rc=False))]


def journey():
    with Desktop("capture_hotkey", wm_holds_alt_space=False) as d:
        app = d.launch()
        skip_tour(app)
        app.wait_active()
        _, other = d.other_program()
        d.key("alt+space")
        capture_steps.capture_line(d, app, other, "buy milk", hear=True)

        waiting = wait_for("the panel to wait ready for the next key", lambda: waiting_panels(d, app.pid))[0]
        check(not app.find_all(None, "담아두기"), "a screen reader does not find the waiting panel")
        x, y, w, h = d.window_geometry(waiting)
        corner = (max(x, 0) + 4, max(y, 0) + 4)  # where the window manager left some of it on the screen
        if x + w > corner[0] and y + h > corner[1]:
            # The pointer there is over what lies beneath, not over the panel or its frame, and a press
            # there shows nothing.
            parent = re.search(r"Parent window id: (0x[0-9a-f]+)", d.run(["xwininfo", "-tree", "-id", waiting],
                                                                          check_rc=False))
            ours = {int(waiting), int(parent.group(1), 16) if parent else 0}
            d.run(["xdotool", "mousemove", str(corner[0]), str(corner[1])])
            under = dict(v.split("=", 1) for v in d.run(["xdotool", "getmouselocation", "--shell"]).split() if "=" in v)
            check(int(under.get("WINDOW", "0")) not in ours, "the pointer where the panel waits is not over it")
            d.run(["xdotool", "click", "1"])
            check(not app.find_all(None, "담아두기"), "a press where the waiting panel lies shows nothing")
            d.run(["xdotool", "windowactivate", "--sync", other], check_rc=False)
            wait_for("the other program in front again", lambda: d.other_active(other))
        d.key("alt+space")
        panel = app.find(None, "담아두기", timeout=20)
        wait_for("the panel shown again to hold the keyboard",
                 lambda: app.is_active() and d.active_window()[2] == "담아두기")
        check(panel is not None, "the key again shows the panel")
        app.key("Escape")
        app.gone(None, "담아두기")
        wait_for("the keyboard back with the other program", lambda: d.other_active(other))
        check(app.alive(), "the app is still running")


if __name__ == "__main__":
    main(journey)
