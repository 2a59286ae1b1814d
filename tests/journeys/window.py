"""Within reach on a person's data (the "person" fixture, or "minimum": the same in the smallest
window): the sidebar's rows and its profile row, the works pane's "폴더 정리" and, in the folder
order it opens over 50 folders, "새 폴더", each where a person can click it (on the screen,
inside the window and its scroll area, under nothing else); "새 폴더" clicked opens its field."""
import re

from journey import Desktop, main, check, show_pane, fixture_arg, launch_on, wait_for


def journey(fixture="minimum"):
    with Desktop("window-" + fixture) as d:
        app = launch_on(d, fixture)
        app.wait_active()
        for name in ("지금 하는 일", "할 일", "끝난 일"):
            app.reach(app.find("push button", name), "sidebar: " + name)
        app.reach(app.find("push button", "나"), "sidebar: the profile row")

        show_pane(app, 2)
        app.click(app.find(None, "폴더 정리"), "works: 폴더 정리")
        sheet = app.find(None, "폴더 순서").parent.parent
        add = app.find(None, "새 폴더", within=sheet)
        app.click(add, "folder order: 새 폴더")
        wait_for("the new folder's field to take the keyboard", lambda: any(
            "focused" in app.states(a) for a in app.find_all("text", within=sheet)))
        # The list scrolled to the new field: the last folder is there, out of view.
        app.find(None, re.compile("^" + re.escape("폴더 50")), within=sheet, showing=False)
        check(app.alive(), "the app is still running")


if __name__ == "__main__":
    main(lambda: journey(fixture_arg() or "minimum"))
