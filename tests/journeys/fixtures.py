"""What a person's data folder holds after months of use, as state.json to seed a journey with:
a day of 200 timeline entries, 50 folders holding 10,000 cards, three teams. Deterministic (ids
and texts from counters; times relative to now), so a failure can be read again.

    state = fixtures.person()                  # all of it
    app = d.launch(data=seeded_data(d, "varno", state))

Run as a program it writes one: `python3 fixtures.py OUT/state.json [day|folders|teams|person]`.
"""
import datetime
import json
import sys
import uuid

INBOX = "모아둔 일"
DAY_ENTRIES = 200
FOLDERS = 50
CARDS = 10000
TEAMS = ("디자인팀", "출시 준비", "주말 스터디")
MEMBERS = ("민아", "준호", "서연", "도윤")


def _id(kind, n):
    return str(uuid.uuid5(uuid.NAMESPACE_URL, "varno-fixture:%s:%d" % (kind, n)))


def _stamp(when):
    return when.strftime("%Y-%m-%dT%H:%M:%SZ")


def _now():
    return datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)


def folder_name(i):
    return "폴더 %02d" % (i + 1)


def card_title(i):
    return "card %05d %s" % (i, ("notes", "read", "call back", "draft", "fix")[i % 5])


def day(now=None, entries=DAY_ENTRIES):
    """Today's timeline of `entries` stretches, oldest first, all ended before now: finished and
    set aside by turns, each about two minutes, from cards of the inbox and a few folders."""
    now = now or _now()
    start = now.replace(hour=0, minute=5, second=0)
    if start + datetime.timedelta(minutes=2 * entries) >= now:  # early in the day: yesterday's end
        start = now - datetime.timedelta(minutes=2 * entries + 5)
    history = []
    for i in range(entries):
        at = start + datetime.timedelta(minutes=2 * i)
        history.append({
            "id": _id("history", i),
            "folder": INBOX if i % 3 else folder_name(i % 5),
            "title": "stretch %03d of the day" % i,
            "at": _stamp(at),
            "endedAt": _stamp(at + datetime.timedelta(seconds=100)),
            "state": "끝냄" if i % 4 else "중단",
            "context": "memo of stretch %d" % i if i % 7 == 0 else "",
        })
    return {"history": history, "lastActiveAt": _stamp(now)}


def folders(now=None, count=FOLDERS, cards=CARDS):
    """`count` folders sharing `cards` cards (a few in the inbox), made over the last months;
    some read lately, none untouched for long enough to fill the review."""
    now = now or _now()
    names = [folder_name(i) for i in range(count)]
    by_folder = {n: [] for n in names}
    inbox = []
    for i in range(cards):
        made = now - datetime.timedelta(minutes=7 * (cards - i))
        card = {"id": _id("card", i), "text": card_title(i), "createdAt": _stamp(made), "note": "",
                "lastReadAt": _stamp(now - datetime.timedelta(hours=i % 48))}
        if i % 100 == 0:
            card["note"] = "a memo for card %d\nwith a second line" % i
        if i < 20:
            inbox.append(card)
        else:
            card["filedAt"] = _stamp(made + datetime.timedelta(minutes=1))
            by_folder[names[i % count]].append(card)
    return {"inbox": inbox, "folderOrder": names, "folders": by_folder, "lastActiveAt": _stamp(now)}


def teams(now=None):
    """Three teams of this machine (no backend needed), each with three folders of cards and
    members at work; the first one shown."""
    now = now or _now()
    out = []
    for t, name in enumerate(TEAMS):
        members = [{"id": _id("member", 10 * t + m), "name": who, "folder": "", "now": ""}
                   for m, who in enumerate(MEMBERS[: 2 + t])]
        members[0].update({"folder": "할 일 %d-1" % t, "now": "team card %d-0-0" % t})
        team_folders = []
        for f in range(3):
            cards = []
            for c in range(8):
                card = {"id": _id("teamcard", 100 * t + 10 * f + c), "text": "team card %d-%d-%d" % (t, f, c),
                        "note": "", "createdAt": _stamp(now - datetime.timedelta(hours=c + 1))}
                if c % 3 == 1:
                    card["assignee"] = members[c % len(members)]["name"]
                if c == 7:
                    card["doneBy"] = members[0]["name"]
                    card["doneAt"] = _stamp(now - datetime.timedelta(minutes=30))
                cards.append(card)
            team_folders.append({"name": "할 일 %d-%d" % (t, f + 1), "cards": cards})
        out.append({"id": _id("team", t), "name": name, "desc": "", "inviteCode": "", "members": members,
                    "invited": [], "remote": False, "folders": team_folders})
    return {"teams": out, "activeTeamID": out[0]["id"], "teamEnabled": True, "userName": "나",
            "tours": ["personal"] + ["team:" + t["id"] for t in out]}


def person(now=None):
    """All of it at once: the long day, the folders and the teams."""
    now = now or _now()
    state = {}
    state.update(folders(now))
    state.update(day(now))
    state.update(teams(now))
    return state


def merge(base, extra):
    """`base` with a journey's own state put in: its cards, folders and history entries first
    (where the journey looks for them), its other fields taking the place of the base's."""
    out = dict(base)
    for key, value in extra.items():
        if key in ("inbox", "folderOrder", "trash", "teams", "tours") and isinstance(value, list):
            out[key] = value + [v for v in base.get(key, []) if v not in value]
        elif key == "history":
            out[key] = base.get(key, []) + value
        elif key == "folders":
            out[key] = {**base.get(key, {}), **value}
        else:
            out[key] = value
    return out


KINDS = {"day": day, "folders": folders, "teams": teams, "person": person}


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3) or (len(sys.argv) == 3 and sys.argv[2] not in KINDS):
        sys.exit("usage: fixtures.py OUT/state.json [%s]" % "|".join(KINDS))
    state = KINDS[sys.argv[2] if len(sys.argv) == 3 else "person"]()
    state.setdefault("version", 4)
    state.setdefault("onboarded", True)
    state.setdefault("tours", ["personal"])
    with open(sys.argv[1], "w", encoding="utf-8") as f:
        json.dump(state, f, ensure_ascii=False)
