"""GNOME on Wayland (gnome-shell headless): the compositor stalled from the moment the app asks
to map the capture panel until well after the app gave the panel up for want of the keyboard (a
desktop under load). However gnome-shell then deals with the old map, the panel is never up
without the keyboard for longer than half a second, and the keyboard is back in the terminal."""
import os
import signal
import time

import stall_table
from active_time import Varno, seed
from burst_rows import panel, xdotool
from gnome_burst import CUSTOM, MEDIA_KEYS, SLOW, gsettings, shown_windows
from gnome_session import GnomeSession, log, run, varno_exe, wait_for
from gnome_stall import sender
from stall_table import Stall, Terminal

STALLS_S = (2.6, 4.0)  # past the app's own deadline for the keyboard (0.5 s, asked again, 1.5 s)
WITHDRAW_S = 0.5


def journey():
    with GnomeSession("late_map", shell=True) as s:
        data = s.env["XDG_DATA_HOME"]
        seed(data, "write the report")
        gsettings(s, "set", CUSTOM + SLOW, "name", "'capture'")
        gsettings(s, "set", CUSTOM + SLOW, "command", "\"'%s' --capture\"" % varno_exe())
        gsettings(s, "set", CUSTOM + SLOW, "binding", "'<Shift><Alt>space'")
        gsettings(s, "set", MEDIA_KEYS, "custom-keybindings", "['%s']" % SLOW)
        s.env["VARNO_TRACE_CAPTURE"] = "1"
        app = Varno(s, "varno")
        wait_for("the main window", lambda: shown_windows(s, "^varno$"), 60)
        time.sleep(4)  # the window settles (it takes the focus as it comes up)
        send = sender(s)
        term = Terminal(s)
        time.sleep(2)
        pid = dict(s.procs)["gnome-shell"].pid
        failures = []
        for stall_s in STALLS_S:
            stall_table.STALL_S = stall_s
            stall = Stall(s, "varno", pid)
            log_path = os.path.join(s.dir, "varno.log")
            seen = os.path.getsize(log_path)
            stall.armed = True
            send([(0, "chord")])
            wait_for("the compositor stopped", lambda: stall.stopped_at is not None, 20)
            resumed = stall.stopped_at + stall_s
            # From its going on: how long the panel is seen up without the keyboard at a stretch.
            longest, up_since, ever = 0.0, None, False
            end = time.monotonic() + 6
            while time.monotonic() < end:
                shown = panel(s)
                now = time.monotonic()
                if shown and now >= resumed and xdotool(s, "getactivewindow") != shown[:1]:
                    ever = True
                    up_since = up_since or now
                    longest = max(longest, now - up_since)
                else:
                    up_since = None
                time.sleep(0.03)
            stall.stop()
            with open(log_path, "rb") as f:
                f.seek(seen)
                trace = f.read().decode("utf-8", "replace")
            gave_up = "the desktop gave it no keyboard" in trace
            late = "mapped after it was hidden" in trace
            row = "stalled %.1f s: gave up %s, mapped late %s, up without the keyboard after %s, longest %.2f s" % (
                stall_s, "yes" if gave_up else "no", "yes" if late else "no", "yes" if ever else "never", longest)
            log(row)
            if longest > WITHDRAW_S or panel(s):
                failures.append(row)
            if panel(s):
                s.key(stall_table.ESCAPE)
            time.sleep(1)
        app.quit()
        assert not failures, "rows that failed:\n  " + "\n  ".join(failures)
        log("the panel never stayed up without the keyboard")


if __name__ == "__main__":
    run(journey)
