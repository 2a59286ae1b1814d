"""Cards: with three cards untouched for over a week, the works pane offers "7일 넘은 것 3"; the
review keeps one ("남기기": read again today) and throws the others away ("휴지통", one right
after the other: a screen reader hears "버렸습니다." each time), then reads that nothing is left. A card's panel opens from its row, its folder button moves it to another folder,
a 60-line memo typed into it is saved with the caret kept in sight above the panel's bottom bar,
"더보기 > 안 하기로 함" puts it in the trash, and the archive's trash tab brings it back
("되돌리기") into the inbox, memo and all. Each step is read back from state.json. With a
fixture argument (see journey.fixture_arg) the same steps are taken on a person's data."""
import datetime
import re

from journey import (Desktop, main, check, wait_for, seeded_data, utc_stamp, all_cards, show_pane, log, fixture_arg,
                     launch_on)

INBOX = "모아둔 일"
FOLDER = "읽을거리"


def seed():
    now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    card = lambda i, text, age: {"id": "11111111-2222-4333-8444-55555555555%d" % i, "text": text,  # noqa: E731
                                 "createdAt": utc_stamp(now - age), "note": ""}
    return {
        "inbox": [card(6, "plan the trip", datetime.timedelta(minutes=5))],
        "folderOrder": [FOLDER],
        "folders": {FOLDER: [card(5, "old article", datetime.timedelta(days=10)),
                             card(7, "older essay", datetime.timedelta(days=20)),
                             card(8, "oldest note", datetime.timedelta(days=30))]},
        "lastActiveAt": utc_stamp(now),
    }


def where(state, text):
    """(folder or None for the inbox, card) of the card titled `text` among the cards."""
    return next(((f, c) for f, c in all_cards(state) if c.get("text") == text), (None, None))


def in_trash(state, text):
    return any(c.get("text") == text for c in state.get("trash") or [])


def review(app):
    pill = app.find("push button", re.compile("^7일 넘은 것"))
    check(pill.name.endswith("3"), "the review pill counts the three untouched cards")
    app.press(pill, "works: the review pill")
    intro = app.find(None, re.compile("^일주일 넘게 그대로 둔 일이에요"))
    panel = intro.parent.parent
    # Where a row's links are drawn (the review's own geometry): 휴지통 at the right, 남기기 before it.
    keep_at = lambda e: (e.x + e.width - 88, e.y + e.height - 24)  # noqa: E731
    trash_at = lambda e: (e.x + e.width - 38, e.y + e.height - 24)  # noqa: E731
    app.press_link(app.find("list item", re.compile(r"^old article\b"), within=panel), "남기기", keep_at,
                   "review: 남기기")
    app.wait_state(lambda s: (where(s, "old article")[1] or {}).get("lastReadAt"), "kept: read again today")
    app.gone("list item", re.compile(r"^old article\b"), within=panel)
    # Two thrown away one right after the other: the same words, heard twice.
    for text in ("older essay", "oldest note"):
        app.press_link(app.find("list item", re.compile(r"^%s\b" % text), within=panel), "휴지통", trash_at,
                       "review: 휴지통")
        app.gone("list item", re.compile(r"^%s\b" % text), within=panel)
    app.wait_state(lambda s: all(in_trash(s, t) and where(s, t)[1] is None for t in ("older essay", "oldest note")),
                   "thrown away from the review: in the trash")
    app.wait_toast("버렸습니다.")
    app.wait_toast("버렸습니다.")
    app.reads("일주일 넘게 둔 일이 없어요.", within=panel)
    app.gone("push button", re.compile("^7일 넘은 것"))
    close = app.find_all(None, "닫기", within=panel) or [panel.getChildAtIndex(0)]  # the head's one control
    app.press(close[0], "review: 닫기")
    app.gone(None, re.compile("^일주일 넘게 그대로 둔 일이에요"))


LAST_CARET = []


def memo_caret_in_view(app, memo, viewport, bar):
    """The caret's character box lies inside the panel's visible area and above its bottom bar."""
    text = memo.queryText()
    off = text.caretOffset
    if off >= text.characterCount and off > 0:
        off -= 1  # the box of the last character stands for the caret at the end
    x, y, w, h = text.getCharacterExtents(off, 0)  # desktop coordinates
    v = app.extents(viewport)
    # The bar's controls, not its box (that holds the shadow around it).
    top_of_bar = min(app.extents(a).y for a in app.walk(bar) if a.childCount == 0)
    LAST_CARET[:] = [(x, y, w, h), (v.x, v.y, v.width, v.height), top_of_bar]
    return h > 0 and v.y <= y and y + h <= min(v.y + v.height, top_of_bar)


def panel_memo(app):
    lines = ["line %02d of the plan" % i for i in range(1, 61)]
    close = app.find("push button", "닫기")
    panel = close.parent.parent  # the panel's column: head, date, title, memo
    fields = app.find_all("text", within=panel)
    check(len(fields) >= 2, "the panel shows its title and memo fields")
    check(app.text_of(fields[0]) == "plan the trip", "the panel's title reads the card's title")
    memo = fields[1]
    app.focus(memo)
    wait_for("the memo to take the keyboard", lambda: "focused" in app.states(memo))
    app.desk.type_lines(lines)  # Return as a key: a typed newline is not one to the editor
    app.wait_state(lambda s: (where(s, "plan the trip")[1] or {}).get("note", "").rstrip("\n").split("\n") == lines,
                   "the 60-line memo saved with the card", timeout=30)
    # The panel's scroll area (the ancestor of the memo beside the bar, whose controls are check
    # boxes) and the bar floating below it.
    viewport = memo.parent
    while True:
        column = viewport.parent
        bar = column.getChildAtIndex(column.childCount - 1)
        if viewport.getIndexInParent() != column.childCount - 1 and any(
                a.getRoleName() == "check box" for a in app.walk(bar)):
            break
        viewport = column
    try:
        wait_for("the caret kept in sight above the panel's bar", lambda: memo_caret_in_view(app, memo, viewport, bar), 5)
    finally:
        log("caret box, visible area, top of the bar:", LAST_CARET)


def journey(fixture=""):
    with Desktop("cards" + ("-" + fixture if fixture else "")) as d:
        if fixture:
            app = launch_on(d, fixture, seed())
        else:
            app = d.launch(data=seeded_data(d, "varno", seed()))
            app.find("frame", "varno", timeout=30)
        show_pane(app, 2)
        d.listen()

        review(app)

        # The card's panel from its row; its folder button moves it.
        app.press(app.find("list item", re.compile(r"^plan the trip\b")), "works: the card's row")
        app.press(app.find("push button", INBOX), "panel: the folder button")
        choices = app.find(None, "폴더 옮기기").parent
        app.press(app.find(None, FOLDER, within=choices), "panel: 폴더 옮기기 > " + FOLDER)
        app.wait_state(lambda s: where(s, "plan the trip")[0] == FOLDER, "moved to " + FOLDER)
        app.find("push button", FOLDER)  # the panel's folder button follows

        panel_memo(app)

        # Thrown away from its panel, brought back from the archive's trash.
        # The 60-line memo scrolled the panel's head out of view: a screen reader still reaches it.
        app.press(app.find("push button", "더보기", showing=False), "panel: 더보기")
        app.press(app.find(None, "안 하기로 함"), "panel: 안 하기로 함")
        app.wait_state(lambda s: in_trash(s, "plan the trip") and where(s, "plan the trip")[1] is None,
                       "the card in the trash")
        app.wait_toast("버렸습니다.")
        show_pane(app, 3)
        app.press(app.find(re.compile("push button|page tab|check box|radio button"), re.compile("^휴지통")),
                  "archive: the 휴지통 tab")
        row = app.find("list item", re.compile(r"plan the trip"))
        app.press_link(row, "되돌리기", lambda e: (e.x + e.width - 130, e.y + e.height / 2), "archive: 되돌리기")
        app.wait_state(lambda s: where(s, "plan the trip")[0] is None and where(s, "plan the trip")[1] is not None
                       and not in_trash(s, "plan the trip"), "restored into the inbox")
        _, card = where(app.state(), "plan the trip")
        check("line 60 of the plan" in card.get("note", ""), "the memo came back with the card")
        check(in_trash(app.state(), "older essay") and in_trash(app.state(), "oldest note"),
              "the other thrown-away cards are still in the trash")
        app.expect_alive()


if __name__ == "__main__":
    main(lambda: journey(fixture_arg()))
