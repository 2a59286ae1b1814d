"""MCP: with the window open on the works list, an assistant adds a card through `varno --mcp`;
the card shows in the list at once and is in state.json."""
import json
import re
import subprocess

from journey import Desktop, main, check, varno_exe, all_cards, skip_tour, show_pane



def call_mcp(desk, app, requests):
    """One `varno --mcp` session: the requests as JSON lines in, the replies by id out."""
    env = dict(desk.env)
    env.update(app.env)
    env["VARNO_JOURNEY_TAG"] = desk.tag
    lines = "".join(json.dumps(r, ensure_ascii=False) + "\n" for r in requests)
    p = subprocess.run([varno_exe(), "--mcp"], input=lines.encode(), capture_output=True, env=env, timeout=30)
    replies = {}
    for line in p.stdout.decode().splitlines():
        if line.strip():
            m = json.loads(line)
            replies[m.get("id")] = m
    return replies


def journey():
    with Desktop("mcp") as d:
        app = d.launch()
        skip_tour(app)
        show_pane(app, 2)

        title = "assistant card"
        replies = call_mcp(d, app, [
            {"jsonrpc": "2.0", "id": 1, "method": "initialize",
             "params": {"protocolVersion": "2025-06-18", "capabilities": {},
                        "clientInfo": {"name": "journey", "version": "1"}}},
            {"jsonrpc": "2.0", "method": "notifications/initialized"},
            {"jsonrpc": "2.0", "id": 2, "method": "tools/call",
             "params": {"name": "varno_add", "arguments": {"text": title}}},
        ])
        reply = replies.get(2)
        check(reply is not None and "result" in reply, "varno --mcp answered the add: %s" % reply)
        check(not reply["result"].get("isError"), "the add succeeded: %s" % reply["result"])

        # The open window shows it in the works list, and the file has it.
        row = app.find("list item", re.compile("^" + re.escape(title) + r"\b"))
        app.reads(title, within=row)
        check(app.alive(), "the app is still running")
        d.wait_state(lambda s: any(c.get("text") == title for _, c in all_cards(s)), "the card in state.json")


if __name__ == "__main__":
    main(journey)
