"""Capture from another program: with another program in front, Alt+Space opens varno's capture
panel holding the keyboard; a typed line and Return save it to the inbox (a screen reader hears the banner that says so)
and leave the panel ready for the next line; Esc puts it away and the keyboard goes back to the program that had it."""
from journey import Desktop, main, check, skip_tour
import capture_steps


def journey():
    with Desktop("capture_hotkey", wm_holds_alt_space=False) as d:
        app = d.launch()
        skip_tour(app)
        app.wait_active()
        _, other = d.other_program()
        d.key("alt+space")
        capture_steps.capture_line(d, app, other, "buy milk", hear=True)
        check(app.alive(), "the app is still running")


if __name__ == "__main__":
    main(journey)
