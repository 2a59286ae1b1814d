"""The check-in card gives the keyboard back: an xterm holds the keyboard when the card asks
"계속하고 있나요?"; clicked "끝났어요" with the real pointer, the card finishes the work and asks
what is next, and clicked "잠깐 쉬기" there, it says "지금은 쉬는 중입니다." while the xterm has
the keyboard again: a line typed then reaches the xterm's shell, and the xterm still holds the
keyboard after it (the card's activation, asked for by the press, must not land late)."""
import os

from checkin import seeded
from harness import wait_for
from journey import Desktop, main, check


def xterm(d, title, out):
    """An xterm in front whose shell writes the first line typed into it to `out`."""
    d.spawn("xterm", ["xterm", "-title", title, "-geometry", "70x8+40+520", "-e", "sh", "-c",
                      'IFS= read -r line; printf "%s\\n" "$line" > "$0"; exec sleep 600', out])
    wid = wait_for("the xterm's window",
                   lambda: d.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title],
                                 check_rc=False, timeout=5).split(), 30)[0]
    d.run(["xdotool", "windowactivate", "--sync", wid], check_rc=False)
    wait_for("the xterm to be active", lambda: d.other_active(wid))
    return wid


def typed(out):
    if not os.path.exists(out):
        return None
    with open(out, encoding="utf-8") as f:
        text = f.read()
    return text if text.endswith("\n") else None


def journey():
    with Desktop("checkin_rest") as d:
        title = "write the report"
        app = d.launch(data=seeded(os.path.join(d.dir, "data"), title, 60))
        app.find("frame", "varno", timeout=30)
        out = os.path.join(d.dir, "typed.txt")
        term = xterm(d, "typing-here", out)
        card = app.find(None, "계속하고 있나요?", timeout=100)
        check(d.other_active(term), "the card shows without taking the keyboard")
        app.click(app.find(None, "끝났어요", within=card), "check-in: 끝났어요")
        app.wait_state(lambda s: not s.get("now"), "the work finished")
        app.reads("다음은 무엇을 할까요?")
        # Its own 끝났어요 brought the next face, which shows a selected row: the keys are its.
        wait_for("the next face to have the keys for its ⏎", lambda: not d.other_active(term), 3)
        app.click(app.find(None, "잠깐 쉬기"), "check-in: 잠깐 쉬기")
        app.reads("지금은 쉬는 중입니다.")
        wait_for("the xterm to have the keyboard again", lambda: d.other_active(term), 3)
        d.type("RESTLINE")
        d.key("Return")
        got = wait_for("the typed line in the xterm", lambda: typed(out), 10)
        check(got == "RESTLINE\n", "the xterm got the line typed for it: %r" % got)
        check(d.other_active(term), "the xterm still holds the keyboard")


if __name__ == "__main__":
    main(journey)
