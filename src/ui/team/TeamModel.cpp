/*
 * Works out what the team screens show, as plain values without widgets: texts, colours, counts,
 * row states and list order. Questions of who is me go through the store or a TeamViewer; several
 * functions have a Store overload that builds a viewer and passes it on, so code handling many
 * cards can build one and reuse it. finishedPlaces and doneTodayPlaces return indexes into a Team
 * instead of copies, which hold only while its folders and cards stay unchanged. relativeDone,
 * rowStatus and nextFreshEnd share a limit of 600 s for what is fresh and must agree on it.
 */
#include "ui/team/TeamModel.h"

#include "model/Clock.h"
#include "model/Dates.h"
#include "model/Korean.h"
#include "store/Store.h"
#include "ui/kit/PlainText.h"
#include "ui/theme/Theme.h"

#include <algorithm>
#include <limits>
#include <map>

using namespace Qt::Literals::StringLiterals;

namespace varno::teamui {

namespace {

// Unlike QString::trimmed this leaves line breaks in place. A string of blanks alone comes back
// empty, because the two ends meet.
QString trimSpacesTabs(const QString &s)
{
    qsizetype a = 0, b = s.size();
    while (a < b && (s[a] == u' ' || s[a] == u'\t'))
        ++a;
    while (b > a && (s[b - 1] == u' ' || s[b - 1] == u'\t'))
        --b;
    return s.mid(a, b - a);
}

} // namespace

QString oneLine(const QString &text, int maxGraphemes)
{
    // Flattened before the cut, so the limit counts the text as shown and not the raw one.
    return Korean::cut(kit::PlainText::flatten(text), maxGraphemes);
}

QString paragraphText(const QString &text)
{
    QString out = text;
    // The pair goes first: replaced one by one, a CR LF would turn into two line breaks.
    out.replace(u"\r\n"_s, u"\n"_s);
    for (const QChar c : {QChar(u'\r'), QChar(0x2028), QChar(0x2029), QChar(0x0B), QChar(0x0C), QChar(0x85)})
        out.replace(c, u'\n');
    return out.trimmed();
}

QString capped(const QString &text, int max)
{
    return Korean::cut(text, max);
}

namespace {
// A person's name inside a sentence: one line, no longer than the app keeps its own names.
QString nameIn(const QString &name)
{
    return oneLine(name, kPersonNameMax);
}
} // namespace

QString relativeDone(const std::optional<QDateTime> &date, const QDateTime &now)
{
    // No date gives an empty text, which doneRowMeta leaves out of its line.
    if (!date)
        return {};
    // Elapsed time is tested before the calendar: a card done at 23:55 still reads as just now at
    // 00:02, and as yesterday from 00:05. A time ahead of the clock gives a negative difference
    // and also lands here.
    if (date->secsTo(now) < 600)
        return u"방금"_s;
    const qint64 days = Dates::calendarDays(*date, now);
    if (days <= 0)
        return u"오늘"_s;
    if (days == 1)
        return u"어제"_s;
    return QString::number(days) + u"일 전"_s;
}

// Reads a hex number with an optional # and sign and keeps its low 24 bits; anything unreadable
// gives the accent colour. FF336699 gives 33, 66, 99 with the top byte dropped. #abc is the number
// 0x000abc, so red 0, green 10, blue 188, not the CSS short form.
QColor teamColor(const QString &hex)
{
    // Spaces and tabs go, line breaks stay (and then fail).
    qsizetype a = 0, b = hex.size();
    auto space = [](QChar c) { return c != u'\n' && c != u'\r' && (c == u'\t' || c.category() == QChar::Separator_Space); };
    while (a < b && space(hex[a]))
        ++a;
    while (b > a && space(hex[b - 1]))
        --b;
    QString t = hex.mid(a, b - a);
    if (t.startsWith(u'#'))
        t.remove(0, 1);
    if (t.isEmpty())
        return T::accent();
    QString digits = t;
    bool negative = false;
    if (digits.startsWith(u'+'))
        digits.remove(0, 1);
    else if (digits.startsWith(u'-')) {
        digits.remove(0, 1);
        negative = true;
    }
    if (digits.isEmpty())
        return T::accent();
    quint64 v = 0;
    for (QChar c : digits) {
        int d = -1;
        if (c >= u'0' && c <= u'9')
            d = c.unicode() - u'0';
        else if (c >= u'a' && c <= u'f')
            d = c.unicode() - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            d = c.unicode() - u'A' + 10;
        if (d < 0)
            return T::accent();
        v = v * 16 + quint64(d);
        // Checked after each digit, so v fits 32 bits before the next multiply and a long string
        // can't wrap the 64-bit value.
        if (v > 0xFFFFFFFFull)
            return T::accent();
    }
    // A minus sign is accepted only in front of zero, which gives black.
    if (negative && v != 0)
        return T::accent();
    return QColor(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF));
}

QString subjectParticle(const QString &name)
{
    return Korean::subjectParticle(name);
}

QString initialOf(const QString &name)
{
    return Korean::cut(name, 1);
}

QString myName(const Store &store)
{
    return trimSpacesTabs(store.s().userName);
}

// Width kept for the open panel: 40% of the room, held between 300 and 380. With 600 available it
// takes 300 (240 would be too little), with 800 it takes 320, with 1200 it takes 380.
qreal panelRoom(bool open, qreal avail)
{
    if (!open)
        return 0;
    return std::min(std::max(avail * 0.4, 300.0), 380.0);
}

// Finds when the first fresh label runs out. With times 10:00 and 10:04 and now at 10:07, the
// earliest still inside the window is 10:00, so the result is 10:10. Nothing inside the window
// gives no time.
std::optional<QDateTime> nextFreshEnd(const Team &team, const QDateTime &now)
{
    // Each time is compared with the cut-off in its own frame (UTC from the store and the sync,
    // local from elsewhere): comparing across frames, or shifting a local time, costs a time-zone
    // lookup per card, and this walks every card of the team on every refresh.
    const QDateTime cutUtc = now.toUTC().addSecs(-600), cutLocal = now.toLocalTime().addSecs(-600);
    std::optional<QDateTime> best; // the earliest time still inside its 600 s
    auto consider = [&](const QDateTime &t) {
        const QDateTime &cut = t.timeSpec() == Qt::LocalTime ? cutLocal : cutUtc;
        // Strictly after the cut-off, to match the < 600 tests elsewhere: at exactly 600 s the
        // label has already gone, and letting the time in would return an end equal to now.
        if (t > cut && (!best || t < *best))
            best = t;
    };
    for (const TeamFolder &f : team.folders)
        for (const TeamCard &c : f.cards) {
            // A finished card ages from its finish, an open one from its creation. An open card
            // with a sender is skipped, as rowStatus never calls it fresh.
            if (c.doneAt)
                consider(*c.doneAt);
            else if (!c.askFrom)
                consider(c.createdAt);
        }
    if (!best)
        return std::nullopt;
    return best->addSecs(600);
}

std::optional<QDateTime> FreshEnd::at(const Team &team, const QDateTime &now, bool cardsChanged)
{
    // The cached end stays right while the cards are the same and time moves forward up to it. A
    // clock set back can bring old times into the window again, so that recomputes too. Having
    // found no end is also a cached answer, which is why m_known is kept apart from m_end.
    if (cardsChanged || !m_known || now < m_from || (m_end && *m_end <= now)) {
        m_end = nextFreshEnd(team, now);
        m_from = now;
        m_known = true;
    }
    return m_end;
}

// ---- status screen

TeamBox teamBox(const std::optional<Team> &team)
{
    if (!team)
        return TeamBox::none;
    // This wins over having cards: a team without other members reads as alone even if its folders
    // are filled.
    if (team->members.isEmpty())
        return TeamBox::alone;
    // Finished cards count too, so the board stays after the last open card is done.
    for (const TeamFolder &f : team->folders)
        if (!f.cards.isEmpty())
            return TeamBox::board;
    return TeamBox::firstCard;
}

QString inviteShown(const QString &link)
{
    QString t = link;
    t.remove(u"https://"_s);
    const qsizetype q = t.indexOf(u'?');
    if (q >= 0)
        t.truncate(q);
    // Done after the query is cut, so that abc/?k=1 ends up as abc. One slash goes, not a run of
    // them.
    if (t.endsWith(u'/'))
        t.chop(1);
    return t;
}

BoardCounts boardCounts(const Store &store, const Team &team)
{
    // Asks the store for today's finished cards just to count them; a caller that already has the
    // number uses the next overload and skips that.
    return boardCounts(store, team, int(store.teamDoneToday(team).size()));
}

BoardCounts boardCounts(const Store &store, const Team &team, int doneToday)
{
    return boardCounts(teamViewer(store), team, doneToday);
}

// Splits the open cards into doing, planned and the rest, so the three add up to open: with 5
// open, 2 doing and 1 planned, nobody is 2. Doing is tested first, so a card that is both under
// way and planned counts once.
BoardCounts boardCounts(const TeamViewer &me, const Team &team, int doneToday)
{
    BoardCounts c;
    for (const TeamFolder &f : team.folders)
        for (const TeamCard &card : f.cards) {
            if (card.doneAt)
                continue;
            ++c.open;
            const bool doing = me.doing(card.id) || me.doer(card).has_value();
            if (doing)
                ++c.doing;
            else if (me.planned(card))
                ++c.planned;
            // Counted apart from that split: a card assigned to a team-mate who hasn't started
            // falls under nobody, but not under unassigned.
            if (!card.assignee && !doing)
                ++c.unassigned;
        }
    c.nobody = c.open - c.doing - c.planned;
    c.doneToday = doneToday;
    return c;
}

// Shares the width less 6 among three segments in proportion to their counts. A zero count weighs
// 0.001, so the total is never zero: width 306 with 1, 2 and 0 gives about 100, 200 and 0.1. A
// width under 6 gives zeros, not negative widths.
std::array<qreal, 3> segmentWidths(qreal width, int doing, int planned, int nobody)
{
    const qreal d = std::max<qreal>(doing, 0.001), p = std::max<qreal>(planned, 0.001),
                n = std::max<qreal>(nobody, 0.001);
    const qreal total = std::max(d + p + n, 0.003);
    const qreal room = width - 6;
    auto w = [&](qreal v) { return std::max<qreal>(0, room * v / total); };
    return {w(d), w(p), w(n)};
}

QString doneTodayLine(int n)
{
    return u"오늘 ✓ "_s + QString::number(n) + u"개 끝남"_s;
}

// True when there are open cards and none is under way or planned; a board with nothing open gives
// false.
bool openCardsForm(const BoardCounts &c)
{
    return c.doing + c.planned == 0 && c.nobody >= 1;
}

StatusRow meRow(const Store &store)
{
    const AppState &s = store.s();
    const std::optional<Team> team = store.activeTeam();
    std::optional<NowItem> teamNow;
    // My now item counts here only if it belongs to the active team. One from elsewhere takes the
    // else branch below and shows the fixed personal-work text, without its title.
    if (s.now && s.now->isTeam() && s.now->teamID == (team ? std::optional<QUuid>(team->id) : std::nullopt))
        teamNow = s.now;
    StatusRow r;
    r.key = u"me"_s;
    r.initial = initialOf(myName(store));
    r.name = s.userName;
    r.me = true;
    r.live = teamNow.has_value();
    if (teamNow) {
        r.text = teamNow->title;
        r.group = teamNow->folder;
        r.card = teamNow->teamCardID;
    } else {
        r.text = s.now ? u"개인 작업 중"_s : u"아직 고른 일 없음"_s;
    }
    r.pick = true;
    r.tip = r.card ? u"카드 열기"_s : u"팀 작업에서 고르기"_s;
    return r;
}

// Takes the text by priority: the first open card, in folder order, whose doer has this member's
// name, then the member's own now text, then the status, then the fixed no-task text.
StatusRow memberRow(const Store &store, const std::optional<Team> &team, const TeamMember &member)
{
    Q_UNUSED(store);
    StatusRow r;
    // Keyed by identity: two members may share a name, or carry mine.
    r.key = u"m:"_s + member.id.toString(QUuid::WithoutBraces);
    r.initial = initialOf(member.name);
    r.name = member.name;
    r.userID = member.userID;
    std::optional<std::pair<QString, TeamCard>> current;
    if (team)
        for (const TeamFolder &f : team->folders) {
            for (const TeamCard &c : f.cards)
                if (!c.doneAt && c.doer && *c.doer == member.name) {
                    current = std::pair{f.name, c};
                    break;
                }
            // The inner break leaves only the card loop; this one stops the folders, so the first
            // match stands.
            if (current)
                break;
        }
    // A status alone doesn't make the row live; that takes a card or a now text.
    r.live = current.has_value() || !member.now.isEmpty();
    if (current) {
        r.text = current->second.text;
        r.group = current->first;
        r.card = current->second.id;
    } else {
        if (!member.now.isEmpty())
            r.text = member.now;
        else if (member.status)
            r.text = *member.status;
        else
            r.text = u"아직 고른 일 없음"_s;
        if (!member.folder.isEmpty())
            r.group = member.folder;
    }
    r.tip = r.card ? u"카드 열기"_s : QString();
    return r;
}

QList<FeedRow> feedRows(const Store &store, const std::optional<Team> &team, int limit, int *total)
{
    if (!team) {
        if (total)
            *total = 0;
        return {};
    }
    return feedRows(store, store.teamDoneToday(*team), limit, total);
}

// The total is the whole count even when the limit stops the rows early, so a caller can tell that
// more exist. A negative limit means no limit.
QList<FeedRow> feedRows(const Store &store, const QList<Store::TeamCardRef> &done, int limit, int *total)
{
    QList<FeedRow> out;
    if (total)
        *total = int(done.size());
    const TeamViewer me = teamViewer(store);
    for (const Store::TeamCardRef &ref : done) {
        // Only the rows shown get their texts: the day's list can be long.
        if (limit >= 0 && out.size() >= limit)
            break;
        out.append(feedRow(me, ref.card));
    }
    return out;
}

FeedRow feedRow(const Store &store, const TeamCard &card)
{
    return feedRow(teamViewer(store), card);
}

FeedRow feedRow(const TeamViewer &me, const TeamCard &card)
{
    QStringList parts;
    if (card.doneBy) {
        // "나" is me: a team-mate whose name is that word reads as a person, not as me.
        QString who = me.isMe(card.doneBy, card.doneByID) ? u"나"_s : nameIn(*card.doneBy);
        if (who == u"나"_s && !me.isMe(card.doneBy, card.doneByID))
            who += u" 님"_s;
        // A name can be empty once flattened; the line is then the time alone, without a stray
        // separator.
        if (!who.isEmpty())
            parts << who;
    }
    if (card.doneAt)
        parts << Dates::string(*card.doneAt, u"HH:mm"_s, false);
    return {card.id, card.text, parts.join(u" · "_s)};
}

// Up to 4 rows are shown whole; from 5 on the folded list shows 4. feedToggle tests the same 5, so
// a toggle appears exactly when folding would hide something.
int feedShown(int count, bool all)
{
    return (all || count < 5) ? count : 4;
}

QString feedToggle(int count, bool all)
{
    if (count < 5)
        return {};
    return all ? u"접기"_s : u"모두 보기 →"_s;
}

// ---- picker

QList<PickGroup> pickGroups(const Team &team, const std::optional<QUuid> &current)
{
    QList<PickGroup> out;
    for (const TeamFolder &f : team.folders) {
        PickGroup g{f.name, {}};
        // The current card is left out, and a folder with no other live card gets no group at all.
        for (const TeamCard &c : Store::liveCards(f))
            if (!current || c.id != *current)
                g.cards.append(c);
        if (!g.cards.isEmpty())
            out.append(g);
    }
    return out;
}

std::optional<QString> pickNote(const Store &store, const TeamCard &card)
{
    const auto line = pickNoteLine(store, card);
    return line ? std::optional<QString>(line->text()) : std::nullopt;
}

std::optional<kit::PlainText::NamedLine> pickNoteLine(const Store &store, const TeamCard &card)
{
    using Line = kit::PlainText::NamedLine;
    // Being under way outranks being assigned, and my own now item outranks the doer named on the
    // card. A person's name gets its own part of the line, apart from the fixed words around it.
    if (store.iAmDoing(card.id))
        return Line{u"지금"_s, {}, {}};
    if (card.doer)
        return Line{{}, nameIn(*card.doer), u" 하는 중"_s};
    if (card.assignee)
        return store.isMe(card.assignee, card.assigneeID) ? Line{u"내 담당"_s, {}, {}} : Line{{}, nameIn(*card.assignee), {}};
    return std::nullopt;
}

QString pickTitle(const Team &team, const std::optional<QUuid> &current)
{
    return kit::PlainText::wholeText(pickTitleLine(team, current));
}

kit::PlainText::Sentence pickTitleLine(const Team &team, const std::optional<QUuid> &current)
{
    if (current)
        return {{u"다른 일로 바꾸기"_s}};
    // The flag is set on the team's own name and not on the app's words; requestBadgeLine marks
    // its parts the same way.
    return {{team.name, true}, {u" 작업에서 고르기"_s}};
}

// ---- tables over a team

int openCount(const TeamFolder &folder)
{
    int n = 0;
    for (const TeamCard &c : folder.cards)
        n += c.doneAt ? 0 : 1;
    return n;
}

namespace {
// Places sorted newest first by their time as ms since the epoch (stable): the sort moves two
// numbers per card, not cards, and reads each time once.
struct Timed {
    qint64 ms;
    CardPlace place;
};
std::vector<CardPlace> newestFirst(std::vector<Timed> timed)
{
    // Equal times keep the order they were collected in: by folder, then by card.
    std::stable_sort(timed.begin(), timed.end(), [](const Timed &a, const Timed &b) { return a.ms > b.ms; });
    std::vector<CardPlace> out;
    out.reserve(timed.size());
    for (const Timed &t : timed)
        out.push_back(t.place);
    return out;
}
} // namespace

std::vector<CardPlace> finishedPlaces(const Team &team, const std::optional<QString> &seg)
{
    std::vector<Timed> timed;
    for (int f = 0; f < team.folders.size(); ++f) {
        const TeamFolder &folder = team.folders.at(f);
        if (seg && folder.name != *seg)
            continue;
        // A card with an invalid finish time is still listed, after the rest: it takes the
        // smallest possible number in a newest-first sort.
        for (int c = 0; c < folder.cards.size(); ++c)
            if (const std::optional<QDateTime> &at = folder.cards.at(c).doneAt)
                timed.push_back({at->isValid() ? at->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(), {f, c}});
    }
    return newestFirst(std::move(timed));
}

std::vector<CardPlace> doneTodayPlaces(const Team &team, const QDateTime &now)
{
    // The local day, as the store counts it.
    const QDate day = now.toLocalTime().date();
    // The day ends where the next one starts, not 24 hours later, so a day with a clock change
    // keeps its real length. The end is excluded: a card finished at exactly midnight belongs to
    // the new day.
    const qint64 start = day.startOfDay().toMSecsSinceEpoch(), end = day.addDays(1).startOfDay().toMSecsSinceEpoch();
    std::vector<Timed> timed;
    for (int f = 0; f < team.folders.size(); ++f) {
        const QList<TeamCard> &cards = team.folders.at(f).cards;
        for (int c = 0; c < cards.size(); ++c)
            if (const std::optional<QDateTime> &at = cards.at(c).doneAt) {
                const qint64 ms = at->toMSecsSinceEpoch();
                if (ms >= start && ms < end)
                    timed.push_back({ms, {f, c}});
            }
    }
    return newestFirst(std::move(timed));
}

// ---- home list

std::optional<QString> homeSeg(const std::optional<QString> &teamSeg, const std::optional<Team> &team)
{
    if (!teamSeg || !team)
        return std::nullopt;
    for (const TeamFolder &f : team->folders)
        if (f.name == *teamSeg)
            return teamSeg;
    // The remembered folder no longer exists, for instance after it was renamed elsewhere; no
    // choice means all folders, so the home doesn't stay stuck on a missing one.
    return std::nullopt;
}

std::vector<int> homeFolders(const Team &team, const std::optional<QString> &seg)
{
    std::vector<int> out;
    for (int i = 0; i < team.folders.size(); ++i) {
        const TeamFolder &f = team.folders.at(i);
        // A chosen folder is kept even with no open cards; without a choice, folders with nothing
        // open drop out.
        if (seg ? f.name == *seg : openCount(f) > 0)
            out.push_back(i);
    }
    return out;
}

QList<TeamFolder> homeGroups(const Team &team, const std::optional<QString> &seg)
{
    QList<TeamFolder> out;
    for (int i : homeFolders(team, seg))
        out.append(team.folders.at(i));
    return out;
}

// The total counts every card passed in, but the names cover only those with a known finisher.
// Three cards, two by A and one without a finisher, read as 오늘 3개 · A 2.
QString doneSummary(const Store &store, const QList<TeamCard> &cards)
{
    std::map<QString, int> counts;
    for (const TeamCard &c : cards) {
        if (!c.doneBy)
            continue;
        // My cards are gathered under my current name, whatever name the card carries.
        const QString label = store.isMe(c.doneBy, c.doneByID) ? store.s().userName : *c.doneBy;
        if (label.isEmpty())
            continue;
        ++counts[label];
    }
    QList<QPair<QString, int>> pairs;
    for (const auto &[k, v] : counts)
        pairs.append({k, v});
    // Highest count first and ties by name, so equal counts don't swap places between refreshes.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto &a, const auto &b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    QString t = u"오늘 "_s + QString::number(cards.size()) + u"개"_s;
    for (const auto &p : pairs)
        t += u" · "_s + p.first + u" "_s + QString::number(p.second);
    return t;
}

QList<QPair<QString, TeamCard>> finishedList(const Team &team, const std::optional<QString> &seg)
{
    QList<QPair<QString, TeamCard>> out;
    for (const CardPlace p : finishedPlaces(team, seg))
        out.append({team.folders.at(p.folder).name, cardAt(team, p)});
    return out;
}

// Uses the same folder filter as finishedPlaces, so the number matches that list's length without
// building or sorting it.
int finishedCount(const Team &team, const std::optional<QString> &seg)
{
    int n = 0;
    for (const TeamFolder &f : team.folders)
        if (!seg || f.name == *seg)
            for (const TeamCard &c : f.cards)
                n += c.doneAt ? 1 : 0;
    return n;
}

QString folderHintTitle(const QString &folder)
{
    // The particle depends on how the folder name ends, so it is worked out for each name and not
    // written into the text.
    return u"이렇게 적으면 "_s + folder + Korean::directionParticle(folder) + u" 들어와요"_s;
}

QString folderHintSub(const QString &folder)
{
    return u"할 일 뒤에 #"_s + folder + Korean::objectParticle(folder) + u" 이어서 적어요"_s;
}

QList<ClusterPerson> clusterPeople(const Store &store, const Team &team)
{
    QList<ClusterPerson> out;
    out.append({initialOf(store.s().userName.trimmed()), true, std::nullopt});
    for (const TeamMember &m : team.members)
        out.append({initialOf(m.name), false, m.userID});
    return out;
}

QString clusterHelp(const Store &store, const Team &team)
{
    // Names cut to the app's own length, and the list broken into lines a tooltip can show
    // inside the screen (a plain-text tooltip never wraps by itself).
    QStringList names{oneLine(store.s().userName.trimmed(), kPersonNameMax)};
    for (const TeamMember &m : team.members)
        names << oneLine(m.name, kPersonNameMax);
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString piece = i == 0 ? names[i] : u" · "_s + names[i];
        // The separator counts towards the line's length, but a name that starts a new line drops
        // it. The i > 0 test keeps a long first name from leaving an empty line above it.
        if (i > 0 && line.size() + piece.size() > kHelpLineMax) {
            lines << line;
            line = names[i];
        } else {
            line += piece;
        }
    }
    lines << line;
    return lines.join(u'\n');
}

RowStatus rowStatus(const Store &store, const TeamCard &card, const QDateTime &now)
{
    return rowStatus(teamViewer(store), card, now);
}

RowStatus rowStatus(const TeamViewer &me, const TeamCard &card, const QDateTime &now)
{
    RowStatus r;
    // A doer from the team's presence is always someone else: I am the doer only of my now item.
    r.mine = me.doing(card.id);
    std::optional<QString> doer = r.mine ? std::optional<QString>(me.myName) : me.doer(card);
    r.planned = me.planned(card);
    if (doer) {
        r.avatarName = doer;
        // A doer from the card is a bare name, so the account is looked up by it; mine is already
        // known.
        r.avatarID = r.mine ? me.myID : me.memberID(*doer);
    } else if (r.planned) {
        r.avatarName = me.myName;
        r.avatarID = me.myID;
    }
    if (doer) {
        r.kind = RowStatus::Kind::doing;
        r.tail = u" 하는 중"_s;
        r.text = (r.mine ? u"내가"_s : nameIn(*doer)) + r.tail;
    } else if (r.planned) {
        r.kind = RowStatus::Kind::planned;
        r.text = u"내가 할 예정"_s;
    } else if (card.askFrom && card.askTo) {
        // A request needs both ends. It leaves text unset and gives the sender and the receiver
        // separately.
        r.kind = RowStatus::Kind::ask;
        r.askFrom = me.isMe(card.askFrom, card.askFromID) ? u"나"_s : nameIn(*card.askFrom);
        r.askToMe = me.isMe(card.askTo, card.askToID);
        r.askTo = r.askToMe ? u"나에게 요청"_s : nameIn(*card.askTo) + u"에게 요청"_s;
    } else if (!card.askFrom && card.createdAt.isValid() && card.createdAt.secsTo(now) < 600) {
        // At 599 s a new card still shows this, at 600 s it doesn't. One with a sender never does,
        // even if its receiver is missing.
        r.kind = RowStatus::Kind::fresh;
        r.text = u"방금"_s;
    }
    return r;
}

QString finisherText(const Store &store, const QString &doneBy, const std::optional<QUuid> &doneByID)
{
    return finisherText(teamViewer(store), doneBy, doneByID);
}

QString finisherText(const TeamViewer &me, const QString &doneBy, const std::optional<QUuid> &doneByID)
{
    if (me.isMe(doneBy, doneByID))
        return u"내가 완료함"_s;
    const QString who = nameIn(doneBy);
    // The particle is chosen from the shortened name, since that is the word it is read after.
    return who + subjectParticle(who) + u" 완료함"_s;
}

QString doneRowMeta(const Store &store, const QString &folder, const TeamCard &card, bool showFolder,
                    const QDateTime &now)
{
    return doneRowMeta(teamViewer(store), folder, card, showFolder, now);
}

QString doneRowMeta(const TeamViewer &me, const QString &folder, const TeamCard &card, bool showFolder,
                    const QDateTime &now)
{
    QStringList parts;
    if (showFolder && !folder.isEmpty())
        parts << folder;
    if (card.doneBy)
        parts << finisherText(me, *card.doneBy, card.doneByID);
    const QString when = relativeDone(card.doneAt, now);
    if (!when.isEmpty())
        parts << when;
    return parts.join(u" · "_s);
}

// ---- card panel

AssignLine assignLine(const Store &store, const TeamCard &card, const std::optional<QString> &doer,
                      const QDateTime &now)
{
    // Three cases in order: finished, being done, waiting. The first block finds the person and
    // the second the words, and both must branch alike, or a name would be paired with the wrong
    // text.
    AssignLine a;
    const bool done = card.isDone();
    // By account: a doer is me only while the card is my now item.
    const bool meDoing = doer && store.iAmDoing(card.id);
    if (done) {
        // The finisher wins over the assignee. Name, id and the test for me switch together, so
        // all three describe one person.
        a.person = card.doneBy ? card.doneBy : card.assignee;
        a.personID = card.doneBy ? card.doneByID : card.assigneeID;
        a.personIsMe = card.doneBy ? store.isMe(card.doneBy, card.doneByID) : store.isMe(card.assignee, card.assigneeID);
    } else if (doer) {
        a.person = doer;
        a.personID = meDoing ? store.myUserID() : memberID(store, *doer);
        a.personIsMe = meDoing;
    } else {
        a.person = card.assignee;
        a.personID = card.assigneeID;
        a.personIsMe = store.isMe(card.assignee, card.assigneeID);
    }
    a.personIsMe = a.person && a.personIsMe;
    a.fullAvatar = doer.has_value() || done;
    a.pulse = doer.has_value() && !done;
    a.softPulse = !meDoing;
    a.accentText = doer.has_value() && !done;
    const QString suffix = card.doneAt ? u" · "_s + relativeDone(card.doneAt, now) : QString();
    if (done) {
        // With neither a finisher nor an assignee the fixed text stands alone, without the time.
        if (!a.person)
            a.text = u"완료됨"_s;
        else if (a.personIsMe)
            a.text = u"내가 완료함"_s + suffix;
        else
            a.tail = subjectParticle(nameIn(*a.person)) + u" 완료함"_s + suffix;
    } else if (doer) {
        if (meDoing)
            a.text = u"내가 하는 중"_s;
        else
            a.tail = subjectParticle(nameIn(*doer)) + u" 하는 중"_s;
    } else if (!card.assignee) {
        a.text = u"담당자 정하기"_s;
    } else if (a.personIsMe) {
        a.text = u"내가 할 예정"_s;
    } else {
        a.tail = subjectParticle(nameIn(*card.assignee)) + u" 할 예정"_s;
    }
    // A tail is set only in branches that have a person, so the dereference holds; a new branch
    // that sets one must keep to this.
    if (!a.tail.isEmpty())
        a.text = nameIn(*a.person) + a.tail;
    return a;
}

QList<Person> people(const Store &store, const QUuid &teamID)
{
    QList<Person> out{{store.s().userName.trimmed(), store.myUserID(), true}};
    if (const std::optional<Team> t = store.team(teamID))
        for (const TeamMember &m : t->members)
            out.append({m.name, m.userID, false});
    return out;
}

// Accounts are compared first, so two people of one name are told apart. If either id is missing,
// being me decides, and names are compared only when neither side is me: a member who shares my
// name isn't ticked in my place.
bool pickChecked(const AssignLine &line, const Person &entry)
{
    if (!line.person)
        return false;
    // By account where the card knows it; by being me; by name only for cards without accounts.
    if (line.personID && entry.userID)
        return *line.personID == *entry.userID;
    if (line.personIsMe || entry.me)
        return line.personIsMe && entry.me;
    return entry.name == *line.person;
}

std::optional<QUuid> memberID(const Store &store, const QString &name)
{
    return teamViewer(store).memberID(name);
}

std::optional<QString> panelDoer(const Store &store, const TeamCard &card)
{
    if (store.iAmDoing(card.id))
        return store.s().userName.trimmed();
    return card.doer;
}

// The order is the rule: editing covers any state, a finished card ignores a pending request, and
// a request to me comes before who is doing the card.
Footer footer(const Store &store, const TeamCard &card, bool editing)
{
    if (editing)
        return Footer::editing;
    if (card.isDone())
        return Footer::finished;
    if (store.askPendingToMe(card))
        return Footer::requested;
    if (store.iAmDoing(card.id))
        return Footer::working;
    if (card.doer)
        return Footer::taken;
    return Footer::open;
}

QString requestBadge(const Store &store, const TeamCard &card)
{
    return kit::PlainText::wholeText(requestBadgeLine(store, card));
}

kit::PlainText::Sentence requestBadgeLine(const Store &store, const TeamCard &card)
{
    // There is no badge without both ends, nor once the card is finished.
    if (!card.askFrom || !card.askTo || card.isDone())
        return {};
    const bool fromMe = store.isMe(card.askFrom, card.askFromID);
    const QString from = fromMe ? u"나"_s : nameIn(*card.askFrom);
    const QString to = nameIn(store.isMe(card.askTo, card.askToID) ? store.s().userName.trimmed() : *card.askTo);
    return {{from, !fromMe}, {u" → "_s}, {to, true}};
}

} // namespace teamui
