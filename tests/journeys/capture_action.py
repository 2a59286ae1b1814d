"""Capture where the window manager holds Alt+Space (openbox's own window menu): the window says
once that the key is taken and how to capture instead; the desktop action `varno --capture`, run
from another program's keyboard binding, hands over to the running copy and opens the panel. The
hand-over needs neither the display nor the state: a key binding's launch only passes the action
on, so it opens nothing of its own (here it is given no display at all)."""
import re

from journey import Desktop, main, check, skip_tour, wait_for, varno_exe
import capture_steps


def journey():
    with Desktop("capture_action", wm_holds_alt_space=True) as d:
        app = d.launch()
        skip_tour(app)
        app.reads("다른 프로그램이 Alt+Space를 쓰고 있어요.")
        app.reads("varno --capture")
        app.press(app.find("push button", re.compile(r"^(확인|OK)$")), "the notice's OK")
        app.gone(None, "다른 프로그램이 Alt+Space를 쓰고 있어요.")
        _, other = d.other_program()
        action = d.spawn("varno --capture", [varno_exe(), "--capture"], env=app.env, log_name="action")
        wait_for("the action to hand over and end", lambda: action.poll() is not None)
        check(action.returncode == 0, "varno --capture handed over to the running copy")
        capture_steps.capture_line(d, app, other, "call the bank")
        check(not app.find_all(None, "다른 프로그램이 Alt+Space를 쓰고 있어요."), "the notice is told once")

        headless = dict(app.env, DISPLAY=":9999", QT_QPA_PLATFORM="xcb")
        action = d.spawn("varno --capture without a display", [varno_exe(), "--capture"], env=headless,
                         log_name="action-headless")
        wait_for("the display-less action to hand over and end", lambda: action.poll() is not None)
        check(action.returncode == 0, "varno --capture handed over without opening the display")
        capture_steps.capture_line(d, app, other, "water the plants", inbox=["call the bank", "water the plants"])


if __name__ == "__main__":
    main(journey)
