/*
 * Builds a synthetic AppState from the counts in a shape: folders with cards first, then the
 * inbox, history, teams and cloud items. One generator with a fixed seed supplies the ids, and
 * dates are offsets from a fixed base. The order of the steps is therefore part of the result: one
 * extra draw changes the ids made after it.
 */
#include "model/testing/LargeState.h"

#include <QRandomGenerator>

using namespace Qt::Literals::StringLiterals;

namespace {

QUuid nextId(QRandomGenerator &rng)
{
    QUuid u;
    u.data1 = rng.generate();
    u.data2 = quint16(rng.generate());
    // Twelve random bits stay and the top four become version 4: 0xabcd turns into 0x4bcd.
    u.data3 = quint16((rng.generate() & 0x0fff) | 0x4000);
    const quint32 a = rng.generate(), b = rng.generate();
    // Six random bits stay and the top two become the RFC 4122 variant: 0xff turns into 0xbf.
    u.data4[0] = uchar(((a >> 0) & 0x3f) | 0x80);
    for (int i = 1; i < 4; ++i)
        u.data4[i] = uchar(a >> (8 * i));
    for (int i = 0; i < 4; ++i)
        u.data4[4 + i] = uchar(b >> (8 * i));
    return u;
}

QString note(int i, int lines)
{
    QStringList out;
    // Four lines give one of each kind, two give only the open and the done item, and zero give an
    // empty note.
    for (int l = 0; l < lines; ++l) {
        switch (l % 4) {
        case 0: out << u"- [ ] 할 일 %1-%2 확인하기"_s.arg(i).arg(l); break;
        case 1: out << u"- [x] done item %1 with some English text"_s.arg(l); break;
        case 2: out << u"메모 본문: 회의에서 나온 이야기 정리 #%1"_s.arg(i); break;
        default: out << u"1. 단계 %1"_s.arg(l); break;
        }
    }
    return out.join(u'\n');
}

} // namespace

AppState makeLargeState(const LargeStateShape &shape)
{
    QRandomGenerator rng(20260303);
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC); // 2026-01-01
    // One step is 97 seconds, so at(10) is 970 seconds after the base. Widening before the
    // multiplication keeps a large index from overflowing int.
    auto at = [&](int i) { return base.addSecs(qint64(i) * 97); };

    AppState s;
    s.version = 4;
    s.onboarded = true;
    s.userName = u"김하늘"_s;
    s.userEmail = u"sky@example.com"_s;
    s.lastActiveAt = base.addDays(30);

    int made = 0;
    for (int f = 0; f < shape.folders; ++f) {
        const QString name = u"폴더 %1"_s.arg(f);
        s.folderOrder << name;
        QList<Card> &cards = s.folders[name];
        // The division drops the remainder: 10 cards over 3 folders make 9. qMax avoids dividing
        // by zero when there are no folders.
        const int n = shape.cards / qMax(1, shape.folders);
        cards.reserve(n);
        for (int i = 0; i < n; ++i, ++made) {
            Card c;
            c.id = nextId(rng);
            c.text = u"카드 %1 — 보고서 초안 검토"_s.arg(made);
            c.createdAt = at(made);
            c.filedAt = at(made + 10);
            if (made % 7 == 0)
                c.lastReadAt = at(made + 20);
            c.note = note(made, shape.noteLines);
            cards.append(c);
        }
        s.folderMeta.insert(name, FolderMeta{u"설명 %1"_s.arg(f), f % 5 == 0});
    }
    for (int i = 0; i < 20; ++i, ++made) {
        Card c;
        c.id = nextId(rng);
        c.text = u"inbox card %1"_s.arg(i);
        c.createdAt = at(made);
        c.note = QString();
        s.inbox.append(c);
    }
    for (int i = 0; i < shape.history; ++i) {
        HistoryItem h;
        h.id = nextId(rng);
        // Items go round the folders in turn. Without folders the modulo would divide by zero, so
        // the inbox name is used.
        h.folder = s.folderOrder.isEmpty() ? kInboxName : s.folderOrder.at(i % s.folderOrder.size());
        h.title = u"작업 %1"_s.arg(i);
        // Item 1 runs from 291 to 485 seconds after the base and item 2 starts at 582, so items do
        // not overlap.
        h.at = at(i * 3);
        h.endedAt = at(i * 3 + 2);
        h.state = i % 3 == 0 ? HistoryState::paused : HistoryState::done;
        h.context = note(i, 2);
        h.cardID = nextId(rng);
        s.history.append(h);
    }
    for (int t = 0; t < shape.teams; ++t) {
        Team team;
        team.id = nextId(rng);
        team.name = u"팀 %1"_s.arg(t);
        team.desc = u"팀 설명"_s;
        team.inviteCode = u"https://example.com/j/CODE%1/"_s.arg(t);
        team.remote = true;
        for (int m = 0; m < 6; ++m) {
            TeamMember mem;
            mem.id = nextId(rng);
            mem.userID = nextId(rng);
            mem.name = u"멤버 %1"_s.arg(m);
            mem.now = m % 2 ? u"개인 작업 중"_s : QString();
            mem.photoAt = at(m);
            team.members.append(mem);
        }
        // The remainder is dropped here too: 12 cards per team give 2 in each folder, 10 in all.
        const int perFolder = shape.teamCards / 5;
        for (int f = 0; f < 5; ++f) {
            TeamFolder folder;
            folder.name = u"팀 폴더 %1"_s.arg(f);
            for (int i = 0; i < perFolder; ++i) {
                TeamCard c;
                c.id = nextId(rng);
                c.text = u"팀 카드 %1"_s.arg(i);
                c.note = note(i, 2);
                c.createdAt = at(i);
                if (i % 3 == 0)
                    c.assignee = u"멤버 1"_s;
                if (i % 4 == 0) {
                    c.doneBy = u"멤버 2"_s;
                    c.doneAt = at(i + 5);
                }
                folder.cards.append(c);
            }
            team.folders.append(folder);
        }
        s.teams.append(team);
    }
    s.activeTeamID = s.teams.isEmpty() ? std::nullopt : std::optional<QUuid>(s.teams.first().id);
    for (int i = 0; i < 10; ++i) {
        CloudItem c;
        c.id = nextId(rng);
        c.text = u"생각 %1"_s.arg(i);
        c.where_ = u"나 · 모아둔 일"_s;
        c.at = at(i);
        s.cloudItems.append(c);
    }
    return s;
}
