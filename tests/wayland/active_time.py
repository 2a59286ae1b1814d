"""Active time on a GNOME Wayland session (mutter headless, whose Xwayland has no screen-saver
extension): with nobody at the keyboard the count stands still after the idle limit; while the
person types into a native Wayland program (weston-terminal) it runs on. Read from state.json,
written when the app quits. The app also says it runs its window through Xwayland, reads idle
time from GNOME, and does not claim Alt+Space."""
import datetime
import json
import os
import signal
import time

from gnome_session import GnomeSession, log, run, varno_exe, wait_for

TICK_MS = 500
IDLE_LIMIT = 3  # seconds


def seed(data, title):
    now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    stamp = lambda t: t.strftime("%Y-%m-%dT%H:%M:%SZ")  # noqa: E731
    started = stamp(now - datetime.timedelta(minutes=5))
    state = {
        "version": 4, "onboarded": True, "tours": ["personal"],
        "inbox": [{"id": "6F1C2B8E-3D4A-4E5F-9A6B-7C8D9E0F1A2B", "text": title, "createdAt": started, "note": ""}],
        "now": {"folder": "모아둔 일", "title": title, "context": "", "at": started,
                "cardID": "6F1C2B8E-3D4A-4E5F-9A6B-7C8D9E0F1A2B"},
        "reminderFor": started, "reminderActive": 0, "remindAfterMinutes": 60, "lastActiveAt": stamp(now),
    }
    os.makedirs(os.path.join(data, "varno"), exist_ok=True)
    with open(os.path.join(data, "varno", "state.json"), "w", encoding="utf-8") as f:
        json.dump(state, f, ensure_ascii=False)


def active(data):
    with open(os.path.join(data, "varno", "state.json"), encoding="utf-8") as f:
        return float(json.load(f).get("reminderActive") or 0)


class Varno:
    def __init__(self, session, name, exe=None):
        env = session.client_env()
        env.update(VARNO_TEST_REMINDER_TICK_MS=str(TICK_MS), VARNO_TEST_IDLE_LIMIT=str(IDLE_LIMIT))
        self.session = session
        self.name = name
        self.proc = session.spawn(name, [exe or varno_exe()], env=env)

    def says(self, text, timeout=30):
        wait_for("the app to say " + repr(text), lambda: text in self.session.read_log(self.name), timeout)

    def quit(self):
        # A desktop logging out: the app saves what it counted.
        self.proc.send_signal(signal.SIGTERM)
        rc = self.proc.wait(timeout=30)
        assert rc == 0, "varno ended with %s" % rc


def journey():
    with GnomeSession("active") as s:
        data = s.env["XDG_DATA_HOME"]
        seed(data, "write the report")
        term = s.spawn("weston-terminal", ["weston-terminal"], env=dict(s.client_env(), DISPLAY=""))
        time.sleep(1)
        assert term.poll() is None, "weston-terminal did not start"

        # Nobody at the keyboard, longer than the idle limit.
        wait_for("the desktop idle past the limit", lambda: s.idle_ms() > (IDLE_LIMIT + 1) * 1000, 30)
        app = Varno(s, "varno")
        app.says("[varno] Wayland 세션: 창은 Xwayland로 띄웁니다")
        time.sleep(4)  # eight ticks with nobody there
        assert s.idle_ms() > IDLE_LIMIT * 1000, "something typed during the quiet part"
        app.quit()
        away = active(data)
        log("counted while away:", away)
        assert away < 1, "active time ran on while nobody was at the keyboard: %s s" % away
        # It said where idle time comes from, and that Alt+Space is out of its reach here.
        app.says("자리 비움 감지: GNOME", timeout=1)
        app.says("Wayland 세션: Alt+Space를 전역 단축키로 받을 수 없습니다", timeout=1)

        # The person types into the native terminal (it has the keyboard, not the app).
        app = Varno(s, "varno-2")
        app.says("자리 비움 감지: GNOME")
        s.input()
        end = time.monotonic() + 5
        while time.monotonic() < end:
            s.key(30)  # a
            time.sleep(0.3)
        app.quit()
        typing = active(data) - away
        log("counted while typing:", typing)
        assert typing >= 3, "active time did not run while the person typed: %s s" % typing
        assert "Alt+Space 등록 실패" not in s.read_log("varno"), "an X grab was reported on Wayland"


if __name__ == "__main__":
    run(journey)
