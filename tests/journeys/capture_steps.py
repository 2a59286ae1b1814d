"""What both capture journeys check once the panel is asked for."""
from journey import check, wait_for


def capture_line(d, app, other, line):
    panel = app.find(None, "담아두기", timeout=20)
    field = app.find("text", "떠오른 일을 적어주세요", within=panel)
    wait_for("the capture panel to hold the keyboard", lambda: app.is_active() and
             d.active_window()[2] == "담아두기")
    check("focused" in app.states(field), "the capture field has the keyboard focus")
    app.type(line)
    wait_for("the field to read the typed line", lambda: app.text_of(field) == line)
    app.key("Return")
    app.wait_state(lambda s: [c["text"] for c in s.get("inbox") or []] == [line], "the line saved to the inbox")
    # The panel stays for the next line, its field empty again; Esc puts it away.
    wait_for("the field emptied for the next line", lambda: app.text_of(field) == "")
    app.key("Escape")
    app.gone(None, "담아두기")
    wait_for("the keyboard back with the other program", lambda: d.other_active(other))
