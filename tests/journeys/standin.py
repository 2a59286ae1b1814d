"""The local stand-in backend and the data folders a journey starts on: written beforehand, or
a person's fixtures (see fixtures.py)."""

import json
import os
import sys

from harness import JourneyFailure, devbackend_exe, log, wait_for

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
