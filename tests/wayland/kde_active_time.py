"""Active time on a KDE Plasma Wayland session (kwin_wayland, whose screen saver answers the idle
question with NotSupported and whose Xwayland has no screen-saver extension): the app reads idle
time from the compositor's own idle notifications, so a start long after the person left counts
nothing, and while the person types it runs on. Read from state.json, written when the app
quits."""
import time

import dbus

from active_time import IDLE_LIMIT, Varno, active, seed
from gnome_session import log, run
from kde_session import KdeSession

QUIET = 10  # seconds with nobody at the keyboard, well past the idle limit


def journey():
    with KdeSession("active") as s:
        # What the app met before: the screen saver cannot tell on this desktop.
        saver = s.bus.get_object("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver")
        try:
            saver.GetSessionIdleTime(dbus_interface="org.freedesktop.ScreenSaver")
            log("note: this KWin's screen saver answers idle time")
        except dbus.exceptions.DBusException as e:
            log("the screen saver says:", e.get_dbus_name())

        data = s.env["XDG_DATA_HOME"]
        seed(data, "write the report")
        # The person typed, then left; the app starts well after the idle limit. The compositor's
        # idle notifications count from their making, not from that last input: the app must not
        # take the first seconds after its start for presence.
        for _ in range(3):
            s.key("shift")
            time.sleep(0.2)
        time.sleep(IDLE_LIMIT + 3)
        app = Varno(s, "varno")
        app.says("[varno] Wayland 세션: 창은 Xwayland로 띄웁니다")
        time.sleep(QUIET)  # nobody there
        app.quit()
        away = active(data)
        log("counted in %d s with nobody there, started long after the last input:" % QUIET, away)
        assert away < 1, "active time counted a start long after the last input: %s s" % away
        app.says("자리 비움 감지: Wayland 컴포지터", timeout=1)

        # The person types (the compositor sees the keys wherever they go).
        app = Varno(s, "varno-2")
        app.says("자리 비움 감지: Wayland 컴포지터")
        time.sleep(IDLE_LIMIT + 2)  # away again before the typing starts
        end = time.monotonic() + 6
        while time.monotonic() < end:
            s.key("shift")
            time.sleep(0.3)
        app.quit()
        typing = active(data) - away
        log("counted while typing:", typing)
        assert typing >= 5, "active time did not run while the person typed: %s s" % typing


if __name__ == "__main__":
    run(journey)
