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

SKIP = 77  # the exit code CTest's SKIP_RETURN_CODE names

# Generous: a loaded two-core CI machine may be slow to map a window or save a file.
DEFAULT_WAIT = float(os.environ.get("VARNO_JOURNEY_WAIT", "15"))


class JourneyFailure(AssertionError):
    pass


def log(*parts):
    print("[journey %5.1fs]" % (time.monotonic() - _T0), *parts, flush=True)


_T0 = time.monotonic()


def wait_for(what, fn, timeout=DEFAULT_WAIT, interval=0.1):
    """Polls fn until it returns something truthy; returns that, or fails naming `what`."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        hearing.pump()  # a message that comes up is read while it is up, as a screen reader does
        try:
            value = fn()
            if value:
                return value
        except Exception as e:  # the tree changes under us while windows come and go
            last_error = e
        if time.monotonic() > deadline:
            extra = " (last error: %r)" % (last_error,) if last_error else ""
            raise JourneyFailure("timed out waiting for %s%s" % (what, extra))
        time.sleep(interval)


def check(cond, what):
    if not cond:
        raise JourneyFailure(what)
    log("ok:", what)


def skip(reason):
    print("SKIP: " + reason, flush=True)
    sys.exit(SKIP)


# Fallbacks a journey may take, each with its reason (allowed.txt: "kind | what | why").
ALLOWED_PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "allowed.txt")
FALLBACK_KINDS = ("no-action", "unnamed", "elided", "drawn")


def _load_allowed(path=ALLOWED_PATH):
    allowed = {}
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            parts = [p.strip() for p in line.split(" | ")]
            if len(parts) != 3 or parts[0] not in FALLBACK_KINDS or not parts[1] or not parts[2]:
                raise JourneyFailure("%s:%d: want 'kind | what | why' with kind one of %s" %
                                     (path, n, ", ".join(FALLBACK_KINDS)))
            allowed[(parts[0], parts[1])] = parts[2]
    return allowed


ALLOWED = _load_allowed()


def _exe(env_name, fallback):
    path = os.environ.get(env_name, "")
    if path and os.path.exists(path):
        return path
    src = os.environ.get("VARNO_SOURCE_DIR", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
    path = os.path.join(src, fallback)
    if os.path.exists(path):
        return path
    raise JourneyFailure("%s not found (set %s)" % (fallback, env_name))


def varno_exe():
    return _exe("VARNO_EXE", "build/dev/src/varno")


def devbackend_exe():
    return _exe("VARNO_DEVBACKEND", "build/dev/backend/devserver/varno-devbackend")


def _read_fd_line(fd, timeout, what):
    deadline = time.monotonic() + timeout
    buf = b""
    os.set_blocking(fd, False)
    while b"\n" not in buf:
        if time.monotonic() > deadline:
            raise JourneyFailure("%s did not answer" % what)
        try:
            chunk = os.read(fd, 4096)
            if not chunk:
                raise JourneyFailure("%s ended before answering" % what)
            buf += chunk
        except BlockingIOError:
            time.sleep(0.05)
    os.close(fd)
    return buf.split(b"\n", 1)[0].decode().strip()


def _openbox_config(folder, hold_alt_space):
    """openbox's own configuration; without its Alt+Space window menu unless asked to hold it."""
    with open("/etc/xdg/openbox/rc.xml", encoding="utf-8") as f:
        xml = f.read()
    if not hold_alt_space:
        xml = re.sub(r'<keybind key="A-space">.*?</keybind>', "", xml, flags=re.S)
    path = os.path.join(folder, "rc.xml")
    with open(path, "w", encoding="utf-8") as f:
        f.write(xml)
    return path


class Desktop:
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

    def pointer_window(self):
        """(x, y, window id) of the pointer: the top-level client window under it, as X finds it."""
        out = self.run(["xdotool", "getmouselocation", "--shell"], check_rc=False)
        vals = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(vals.get("X", -1)), int(vals.get("Y", -1)), int(vals.get("WINDOW", 0))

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

    def move_to(self, x, y):
        """The pointer onto (x, y) as a hand brings it: from a pixel beside, so the spot is
        reached by a motion even where the pointer rests there already."""
        x, y = int(x), int(y)
        self.run(["xdotool", "mousemove", "--sync", str(x - 1), str(y)])
        self.run(["xdotool", "mousemove", "--sync", str(x), str(y)])
        time.sleep(0.05)  # the widget sees the pointer arrive before the press

    def click_at(self, x, y, button=1):
        self.move_to(x, y)
        self.run(["xdotool", "click", str(button)])

    def double_click_at(self, x, y):
        """Two presses 0.12 s apart with a 1 px shake, as a hand double-clicks."""
        self.move_to(x, y)
        self.run(["xdotool", "click", "1", "sleep", "0.12", "mousemove", "--sync", str(int(x) + 1), str(int(y)),
                  "click", "1"])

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


def _kill(pid, sig):
    try:
        os.kill(pid, sig)
    except (ProcessLookupError, PermissionError):
        pass


class _Adopted:
    """The little of Popen the harness uses, for a process it did not start."""

    def __init__(self, pid):
        self.pid = pid
        self.returncode = None

    def poll(self):
        try:
            with open("/proc/%d/stat" % self.pid) as f:
                if f.read().rsplit(")", 1)[1].split()[0] in ("Z", "X"):
                    raise OSError
            return None
        except OSError:
            self.returncode = 0
            return 0

    def terminate(self):
        _kill(self.pid, signal.SIGTERM)

    def kill(self):
        _kill(self.pid, signal.SIGKILL)

    def wait(self, timeout=None):
        deadline = time.monotonic() + (timeout or 3600)
        while self.poll() is None:
            if time.monotonic() > deadline:
                raise subprocess.TimeoutExpired("pid %d" % self.pid, timeout)
            time.sleep(0.05)
        return self.returncode


# Import after the desktop's buses are in the environment: libatspi finds its bus once.
_pyatspi = None


def atspi():
    global _pyatspi
    if _pyatspi is None:
        import pyatspi  # noqa: E402
        _pyatspi = pyatspi
    return _pyatspi


PRESS_ACTIONS = ("press", "click", "activate", "toggle", "jump", "open", "showmenu")
ELLIPSIS = "\u2026"


def _actions(acc):
    try:
        a = acc.queryAction()
        return [a.getName(i) for i in range(a.nActions)]
    except Exception:
        return []


def describe(acc):
    try:
        return "%s %r" % (acc.getRoleName(), acc.name)
    except Exception:
        return "<gone>"


class App:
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

    def toplevel(self, acc):
        """The window (frame, dialog, window) that holds `acc`, and the path down to it."""
        path = [acc]
        a = acc
        while True:
            p = a.parent
            if p is None or p.getRoleName() == "application":
                return a, list(reversed(path))
            path.append(p)
            a = p

    @staticmethod
    def _contains(e, x, y):
        return e.width > 0 and e.height > 0 and e.x <= x < e.x + e.width and e.y <= y < e.y + e.height

    def _covering(self, top, target, x, y):
        """The topmost showing control at (x, y) in `top` when it is not `target` nor inside it:
        at each level the last child holding the point (later siblings are drawn above), a plain
        container holding nothing there being passed through."""
        p = atspi()

        def topmost(a, depth=0):
            if depth > 40:
                return None
            try:
                n = min(a.childCount, 400)
                kids = [a.getChildAtIndex(i) for i in range(n)]
            except Exception:
                return None
            for k in reversed(kids):
                try:
                    if k is None or not k.getState().contains(p.STATE_SHOWING):
                        continue
                    if not self._contains(k.queryComponent().getExtents(p.DESKTOP_COORDS), x, y):
                        continue
                except Exception:
                    continue
                if k == target:
                    return k
                below = topmost(k, depth + 1)
                if below is not None:
                    return below
                if k.getRoleName() in ("filler", "panel", "unknown", "layered pane", "scroll pane",
                                       "viewport") and not (k.name or "") and not _actions(k):
                    continue  # a plain container: what is under it shows through
                return k
            return None

        hit = topmost(top)
        if hit is None or hit == target:
            return None
        a = hit
        while a is not None:  # a part of the target (its label, a painted link) is the target
            if a == target:
                return None
            a = a.parent
        return hit

    def reach(self, acc, what=None, at=None):
        """Where a person would hit `acc`: the middle of its extents (or `at(extents)` -> (x, y)),
        checked to lie on the screen, inside its window and every part of the window holding it
        (a scroll area's view), and not under another control. Returns (x, y, its window); fails
        naming what is wrong."""
        what = what or describe(acc)
        e = self.extents(acc)
        x, y = (e.x + e.width // 2, e.y + e.height // 2) if at is None else (int(v) for v in at(e))
        if e.width <= 0 or e.height <= 0:
            raise JourneyFailure("%s has no size on the screen" % what)
        sw, sh = self.desk.screen_size()
        if not (0 <= x < sw and 0 <= y < sh):
            raise JourneyFailure("%s at (%d, %d) is off the %dx%d screen" % (what, x, y, sw, sh))
        top, path = self.toplevel(acc)
        for a in path[:-1]:
            ae = self.extents(a)
            if ae.width > 0 and ae.height > 0 and not self._contains(ae, x, y):
                raise JourneyFailure("%s at (%d, %d) lies outside %s at (%d, %d) %dx%d" %
                                     (what, x, y, describe(a), ae.x, ae.y, ae.width, ae.height))
        cover = self._covering(top, acc, x, y)
        if cover is not None:
            raise JourneyFailure("%s at (%d, %d) is under %s" % (what, x, y, describe(cover)))
        return x, y, top

    def wheel_into_view(self, acc, over, what=None, notches=60):
        """A person's wheel over `over` (a scrolling part of the window) until `acc` is where they
        would hit it; fails if it never comes into view."""
        what = what or describe(acc)
        oe = self.extents(over)
        self.desk.move_to(oe.x + oe.width // 2, oe.y + oe.height // 2)
        for _ in range(notches):
            try:
                return self.reach(acc, what)
            except JourneyFailure:
                e = self.extents(acc)
                down = e.y + e.height // 2 >= oe.y + oe.height // 2
                self.desk.run(["xdotool", "click", "5" if down else "4"])
                time.sleep(0.05)
        return self.reach(acc, what)

    def point_at(self, acc, what=None):
        """The pointer step: the real pointer onto the middle of `acc` once `reach` says a person
        would hit it there, and X agrees (the window under the pointer is the one holding it)."""
        what = what or describe(acc)
        x, y, top = self.reach(acc, what)
        self.desk.move_to(x, y)
        px, py, wid = self.desk.pointer_window()
        wid = self.desk.client_of(wid) if wid else 0
        te = self.extents(top)
        gx, gy, gw, gh = self.desk.window_geometry(wid) if wid else (0, 0, 0, 0)
        pid = self.desk.window_pid(wid) if wid else 0
        # The size tells the app's windows apart (a card floating over the main window shares
        # its title); the position only roughly, as window managers report frames differently.
        same = pid == self.pid and abs(gw - te.width) <= 2 and abs(gh - te.height) <= 2 and \
            abs(gx - te.x) <= 40 and abs(gy - te.y) <= 40
        if not same:
            raise JourneyFailure("%s at (%d, %d): the window under the pointer is %s (pid %d, %d,%d %dx%d), not %s"
                                 " (%d,%d %dx%d)" % (what, x, y, hex(wid), pid, gx, gy, gw, gh, describe(top),
                                                     te.x, te.y, te.width, te.height))
        return x, y

    def click(self, acc, what=None):
        """A click where a person would click `acc` (see `point_at`)."""
        what = what or describe(acc)
        self.point_at(acc, what)
        log("click", what)
        self.desk.run(["xdotool", "click", "1"])

    def double_click(self, acc, what=None):
        """A person's double click on `acc`: two presses 0.12 s apart with a 1 px shake."""
        what = what or describe(acc)
        x, y = self.point_at(acc, what)
        log("double-click", what)
        self.desk.run(["xdotool", "click", "1", "sleep", "0.12", "mousemove", "--sync", str(x + 1), str(y),
                       "click", "1"])

    def context_click(self, acc, what=None):
        """The secondary button on `acc`, as a person opens a context menu."""
        self.point_at(acc, what)
        self.desk.run(["xdotool", "click", "3"])

    def extents(self, acc):
        return acc.queryComponent().getExtents(atspi().DESKTOP_COORDS)

    def press_link(self, row, name, at, what=None):
        """Presses the link `name` in a painted row: the row's own child of that name; a link the
        row does not expose is clicked where it is drawn, `at(extents of the row)` -> (x, y),
        only where allowed.txt lists it."""
        what = what or "%s in %s" % (name, describe(row))
        links = [a for a in self.walk(row) if a is not row and self._match(a, None, name)]
        if links:
            self.press(links[0], what)
            return
        self.desk.fallback("drawn", what)
        log("press", what, "(not in the tree: clicked where it is drawn)")
        x, y = at(self.extents(row))
        self.desk.click_at(x, y)

    def focus(self, acc):
        acc.queryComponent().grabFocus()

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


# --- the local stand-in backend ---------------------------------------------------------------

class StandIn:
    """varno-devbackend on a free loopback port with a throwaway data folder in the desktop's."""

    def __init__(self, desk):
        import urllib.request  # noqa: F401  (kept local: most journeys need no backend)
        self.desk = desk
        data = os.path.join(desk.dir, "standin")
        os.makedirs(data)
        os.chmod(data, 0o711)
        out_path = os.path.join(desk.dir, "standin.out")
        with open(out_path, "wb") as out:
            self.proc = desk.spawn("standin", [devbackend_exe(), "--data", os.path.join(data, "data"), "--port",
                                               "0", "--otp-interval", "0"], stdout=out)

        def first_line():
            if self.proc.poll() is not None:
                raise JourneyFailure("the stand-in ended: see standin.log")
            with open(out_path, encoding="utf-8") as f:
                text = f.read()
            return text.split("\n", 1)[0] if "\n" in text else None
        first = wait_for("the stand-in to print its address", first_line, 90)
        found = dict(p.split("=", 1) for p in first.split() if "=" in p)
        self.url = found.get("VARNO_BACKEND_URL")
        self.key = found.get("VARNO_BACKEND_KEY")
        if not self.url or not self.key:
            raise JourneyFailure("the stand-in said: " + first)
        log("stand-in at", self.url)

    @property
    def env(self):
        return {"VARNO_BACKEND_URL": self.url, "VARNO_BACKEND_KEY": self.key}

    def request(self, method, path, body=None, token=None):
        import urllib.error
        import urllib.request
        req = urllib.request.Request(self.url + path, method=method,
                                     data=json.dumps(body).encode() if body is not None else None)
        req.add_header("apikey", self.key)
        req.add_header("Content-Type", "application/json")
        if token:
            req.add_header("Authorization", "Bearer " + token)
        try:
            with urllib.request.urlopen(req, timeout=15) as r:
                raw = r.read()
                return r.status, json.loads(raw) if raw else None
        except urllib.error.HTTPError as e:
            return e.code, e.read().decode(errors="replace")

    def mailbox(self, email):
        import urllib.parse
        status, mails = self.request("GET", "/__dev/mailbox?" + urllib.parse.urlencode({"email": email}))
        return mails if status == 200 and isinstance(mails, list) else []

    def wait_code(self, email, after=0):
        """The newest code mailed to `email` once more than `after` mails are there."""
        mails = wait_for("a code mailed to " + email, lambda: (lambda m: m if len(m) > after else None)(
            self.mailbox(email)))
        return mails[-1]["code"]

    def sign_in(self, email):
        """A session of its own for reading the tables back as that user."""
        before = len(self.mailbox(email))
        status, _ = self.request("POST", "/auth/v1/otp", {"email": email, "create_user": True})
        if status != 200:
            raise JourneyFailure("otp for %s: %s" % (email, status))
        code = self.wait_code(email, before)
        status, body = self.request("POST", "/auth/v1/verify", {"email": email, "token": code, "type": "email"})
        if status != 200:
            raise JourneyFailure("verify for %s: %s %s" % (email, status, body))
        return body["access_token"]

    def rows(self, table, token, query="select=*"):
        status, body = self.request("GET", "/rest/v1/%s?%s" % (table, query), token=token)
        if status != 200:
            raise JourneyFailure("reading %s: %s %s" % (table, status, body))
        return body


# --- a data folder written beforehand -----------------------------------------------------------

def utc_stamp(when):
    return when.strftime("%Y-%m-%dT%H:%M:%SZ")


def seeded_data(desk, label, state):
    """A data folder for `launch(data=...)` whose state.json is `state` (onboarded unless it says)."""
    state = dict(state)
    state.setdefault("version", 4)
    state.setdefault("onboarded", True)
    state.setdefault("tours", ["personal"])
    folder = os.path.join(desk.dir, "data-" + label)
    os.makedirs(os.path.join(folder, "varno"))
    with open(os.path.join(folder, "varno", "state.json"), "w", encoding="utf-8") as f:
        json.dump(state, f, ensure_ascii=False)
    return folder


# --- a person's data: the fixtures ------------------------------------------------------------

MIN_WINDOW = (760, 560)


def journey_flags():
    """The journey's own flags: its arguments after the fixture."""
    return sys.argv[2:]


def fixture_arg():
    """The fixture a journey was asked to run on (its first argument): "" for a fresh start, or
    "day", "folders", "teams", "person" (all of them), "minimum" (all of them in the smallest
    window)."""
    arg = sys.argv[1] if len(sys.argv) > 1 else ""
    if arg not in ("", "day", "folders", "teams", "person", "minimum"):
        raise SystemExit("unknown fixture %r" % arg)
    return arg


def launch_on(desk, fixture, extra=None):
    """The app on `fixture` (see fixture_arg) with the journey's own `extra` state put in front
    of it, its main window shown and, for "minimum", at the smallest size it allows."""
    import fixtures
    kind = "person" if fixture == "minimum" else fixture
    state = fixtures.merge(fixtures.KINDS[kind](), extra or {})
    app = desk.launch(data=seeded_data(desk, "varno", state))
    frame = app.find("frame", "varno", timeout=60)
    if fixture == "minimum":
        app.resize_main(*MIN_WINDOW)
        wait_for("the window at its smallest", lambda: (lambda e: (e.width, e.height))(app.extents(frame)) ==
                 MIN_WINDOW, 10)
    return app
