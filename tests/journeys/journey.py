"""The journeys' shared harness: a private desktop (Xvfb, openbox, a session bus with the
accessibility bus, optionally xcompmgr, trayer and ibus-hangul), the real varno started on it with
a fresh data folder, and what a person has to drive it: keys, the pointer and the accessibility
tree. Checks read what a screen reader reads, the active window and state.json.

    with Desktop("day") as d:
        app = d.launch()
        app.press(app.find("push button", "건너뛰기"))
        app.key("ctrl+k")
        d.wait_state(lambda s: s.get("now"), "a card in progress")

Every process started here carries the desktop's tag in its environment; teardown ends exactly
those (by id), including the ones they started themselves.
"""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

import hearing
from harness import (SKIP, DEFAULT_WAIT, PRESS_ACTIONS, ELLIPSIS, JourneyFailure, log, wait_for, check, skip,  # noqa: F401
                     varno_exe, devbackend_exe, atspi, describe, _actions, _exe, _kill, _Adopted, _read_fd_line,
                     _openbox_config, _load_allowed, ALLOWED, ALLOWED_PATH)
from pointer import Hands, Pointer, LOG_RULES
from standin import (StandIn, MIN_WINDOW, utc_stamp, seeded_data, journey_flags, fixture_arg,  # noqa: F401
                     launch_on)


class Desktop(Pointer):
    """A private X desktop with its own session and accessibility buses."""

    def __init__(self, name, wm_holds_alt_space=False, compositor=True, tray=False, ibus=False,
                 size="1280x800"):
        self.name = name
        self.hold = wm_holds_alt_space
        self.compositor = compositor
        self.tray = tray
        self.ibus = ibus
        self.size = size
        self.dir = tempfile.mkdtemp(prefix="varno-journey-%s-" % name)
        os.chmod(self.dir, 0o711)  # a stand-in run as root hands its folder to postgres
        self.tag = self.dir
        self.procs = []  # (name, Popen) in start order
        self.apps = []
        self.env = {}
        self.no_action = []  # fallbacks taken, each allowed in allowed.txt

    # --- processes -------------------------------------------------------------------------

    def spawn(self, name, args, env=None, log_name=None, **kw):
        full = dict(os.environ)
        full.update(self.env)
        if env:
            full.update(env)
        full["VARNO_JOURNEY_TAG"] = self.tag
        out = open(os.path.join(self.dir, (log_name or name) + ".log"), "ab")
        p = subprocess.Popen(args, env=full, stdout=kw.pop("stdout", out), stderr=kw.pop("stderr", out),
                             stdin=subprocess.DEVNULL, start_new_session=True, **kw)
        self.procs.append((name, p))
        return p

    def run(self, args, env=None, timeout=20, check_rc=True, input=None):
        full = dict(os.environ)
        full.update(self.env)
        if env:
            full.update(env)
        full["VARNO_JOURNEY_TAG"] = self.tag
        r = subprocess.run(args, env=full, capture_output=True, timeout=timeout, input=input)
        if check_rc and r.returncode != 0:
            raise JourneyFailure("%s failed (%d): %s" % (" ".join(args), r.returncode,
                                                         r.stderr.decode(errors="replace")[-800:]))
        return r.stdout.decode(errors="replace")

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, kind, value, tb):
        if kind is not None and not issubclass(kind, SystemExit):
            traceback.print_exception(kind, value, tb)
            self.dump_failure()
        self.stop()
        return False

    def start(self):
        run = os.path.join(self.dir, "run")
        os.makedirs(run, mode=0o700)
        for sub in ("config", "cache", "home"):
            os.makedirs(os.path.join(self.dir, sub))
        self.env.update({
            "XDG_RUNTIME_DIR": run,
            "XDG_CONFIG_HOME": os.path.join(self.dir, "config"),
            "XDG_CACHE_HOME": os.path.join(self.dir, "cache"),
            "GSETTINGS_BACKEND": "memory",
            "NO_AT_BRIDGE": "0",
        })
        # The X server picks a free display number itself.
        r, w = os.pipe()
        self.spawn("Xvfb", ["Xvfb", "-displayfd", str(w), "-screen", "0", self.size + "x24", "-nolisten", "tcp",
                            "-noreset"], pass_fds=(w,))
        os.close(w)
        self.env["DISPLAY"] = ":" + _read_fd_line(r, 30, "Xvfb")
        # The session bus, private to this desktop.
        r, w = os.pipe()
        self.spawn("dbus", ["dbus-daemon", "--session", "--nofork", "--print-address=%d" % w], pass_fds=(w,))
        os.close(w)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = _read_fd_line(r, 30, "dbus-daemon")
        self.spawn("at-spi", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        args = ["openbox", "--sm-disable", "--config-file", _openbox_config(self.dir, self.hold)]
        self.spawn("openbox", args)
        wait_for("openbox to manage the screen",
                 lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.run(["xprop", "-root"], check_rc=False), 20)
        if self.compositor:
            self.spawn("xcompmgr", ["xcompmgr"])
        if self.tray:
            self.spawn("trayer", ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                                  "--height", "24", "--expand", "true"])
            wait_for("trayer's window", lambda: self.run(["xdotool", "search", "--classname", "trayer"],
                                                         check_rc=False).strip(), 20)
        if self.ibus:
            self.start_ibus()
        # This process reads the accessibility tree of the same bus.
        os.environ.update(self.env)
        wait_for("the accessibility bus", self._a11y_bus_ready, 20)
        log("desktop", self.env["DISPLAY"], "in", self.dir)

    def _a11y_bus_ready(self):
        out = self.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                        "org.a11y.Bus.GetAddress"], check_rc=False)
        return "unix:" in out

    def start_ibus(self):
        self.env["QT_IM_MODULE"] = "ibus"
        self.spawn("ibus", ["ibus-daemon", "--replace", "--panel=disable", "--emoji-extension=disable"])
        wait_for("the hangul engine", lambda: subprocess.run(
            ["ibus", "engine", "hangul"], env={**os.environ, **self.env}, capture_output=True).returncode == 0, 20)

    def stop(self):
        for app in reversed(self.apps):
            app.quit()
        # Everything that carries this desktop's tag, newest first, then the ones started here.
        for pid in sorted(self._tagged(), reverse=True):
            _kill(pid, signal.SIGTERM)
        for name, p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and (self._tagged() or any(p.poll() is None for _, p in self.procs)):
            time.sleep(0.1)
        for pid in self._tagged():
            _kill(pid, signal.SIGKILL)
        for _, p in self.procs:
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                p.wait(5)
        if self.no_action:
            log("allowed fallbacks taken:")
            for line in sorted(set(self.no_action)):
                log("  ", line)
        # One file per journey, rewritten each run: the allowed fallbacks it took.
        folder = os.environ.get("VARNO_JOURNEY_NO_ACTION_DIR")
        if folder:
            with open(os.path.join(folder, "no-action-%s.txt" % self.name), "w", encoding="utf-8") as f:
                f.writelines(line + "\n" for line in sorted(set(self.no_action)))
        if os.environ.get("VARNO_JOURNEY_KEEP"):
            log("kept", self.dir)
        else:
            shutil.rmtree(self.dir, ignore_errors=True)

    def _tagged(self):
        me = os.getpid()
        found = []
        needle = ("VARNO_JOURNEY_TAG=" + self.tag).encode() + b"\0"
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) == me:
                continue
            try:
                with open("/proc/%s/environ" % entry, "rb") as f:
                    if needle in f.read() + b"\0":
                        found.append(int(entry))
            except OSError:
                pass
        return found

    def dump_failure(self):
        """What was on screen and in the logs when a journey failed."""
        try:
            shot = os.path.join(os.environ.get("VARNO_JOURNEY_SHOTS", self.dir), "failure-%s.png" % self.name)
            self.run(["import", "-window", "root", shot], check_rc=False, timeout=20)
            log("screenshot:", shot)
        except Exception:
            pass
        for app in self.apps:
            try:
                log("accessibility tree of", app.label)
                tree = app.dump()
                if "\n" not in tree:  # nothing reads as showing: all of it, hidden parts too
                    tree = app.dump(showing=False)
                print(tree, flush=True)
            except Exception as e:
                log("no tree:", e)
            try:
                with open(app.log_path, encoding="utf-8", errors="replace") as f:
                    log("log of", app.label, "\n" + f.read()[-4000:])
            except OSError:
                pass

    def fallback(self, kind, what):
        """A step that does not do what a person or a screen reader would (a control without a
        press action or a name, an elided name, a link only drawn): fails the journey unless
        allowed.txt lists it with its reason."""
        why = ALLOWED.get((kind, what))
        if why is None:
            raise JourneyFailure("%s: %s (not in %s)" % (kind.upper(), what, os.path.basename(ALLOWED_PATH)))
        log("allowed %s: %s (%s)" % (kind, what, why))
        self.no_action.append("%s | %s" % (kind, what))

    def listen(self):
        """From now on, hear what a screen reader speaks as it comes up (see hearing.py); call
        before the step that raises the message `App.wait_toast` waits for."""
        hearing.listen()

    def screen_size(self):
        w, h = self.size.split("x")[:2]
        return int(w), int(h)

    def client_of(self, wid, depth=3):
        """The application's window in `wid`: itself when it names its process, else the first
        such window inside it (the window manager's frame holds the client)."""
        if self.window_pid(wid) or depth == 0:
            return wid
        out = self.run(["xwininfo", "-children", "-id", str(wid)], check_rc=False)
        for child in re.findall(r"^\s+(0x[0-9a-f]+) ", out, flags=re.M):
            found = self.client_of(int(child, 16), depth - 1)
            if self.window_pid(found):
                return found
        return wid

    def window_pid(self, wid):
        props = self.run(["xprop", "-id", str(wid), "_NET_WM_PID"], check_rc=False)
        m = re.search(r"= (\d+)", props)
        return int(m.group(1)) if m else 0

    def window_geometry(self, wid):
        out = self.run(["xdotool", "getwindowgeometry", "--shell", str(wid)], check_rc=False)
        vals = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return tuple(int(vals.get(k, 0)) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    # --- the screen ------------------------------------------------------------------------

    def screenshot(self, name):
        folder = os.environ.get("VARNO_JOURNEY_SHOTS")
        if folder:
            os.makedirs(folder, exist_ok=True)
            self.run(["import", "-window", "root", os.path.join(folder, "%s-%s.png" % (self.name, name))],
                     check_rc=False)

    def active_window(self):
        """(window id, pid, title) of _NET_ACTIVE_WINDOW, or None."""
        out = self.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"], check_rc=False)
        m = re.search(r"window id # (0x[0-9a-f]+)", out)
        if not m or int(m.group(1), 16) == 0:
            return None
        wid = m.group(1)
        props = self.run(["xprop", "-id", wid, "_NET_WM_PID", "_NET_WM_NAME"], check_rc=False)
        pid = re.search(r"_NET_WM_PID\(CARDINAL\) = (\d+)", props)
        name = re.search(r'_NET_WM_NAME\(UTF8_STRING\) = "(.*)"', props)
        return (wid, int(pid.group(1)) if pid else 0, name.group(1) if name else "")

    def key(self, *keys):
        for k in keys:
            self.run(["xdotool", "key", "--clearmodifiers", k])

    def type(self, text, delay=40):
        self.run(["xdotool", "type", "--delay", str(delay), text], timeout=max(20, len(text) * delay / 1000 * 3))

    def type_lines(self, lines, delay=12):
        """Lines typed with Return between them, in one xdotool run (a script of its commands)."""
        script = "\nkey Return\n".join("type --delay %d '%s'" % (delay, line.replace("'", "")) for line in lines)
        self.run(["xdotool", "-"], input=(script + "\n").encode(),
                 timeout=max(20, sum(len(x) for x in lines) * delay / 1000 * 3))

    # --- another program in front ------------------------------------------------------------

    def other_program(self, title="other-program"):
        """Another program's window in front, holding the keyboard (xmessage)."""
        p = self.spawn("other", ["xmessage", "-title", title, "-geometry", "+700+500", "another program"])
        wid = wait_for("the other program's window",
                       lambda: self.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title],
                                        check_rc=False, timeout=5).split(), 20)[0]
        self.run(["xdotool", "windowactivate", "--sync", wid], check_rc=False)
        wait_for("the other program to be active", lambda: self.other_active(wid))
        return p, wid

    def other_active(self, wid):
        w = self.active_window()
        return bool(w) and int(w[0], 16) == int(wid)

    # --- the app ---------------------------------------------------------------------------

    def launch(self, label="varno", data=None, env=None, args=(), exe=None, bus=None):
        """Starts varno with a fresh data folder (or `data`); returns an App."""
        data = data or os.path.join(self.dir, "data-" + label)
        os.makedirs(data, exist_ok=True)
        app_env = {
            "XDG_DATA_HOME": data,
            "HOME": os.path.join(self.dir, "home"),
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "QT_QPA_PLATFORM": "xcb",
            "VARNO_REDUCE_MOTION": "1",
            "LANG": "C.UTF-8",
            "QT_LOGGING_RULES": LOG_RULES,
        }
        if bus:  # another session bus (a second person); the tree stays on this desktop's bus
            # Qt asks the session bus for the accessibility bus; given AT_SPI_BUS_ADDRESS
            # instead it connects before its bridge listens and never shows its tree.
            app_env["DBUS_SESSION_BUS_ADDRESS"] = bus
            self.serve_a11y_name(bus)
        if env:
            app_env.update(env)
        app = App(self, label, data, exe or varno_exe(), list(args), app_env)
        self.apps.append(app)
        return app

    def a11y_address(self):
        out = self.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                        "org.a11y.Bus.GetAddress"])
        return re.search(r'string "([^"]+)"', out).group(1)

    def start_keyring(self, bus=None, name="keyring"):
        """An unlocked secret service on this desktop's session bus (or `bus`), as a signed-in
        desktop has; without one the app's sign-in asks the keyring to create a new one."""
        home = os.path.join(self.dir, name)
        run = os.path.join(home, "run")
        os.makedirs(run, mode=0o700)
        env = {"HOME": home, "XDG_DATA_HOME": os.path.join(home, "share"), "XDG_RUNTIME_DIR": run}
        if bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = bus
        self.run(["gnome-keyring-daemon", "--unlock", "--components=secrets"], env=env, input=b"varno-journey")
        wait_for("the secret service on the bus", lambda: "true" in self.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
             "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"], env=env, check_rc=False))

    def serve_a11y_name(self, bus):
        """org.a11y.Bus on `bus`, pointing at this desktop's accessibility bus (Qt asks the
        session bus for it and whether accessibility is on)."""
        if bus in getattr(self, "_a11y_served", set()):
            return
        helper = os.path.join(os.path.dirname(os.path.abspath(__file__)), "a11y_bus_name.py")
        self.spawn("a11y-name", [sys.executable, helper, self.a11y_address()], env={"DBUS_SESSION_BUS_ADDRESS": bus})
        wait_for("org.a11y.Bus on the second bus", lambda: "true" in self.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
             "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"],
            env={"DBUS_SESSION_BUS_ADDRESS": bus}, check_rc=False))
        self._a11y_served = getattr(self, "_a11y_served", set()) | {bus}

    def new_session_bus(self, name):
        r, w = os.pipe()
        self.spawn("dbus-" + name, ["dbus-daemon", "--session", "--nofork", "--print-address=%d" % w], pass_fds=(w,))
        os.close(w)
        return _read_fd_line(r, 30, "dbus-daemon")

    # --- state.json --------------------------------------------------------------------------

    def wait_state(self, pred, what, app=None, timeout=DEFAULT_WAIT):
        app = app or self.apps[0]
        return app.wait_state(pred, what, timeout)



class App(Hands):
    """The real varno: a process, its accessibility tree and its state.json."""

    def __init__(self, desk, label, data, exe, args, env):
        self.desk = desk
        self.label = label
        self.data = data
        self.exe = exe
        self.args = args
        self.env = env
        self.log_path = os.path.join(desk.dir, "app-%s.log" % label)
        self.proc = None
        self.start()

    def start(self):
        self.proc = self.desk.spawn("app-" + self.label, [self.exe] + self.args, env=self.env,
                                    log_name="app-" + self.label)
        log("started", self.label, "pid", self.proc.pid)
        return self

    @classmethod
    def adopt(cls, desk, label, data, pid):
        """A copy this harness did not start (one the app started itself, e.g. on a relaunch)."""
        app = cls.__new__(cls)
        app.desk, app.label, app.data, app.exe, app.args, app.env = desk, label, data, None, [], {}
        app.log_path = os.path.join(desk.dir, "app-%s.log" % label)
        app.proc = _Adopted(pid)
        desk.apps.append(app)
        log("adopted", label, "pid", pid)
        return app

    @property
    def pid(self):
        return self.proc.pid

    def alive(self):
        return self.proc.poll() is None

    def quit(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(5)

    def expect_alive(self):
        if self.proc.poll() is not None:
            raise JourneyFailure("%s ended with %s" % (self.label, self.proc.returncode))

    # --- the accessibility tree ------------------------------------------------------------

    def root(self, pid=None):
        pid = pid or self.pid
        desktop = atspi().Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            try:
                if a is not None and a.get_process_id() == pid:
                    return a
            except Exception:
                continue
        return None

    def walk(self, within=None, showing=True):
        """Every accessible under the app (or `within`), depth first; hidden subtrees left out."""
        start = within or self.root()
        if start is None:
            return
        states = atspi().STATE_SHOWING
        stack = [start]
        while stack:
            a = stack.pop()
            if a is None:
                continue
            try:
                if showing and a is not start and not a.getState().contains(states):
                    continue
                yield a
                n = a.childCount
                if n > 400:  # a long painted list: its rows are looked at by name, not walked
                    n = 400
                stack.extend(a.getChildAtIndex(i) for i in reversed(range(n)))
            except Exception:
                continue

    def _match(self, a, role, name):
        try:
            if role and not (role.search(a.getRoleName()) if isinstance(role, re.Pattern) else
                             a.getRoleName() == role):
                return False
            if name is None:
                return True
            n = a.name or ""
            if isinstance(name, re.Pattern):
                return bool(name.search(n))
            return n == name
        except Exception:
            return False

    def find_all(self, role=None, name=None, within=None, showing=True):
        return [a for a in self.walk(within, showing) if self._match(a, role, name)]

    def find(self, role=None, name=None, within=None, timeout=DEFAULT_WAIT, showing=True):
        """The first accessible with this role and name (a str: exact; a compiled pattern: search).
        A pattern found in a name cut short ("담당…") fails: it was meant for the whole text."""
        pattern = lambda x: x.pattern if isinstance(x, re.Pattern) else x  # noqa: E731
        what = "%s %r in %s" % (pattern(role) or "anything", pattern(name), self.label)
        found = wait_for(what, lambda: next(iter(self.find_all(role, name, within, showing)), None) or
                         (self.expect_alive() and None), timeout)
        if isinstance(name, re.Pattern) and ELLIPSIS not in name.pattern:
            self.whole_name(found)
        return found

    def whole_name(self, acc):
        """Fails on a name that ends cut short, unless allowed.txt lists it."""
        n = acc.name or ""
        if n.endswith(ELLIPSIS):
            self.desk.fallback("elided", describe(acc))

    def gone(self, role=None, name=None, within=None, timeout=DEFAULT_WAIT):
        wait_for("%s %r to go" % (role, name), lambda: not self.find_all(role, name, within), timeout)

    def texts(self, within=None):
        """What a screen reader finds to read: names and text contents of what is shown."""
        out = []
        for a in self.walk(within):
            try:
                if a.name:
                    out.append(a.name)
                try:
                    t = a.queryText()
                    s = t.getText(0, -1)
                    if s and s != a.name:
                        out.append(s)
                except NotImplementedError:
                    pass
            except Exception:
                continue
        return out

    def reads(self, pattern, within=None, timeout=DEFAULT_WAIT):
        """Waits until something shown reads `pattern` (a str: contained; a pattern: search)."""
        rx = pattern if isinstance(pattern, re.Pattern) else re.compile(re.escape(pattern))
        return wait_for("%s to read %r" % (self.label, rx.pattern),
                        lambda: next((t for t in self.texts(within) if rx.search(t)), None) or
                        (self.expect_alive() and None), timeout)

    def wait_toast(self, pattern, timeout=DEFAULT_WAIT):
        """Waits until a screen reader speaks a message from this app as it comes up (a toast):
        a notification showing whose name matches `pattern` (a str: contained; a pattern:
        search). Needs `Desktop.listen()` before the step that raises it."""
        rx = pattern if isinstance(pattern, re.Pattern) else re.compile(re.escape(pattern))
        if not hearing.listening():
            raise JourneyFailure("wait_toast(%r) without Desktop.listen() before the step" % rx.pattern)
        try:
            h = wait_for("a screen reader to hear %r from %s" % (pattern if isinstance(pattern, str) else rx.pattern,
                                                                  self.label),
                         lambda: hearing.take(self.pid, rx) or (self.expect_alive() and None), timeout)
        except JourneyFailure as e:
            raise JourneyFailure("%s; came up by itself: %s" % (e, hearing.shown(self.pid) or "nothing"))
        log("heard:", h)
        return h.name

    def text_of(self, acc):
        try:
            return acc.queryText().getText(0, -1)
        except NotImplementedError:
            return acc.name

    def states(self, acc):
        p = atspi()
        return {p.stateToString(s) if hasattr(p, "stateToString") else str(s) for s in acc.getState().getStates()}

    def center(self, acc):
        p = atspi()
        e = acc.queryComponent().getExtents(p.DESKTOP_COORDS)
        return e.x + e.width / 2, e.y + e.height / 2

    def press(self, acc, what=None):
        """Presses `acc` as a screen reader does (its press action). A control without a name or
        without a press action, or with a name cut short, fails the journey unless allowed.txt
        lists it (`what`, else its role and name); an allowed one without an action is clicked
        where it is, as a person would."""
        what = what or describe(acc)
        if not (acc.name or "").strip():
            self.desk.fallback("unnamed", what)
        else:
            self.whole_name(acc)
        try:
            actions = acc.queryAction()
        except NotImplementedError:
            actions = None
        if actions is not None:
            names = [actions.getName(i).lower() for i in range(actions.nActions)]
            for wanted in PRESS_ACTIONS:
                if wanted in names:
                    log("press", what, "(%s)" % wanted)
                    actions.doAction(names.index(wanted))
                    return
        self.desk.fallback("no-action", what)
        log("press", what, "(no action: clicked)")
        self.click(acc, what)

    # --- the pointer ---------------------------------------------------------------------------


    def dump(self, within=None, showing=True):
        lines = []

        def rec(a, depth):
            if depth > 40:
                return
            try:
                if showing and depth and not a.getState().contains(atspi().STATE_SHOWING):
                    return
                actions = []
                try:
                    ai = a.queryAction()
                    actions = [ai.getName(i) for i in range(ai.nActions)]
                except NotImplementedError:
                    pass
                text = ""
                try:
                    text = a.queryText().getText(0, 80)
                except NotImplementedError:
                    pass
                lines.append("%s%s %r%s%s" % ("  " * depth, a.getRoleName(), a.name,
                                              " text=%r" % text if text and text != a.name else "",
                                              " actions=%s" % actions if actions else ""))
                for i in range(min(a.childCount, 200)):
                    rec(a.getChildAtIndex(i), depth + 1)
            except Exception as e:
                lines.append("%s<error %r>" % ("  " * depth, e))

        root = within or self.root()
        if root is not None:
            rec(root, 0)
        return "\n".join(lines)

    # --- keys --------------------------------------------------------------------------------

    def key(self, *keys):
        self.desk.key(*keys)

    def type(self, text, delay=40):
        self.desk.type(text, delay)

    # --- windows -----------------------------------------------------------------------------

    def is_active(self):
        w = self.desk.active_window()
        return bool(w) and w[1] == self.pid

    def wait_active(self, what="the app's window to be active"):
        return wait_for(what, self.is_active)

    def activate(self):
        """Brings the app's main window forward the way a click on it would (its cards and
        floating windows carry the same title but take no keyboard, so each is tried)."""
        # --all: xdotool's conditions are otherwise any-of, which finds every copy's window.
        out = self.desk.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.pid), "--name",
                             "^varno$"], check_rc=False).split()
        for wid in out:
            self.desk.run(["xdotool", "windowactivate", wid], check_rc=False)
            try:
                wait_for("window %s to be active" % wid, self.is_active, 2)
                return
            except JourneyFailure:
                continue
        log("could not bring", self.label, "forward; tried", out, "active:", self.desk.active_window())

    def main_window(self):
        """The X id of the app's main window (the frame titled "varno" that takes the keyboard)."""
        out = self.desk.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.pid), "--name",
                             "^varno$"], check_rc=False).split()
        sizes = [(self.desk.window_geometry(w)[2] * self.desk.window_geometry(w)[3], w) for w in out]
        if not sizes:
            raise JourneyFailure("no main window of %s" % self.label)
        return max(sizes)[1]  # the cards that share its title are smaller

    def resize_main(self, width, height):
        """Sizes the main window as a person drags its corner (the app keeps its own minimum)."""
        self.desk.run(["xdotool", "windowsize", "--sync", self.main_window(), str(width), str(height)],
                      check_rc=False)

    # --- state.json --------------------------------------------------------------------------

    @property
    def state_path(self):
        return os.path.join(self.data, "varno", "state.json")

    def state(self):
        try:
            with open(self.state_path, encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError):
            return None

    def wait_state(self, pred, what, timeout=DEFAULT_WAIT):
        last = [None]

        def probe():
            s = self.state()
            last[0] = s
            return s if s is not None and pred(s) else None

        try:
            return wait_for("state.json: " + what, probe, timeout)
        except JourneyFailure:
            log("last state.json:", json.dumps(last[0], ensure_ascii=False)[:3000])
            raise


# --- state.json helpers ------------------------------------------------------------------------

def card_titles(cards):
    return [c.get("text") or c.get("title") for c in cards or []]


def all_cards(state):
    """(folder, card) for every card: the inbox under None, then each folder."""
    out = [(None, c) for c in state.get("inbox") or []]
    folders = state.get("folders") or {}
    if isinstance(folders, dict):
        for name, cards in folders.items():
            out += [(name, c) for c in cards or []]
    return out


def main(journey):
    """Runs one journey function; a JourneyFailure or any error fails the test with its reason."""
    try:
        journey()
    except JourneyFailure as e:
        print("FAILED: %s" % e, flush=True)
        sys.exit(1)
    log("passed")


# --- steps many journeys share ------------------------------------------------------------------

def skip_tour(app):
    """A first launch: the welcome card's "건너뛰기", then the main window."""
    app.reads("설치가 끝났어요.", timeout=30)
    app.press(app.find(None, "건너뛰기"), "welcome card: 건너뛰기")
    app.wait_state(lambda s: s.get("onboarded"), "onboarded after skipping the tour")


def menu(app, *path):
    """A menu item through the menu bar, as a screen reader user picks it."""
    within = None
    for i, name in enumerate(path):
        role = "menu" if i < len(path) - 1 else "menu item"
        item = app.find(role, name, within=within, showing=(i == 0))
        app.press(item, "menu " + " > ".join(path[: i + 1]))
        within = item


def show_pane(app, key):
    """Ctrl+1..5: 지금 하는 일, 할 일, 끝난 일, 팀 현황, 팀 작업들."""
    app.key("ctrl+%d" % key)
