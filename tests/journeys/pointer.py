"""The pointer as a hand moves it: a control is reached only where a person would hit it (on the
screen, inside its window and every part holding it, under no other control), then clicked,
double-clicked or wheeled into view. The one place that moves or presses the real pointer."""

import time

from harness import JourneyFailure, _actions, atspi, check, describe, log, wait_for

DOUBLE_CLICK_GAP = "0.12"  # seconds between a hand's two presses
# The app's line for a press it refused (one press per gesture); `LOG_RULES` turns it on.
REFUSED_LINE = "varno.press: refused press"
LOG_RULES = "varno.press.debug=true"


class Pointer:
    """The desktop's pointer (xdotool); `Desktop` has these, `Hands` brings it onto controls."""

    def pointer_window(self):
        """(x, y, window id) of the pointer: the top-level client window under it, as X finds it."""
        out = self.run(["xdotool", "getmouselocation", "--shell"], check_rc=False)
        vals = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(vals.get("X", -1)), int(vals.get("Y", -1)), int(vals.get("WINDOW", 0))

    def move_to(self, x, y):
        """The pointer onto (x, y) as a hand brings it: from a pixel beside, so the spot is
        reached by a motion even where the pointer rests there already."""
        x, y = int(x), int(y)
        self.run(["xdotool", "mousemove", "--sync", str(x - 1), str(y)])
        self.run(["xdotool", "mousemove", "--sync", str(x), str(y)])
        time.sleep(0.05)  # the widget sees the pointer arrive before the press

    def click_in_place(self, button=1):
        """A click where the pointer is, without moving it (a hand resting there)."""
        self.run(["xdotool", "click", str(button)])

    def double_click_in_place(self, x, y):
        """Two presses 0.12 s apart with a 1 px shake, the pointer resting on (x, y)."""
        self.run(["xdotool", "click", "1", "sleep", DOUBLE_CLICK_GAP, "mousemove", "--sync", str(int(x) + 1),
                  str(int(y)), "click", "1"])

    def click_at(self, x, y, button=1):
        self.move_to(x, y)
        self.click_in_place(button)

    def double_click_at(self, x, y):
        """Two presses 0.12 s apart with a 1 px shake, as a hand double-clicks."""
        self.move_to(x, y)
        self.double_click_in_place(x, y)

    def wheel(self, down):
        """One notch of the wheel where the pointer is."""
        self.click_in_place(5 if down else 4)


class Hands:
    """The pointer steps of `journey.App`; they use its tree, extents and desktop."""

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
                self.desk.wheel(down)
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
        self.desk.click_in_place()

    def double_click(self, acc, what=None):
        """A person's double click on `acc`: two presses 0.12 s apart with a 1 px shake."""
        what = what or describe(acc)
        x, y = self.point_at(acc, what)
        log("double-click", what)
        self.desk.double_click_in_place(x, y)

    def double_click_once(self, acc, what=None):
        """A person's double click on a control that must act once: returns when the app has
        refused the second press (see `refused_presses`), the sign that it was handled; fails
        if that never comes, as when the second press acted too."""
        what = what or describe(acc)
        before = self.refused_presses()
        self.double_click(acc, what)
        wait_for(what + ": the second press of the double click refused",
                 lambda: self.refused_presses() > before or (self.expect_alive() and None))
        check(self.refused_presses() == before + 1, what + ": one press of the double click refused")

    def refused_presses(self):
        """How many presses the app refused as the second of a gesture that acted already: its
        "varno.press" log lines (turned on at launch). A refused press changes nothing a person
        sees; this is how a journey knows it came and was handled."""
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read().count(REFUSED_LINE)
        except OSError:
            return 0

    def context_click(self, acc, what=None):
        """The secondary button on `acc`, as a person opens a context menu."""
        self.point_at(acc, what)
        self.desk.click_in_place(3)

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
