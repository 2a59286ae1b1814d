"""Capture in the window on a person's data (the "person" fixture at 940×706, "minimum" at
760×560), through the keys and the pointer: Ctrl+N's card dims the sidebar too, so a click where
"할 일" shows closes the capture and leaves the pane and the inbox as they were; over 50 folders
the strip keeps in reach the "+ #… 새 폴더" pill it announces, the chip a typed tag highlights and
the chip Tab picks; on the works pane the import popover's "1개 가져오기", clicked at its far end
where the floating "+" sits, moves the ticked card."""
import re

from harness import JourneyFailure
from journey import Desktop, main, check, wait_for, show_pane, fixture_arg, launch_on

FIELD = "떠오른 일을 적어주세요"


def open_capture(app):
    app.key("ctrl+n")
    field = app.find("text", FIELD)
    wait_for("the capture field to hold the keyboard", lambda: "focused" in app.states(field))
    return field


def retype(app, field, text):
    app.key("ctrl+a", "BackSpace")
    wait_for("the capture field emptied", lambda: app.text_of(field) == "")
    if text.isascii():
        app.type(text)
    else:  # xdotool types no Hangul: put in as an input method or a screen reader does
        field.queryEditableText().insertText(0, text, len(text))
    if text:
        wait_for("the capture field to read %r" % text, lambda: app.text_of(field) == text)


def in_reach(app, acc, what):
    """Waits until a person could hit `acc` (the strip scrolls a turn after the text changes);
    fails with what stands in the way."""
    def probe():
        try:
            return app.reach(acc, what)
        except JourneyFailure:
            return None
    try:
        return wait_for(what + " within reach", probe, 5)
    except JourneyFailure:
        return app.reach(acc, what)


def journey(fixture):
    with Desktop("capture_window-" + fixture) as d:
        app = launch_on(d, fixture)
        app.wait_active()
        inbox = len(app.state().get("inbox") or [])

        # The sidebar lies under the dim: a click on "할 일" closes the capture, nothing else.
        e = app.extents(app.find("push button", "할 일"))
        x, y = e.x + 24, e.y + e.height // 2  # its start: the card, centred in the window, may cover the rest
        field = open_capture(app)
        retype(app, field, "buy milk")
        d.screenshot("dim")
        d.click_at(x, y)
        app.gone("text", FIELD)
        check(not app.find_all(None, "폴더 정리"), "the pane under the card stayed as it was")
        check(len(app.state().get("inbox") or []) == inbox, "nothing was saved")

        # The strip keeps what it announces, highlights and picks where a person sees and hits it.
        field = open_capture(app)
        retype(app, field, "buy milk #groceries")
        in_reach(app, app.find(None, "+ #groceries 새 폴더"), "capture: the new folder's pill")
        d.screenshot("new-folder")
        retype(app, field, "#폴더 37")
        chip = app.find("check box", "#폴더 37")
        in_reach(app, chip, "capture: the typed folder's chip")
        retype(app, field, "")
        for _ in range(12):
            app.key("Tab")
        chip = app.find("check box", "#폴더 12")
        wait_for("Tab ×12 to pick 폴더 12", lambda: "checked" in app.states(chip))
        in_reach(app, chip, "capture: the chip Tab picked")
        d.screenshot("picked")
        app.click(chip, "capture: the picked chip")
        wait_for("the click to drop the pick", lambda: "checked" not in app.states(chip))
        app.key("Escape")
        app.gone("text", FIELD)

        # The import popover over the window's bottom right: its button is whole, the "+" under it.
        show_pane(app, 2)
        app.click(app.find(None, re.compile("^폴더 01")), "works: the chip 폴더 01")
        app.click(app.find(None, "폴더 메뉴"), "works: 폴더 메뉴")
        app.click(app.find(None, "다른 폴더에서 가져오기"), "folder menu: 다른 폴더에서 가져오기")
        row = app.find("check box", "card 00000 notes")
        app.click(row, "import: card 00000 notes")
        button = app.find("push button", "1개 가져오기")
        x, y, _ = app.reach(button, "import: the far end of 1개 가져오기",
                            at=lambda e: (e.x + e.width - 4, e.y + e.height // 2))
        d.screenshot("import")
        d.click_at(x, y)
        app.wait_state(lambda s: any(c.get("text") == "card 00000 notes" for c in (s.get("folders") or {}).get("폴더 01", [])),
                       "the ticked card moved into 폴더 01")
        check(not app.find_all("text", FIELD), "the click opened no capture")
        check(app.alive(), "the app is still running")


if __name__ == "__main__":
    main(lambda: journey(fixture_arg() or "person"))
