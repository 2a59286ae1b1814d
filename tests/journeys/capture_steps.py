"""What both capture journeys check once the panel is asked for."""
from journey import check, wait_for


def capture_line(d, app, other, line, inbox=None, hear=False):
    """`inbox`: the inbox expected once the line is saved (default: just this line); `hear`: also
    check that a screen reader speaks the saved banner as it comes up."""
    panel = app.find(None, "담아두기", timeout=20)
    field = app.find("text", "떠오른 일을 적어주세요", within=panel)
    wait_for("the capture panel to hold the keyboard", lambda: app.is_active() and
             d.active_window()[2] == "담아두기")
    check("focused" in app.states(field), "the capture field has the keyboard focus")
    app.type(line)
    wait_for("the field to read the typed line", lambda: app.text_of(field) == line)
    if hear:
        d.listen()
    app.key("Return")
    if hear:
        app.wait_toast("에 담았어요 " + line)
    want = inbox if inbox is not None else [line]
    app.wait_state(lambda s: sorted(c["text"] for c in s.get("inbox") or []) == sorted(want),
                   "the line saved to the inbox")
    # The panel stays for the next line, its field empty again; Esc puts it away.
    wait_for("the field emptied for the next line", lambda: app.text_of(field) == "")
    app.key("Escape")
    app.gone(None, "담아두기")
    wait_for("the keyboard back with the other program", lambda: d.other_active(other))
