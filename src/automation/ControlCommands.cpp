/*
 * Answers JSON requests about the store's cards: listing, starting, finishing, setting aside, memo
 * edits and capture. The handler installed by ControlServer::start passes a request to
 * ControlCommands::reply, which picks a Commands method by the "cmd" text. Card ids go through
 * Commands::find, which tells personal cards from team cards, and changes are then made through
 * the store's own methods. Those replies are JSON objects with an "ok" flag, made compact at the
 * end. The list reply is written into a byte buffer by hand instead, using the small put and
 * append helpers, because it may hold thousands of cards.
 */
#include "automation/ControlCommands.h"

#include "automation/ControlServer.h"
#include "automation/JsonText.h"
#include "model/Text.h"
#include "model/Uuid.h"
#include "store/Store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <variant>

namespace {

const QString kInbox = QStringLiteral("모아둔 일");

// Where a card id leads.
struct Mine
{
    QUuid id;
    QString folder;
};
struct TeamTarget
{
    QUuid team;
    QUuid card;
};
using Target = std::variant<std::monostate, Mine, TeamTarget>;

QJsonObject failure(const QString &text)
{
    return QJsonObject {{QStringLiteral("ok"), false}, {QStringLiteral("error"), text}};
}

QJsonObject success(QJsonObject payload)
{
    payload.insert(QStringLiteral("ok"), true);
    return payload;
}

// A key that is missing or holds another JSON type counts as absent.
std::optional<QString> textArg(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

bool boolArg(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    // The string "true" and the number 1 are not JSON booleans, so both count as false here.
    return v.isBool() && v.toBool();
}

// ISO 8601 in the machine's time zone, whole seconds, "Z" for a zero offset,
// written at `buf` (room for kIsoTimeRoom bytes); returns its length, 0 when
// the time has no such form.
// Through the C library: a list of thousands of cards formats thousands of times.
constexpr int kIsoTimeRoom = 32;

int isoTimeAt(char *buf, time_t secs)
{
    struct tm local {};
    // localtime_r returns null when the year does not fit its result; the caller then gets length
    // 0.
    if (!::localtime_r(&secs, &local))
        return 0;
    int n = 0;
    auto two = [&](int v) {
        // Writes exactly two digits, zero-padded: 7 becomes "07". The buffer needs no terminator
        // because the length is returned.
        buf[n++] = char('0' + (v / 10) % 10);
        buf[n++] = char('0' + v % 10);
    };
    // The year goes out as two pairs, 2031 as "20" and "31", so values outside four digits have to
    // be refused before anything is written.
    const int year = local.tm_year + 1900;
    if (year < 0 || year > 9999)
        return 0;
    two(year / 100);
    two(year % 100);
    buf[n++] = '-';
    two(local.tm_mon + 1);
    buf[n++] = '-';
    two(local.tm_mday);
    buf[n++] = 'T';
    two(local.tm_hour);
    buf[n++] = ':';
    two(local.tm_min);
    buf[n++] = ':';
    two(local.tm_sec);
    const long offset = local.tm_gmtoff;
    if (offset == 0) {
        buf[n++] = 'Z';
    } else {
        // The sign is written separately, so the division works on the absolute offset: -12600
        // seconds is 210 minutes and gives "-03:30". The longest result is 25 bytes, 19 for date
        // and time and 6 for the offset, within kIsoTimeRoom.
        const long minutes = std::labs(offset) / 60;
        buf[n++] = offset < 0 ? '-' : '+';
        two(int(minutes / 60));
        buf[n++] = ':';
        two(int(minutes % 60));
    }
    return n;
}

QByteArray isoTimeLatin1(const QDateTime &t)
{
    if (!t.isValid())
        return QByteArray();
    char buf[kIsoTimeRoom];
    return QByteArray(buf, isoTimeAt(buf, static_cast<time_t>(t.toSecsSinceEpoch())));
}

QString isoTime(const QDateTime &t)
{
    return QString::fromLatin1(isoTimeLatin1(t));
}

// Upper-case canonical text, quoted, straight from the fields: 38 bytes at w.
constexpr int kUuidRoom = 38;

// Writes at w and returns the position just after the closing quote. 32 hex digits, 4 hyphens and
// 2 quotes make the 38 bytes of kUuidRoom; no terminator is added.
char *putUuid(char *w, const QUuid &id)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    auto put = [&w](std::uint64_t v, int bytes) {
        // The highest byte comes first: with 4 bytes the shifts are 24, 16, 8 and 0, so 0x0A1B2C3D
        // is written as 0A1B2C3D whatever the machine's byte order.
        for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
            const unsigned b = (v >> shift) & 0xFF;
            *w++ = hex[b >> 4];
            *w++ = hex[b & 0xF];
        }
    };
    *w++ = '"';
    put(id.data1, 4);
    *w++ = '-';
    put(id.data2, 2);
    *w++ = '-';
    put(id.data3, 2);
    *w++ = '-';
    // The fourth group is the first two bytes of data4, joined into one 16-bit value; the
    // remaining six bytes form the last group.
    put((std::uint64_t(id.data4[0]) << 8) | id.data4[1], 2);
    *w++ = '-';
    for (int i = 2; i < 8; ++i)
        put(id.data4[i], 1);
    *w++ = '"';
    return w;
}

template <qsizetype N>
char *putRaw(char *w, const char (&text)[N])
{
    // N counts the literal's terminating zero, which must not get into the output.
    std::memcpy(w, text, N - 1);
    return w + N - 1;
}

template <qsizetype N>
void appendKey(QByteArray &out, const char (&key)[N])
{
    // Meant for plain literals, since the key is not escaped. For "now" N is 4: a quote, three
    // letters, a quote and a colon make the N + 2 = 6 bytes appended.
    char buf[N + 3];
    buf[0] = '"';
    std::memcpy(buf + 1, key, N - 1);
    buf[N] = '"';
    buf[N + 1] = ':';
    out.append(buf, N + 2);
}

QString idText(const QUuid &id)
{
    return Uuid::text(id);
}

// Line breaks only (not spaces) off both ends.
QString trimNewlines(const QString &s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    // A character counts as a line break when it is in the wider class but is not a space, so
    // indentation stays: "\n  a\n" becomes "  a". The begin < end test ends the scan on text made
    // of line breaks alone.
    while (begin < end && Text::isSpaceOrNewline(s.at(begin).unicode()) && !Text::isSpace(s.at(begin).unicode()))
        ++begin;
    while (end > begin && Text::isSpaceOrNewline(s.at(end - 1).unicode()) && !Text::isSpace(s.at(end - 1).unicode()))
        --end;
    return s.mid(begin, end - begin);
}

QString newMemo(const QString &old, const QString &text, bool append)
{
    // Appending leaves one blank line between the parts: "a\n" plus "b" gives "a\n\nb". A memo
    // holding nothing but blanks is replaced, so the result does not open with empty lines.
    if (append && !Text::trimSpacesAndNewlines(old).isEmpty())
        return trimNewlines(old) + QStringLiteral("\n\n") + text;
    return text;
}

} // namespace

// Hooked up here so the server itself needs no store.
bool ControlServer::start(Store &store)
{
    // The handler keeps a plain pointer, so the store must outlive every request the server
    // answers. It is installed before the server starts, so that the first request already finds
    // it.
    Store *s = &store;
    m_handler = [s](const QJsonObject &request) { return ControlCommands(*s).reply(request); };
    return start();
}

namespace {

class Commands
{
public:
    explicit Commands(Store &store) : m_store(store) {}

    // Personal cards are looked up before the teams, and the first team holding the id wins. A
    // missing, malformed or unknown id gives the empty alternative, which callers report as not
    // found.
    Target find(const std::optional<QString> &id) const
    {
        if (!id)
            return {};
        const std::optional<QUuid> uuid = Uuid::parse(Text::trimSpaces(*id));
        if (!uuid)
            return {};
        if (m_store.card(*uuid)) {
            if (const std::optional<QString> folder = m_store.folderOf(*uuid))
                return Mine {*uuid, *folder};
        }
        for (const Team &team : m_store.s().teams) {
            if (m_store.teamCard(team.id, *uuid))
                return TeamTarget {team.id, *uuid};
        }
        return {};
    }

    QJsonValue nowObject() const
    {
        const std::optional<NowItem> &now = m_store.s().now;
        if (!now)
            return QJsonValue::Null;
        QJsonObject o {{QStringLiteral("title"), now->title},
                       {QStringLiteral("folder"), now->folderLabel()},
                       {QStringLiteral("note"), now->context},
                       {QStringLiteral("startedAt"), isoTime(now->at)}};
        if (now->cardID)
            o.insert(QStringLiteral("cardId"), idText(*now->cardID));
        // The team keys appear together or not at all, because a team card is identified by both
        // ids. If the store no longer finds the team, its name is sent as an empty string.
        if (now->teamID && now->teamCardID) {
            o.insert(QStringLiteral("teamId"), idText(*now->teamID));
            o.insert(QStringLiteral("teamCardId"), idText(*now->teamCardID));
            const std::optional<Team> team = m_store.team(now->teamID);
            o.insert(QStringLiteral("team"), team ? team->name : QString());
        }
        return o;
    }

    QString ownName() const { return Text::trimSpaces(m_store.s().userName); }

    QJsonObject cardObject(const Card &c, const QString &folder) const
    {
        return QJsonObject {{QStringLiteral("id"), idText(c.id)},
                            {QStringLiteral("folder"), folder},
                            {QStringLiteral("text"), c.text},
                            {QStringLiteral("note"), c.note},
                            {QStringLiteral("createdAt"), isoTime(c.createdAt)}};
    }

    QJsonObject teamCardObject(const TeamCard &c) const
    {
        QJsonObject o {{QStringLiteral("id"), idText(c.id)},
                       {QStringLiteral("text"), c.text},
                       {QStringLiteral("note"), c.note},
                       {QStringLiteral("done"), c.isDone()}};
        if (c.assignee)
            o.insert(QStringLiteral("assignee"), *c.assignee);
        const std::optional<NowItem> &now = m_store.s().now;
        // The now item takes precedence over the stored doer, so a card being worked on here shows
        // this user's name even if its doer field says otherwise. A now item without a team card
        // has an empty optional, which does not equal any id.
        if (now && now->teamCardID == c.id)
            o.insert(QStringLiteral("doing"), ownName());
        else if (c.doer)
            o.insert(QStringLiteral("doing"), *c.doer);
        if (c.doneBy)
            o.insert(QStringLiteral("doneBy"), *c.doneBy);
        return o;
    }

    // Written as text with keys in sorted order, the form JsonText::compact gives.
    QByteArray list(bool includeDone) const
    {
        // The keys are written by hand in sorted order: myCards, now, ok, teams. A new key has to
        // be put in its sorted place, with its commas, to keep that form.
        const AppState &s = m_store.s();
        QByteArray out;
        // A starting size that saves reallocations; it counts the inbox and leaves out folder and
        // team cards, so the buffer may still grow.
        out.reserve(256 + 200 * s.inbox.size());
        const QString me = ownName();
        out.append('{');
        appendKey(out, "myCards");
        out.append('[');
        {
            // Straight into the buffer: thousands of cards, each a handful of pieces.
            JsonText::Writer writer(out);
            bool first = true;
            // Cards made in the same second share their time text.
            time_t lastSecs = 0;
            char time[kIsoTimeRoom];
            // -1 means no time has been formatted yet. Zero cannot serve for that, because it is a
            // real result of isoTimeAt for a time without a text form.
            int timeLength = -1;
            auto cards = [&](const QList<Card> &list, const QString &folder) {
                QByteArray folderText;
                // The folder name is escaped once per list and its bytes are then copied for each
                // card in it.
                JsonText::appendString(folderText, folder);
                for (const Card &c : list) {
                    // An invalid creation time keeps length 0 and is written as an empty string,
                    // the same as isoTime gives.
                    int length = 0;
                    if (c.createdAt.isValid()) {
                        const time_t secs = static_cast<time_t>(c.createdAt.toSecsSinceEpoch());
                        // Formats again only when the second changes: three cards in a row made in
                        // the same second need one isoTimeAt call.
                        if (timeLength < 0 || secs != lastSecs) {
                            timeLength = isoTimeAt(time, secs);
                            lastSecs = secs;
                        }
                        length = timeLength;
                    }
                    // The writes below go through a bare pointer without bounds checks, so this
                    // sum must cover everything one card can take. The fixed pieces come to 49
                    // bytes, including the separating comma, and fit in the 64. Raise it when
                    // adding a key.
                    char *w = writer.room(kIsoTimeRoom + kUuidRoom + folderText.size()
                                          + JsonText::stringRoom(c.note.size())
                                          + JsonText::stringRoom(c.text.size()) + 64);
                    // The flag is shared by the inbox and all folders, since they fill one array:
                    // the first card of a later folder still gets its comma.
                    if (!first)
                        *w++ = ',';
                    first = false;
                    w = putRaw(w, "{\"createdAt\":\"");
                    std::memcpy(w, time, size_t(length));
                    w += length;
                    w = putRaw(w, "\",\"folder\":");
                    std::memcpy(w, folderText.constData(), size_t(folderText.size()));
                    w += folderText.size();
                    w = putRaw(w, ",\"id\":");
                    w = putUuid(w, c.id);
                    w = putRaw(w, ",\"note\":");
                    w = JsonText::putString(w, c.note);
                    w = putRaw(w, ",\"text\":");
                    w = JsonText::putString(w, c.text);
                    *w++ = '}';
                    // The room asked for was an upper bound; this gives the writer the position
                    // where the card really ended.
                    writer.advance(w);
                }
            };
            cards(s.inbox, kInbox);
            // Folders follow the user's stored order, and a name without a card list is skipped.
            for (const QString &name : s.folderOrder) {
                if (const QList<Card> *list = s.folders.find(name))
                    cards(*list, name);
            }
        }
        out.append("],");
        appendKey(out, "now");
        JsonText::appendValue(out, nowObject());
        // This reply does not pass through success(), so the flag is written here, between "now"
        // and "teams" where sorting puts it.
        out.append(",\"ok\":true,");
        appendKey(out, "teams");
        out.append('[');
        bool firstTeam = true;
        for (const Team &team : s.teams) {
            // The user comes first, followed by the names in the team's member list.
            QJsonArray members {me};
            for (const TeamMember &m : team.members)
                members.append(m.name);
            QJsonArray folders;
            for (const TeamFolder &f : team.folders) {
                QJsonArray teamCards;
                for (const TeamCard &c : f.cards) {
                    // Finished cards are dropped unless asked for; a folder left without cards is
                    // still listed, with an empty array.
                    if (includeDone || !c.isDone())
                        teamCards.append(teamCardObject(c));
                }
                folders.append(QJsonObject {{QStringLiteral("name"), f.name}, {QStringLiteral("cards"), teamCards}});
            }
            if (!firstTeam)
                out.append(',');
            firstTeam = false;
            JsonText::appendValue(out, QJsonObject {{QStringLiteral("id"), idText(team.id)},
                                                     {QStringLiteral("name"), team.name},
                                                     {QStringLiteral("members"), members},
                                                     {QStringLiteral("folders"), folders}});
        }
        out.append("]}");
        return out;
    }

    QJsonObject start(const std::optional<QString> &id)
    {
        const Target t = find(id);
        if (const auto *team = std::get_if<TeamTarget>(&t)) {
            const std::optional<Store::TeamCardRef> ref = m_store.teamCard(team->team, team->card);
            // A finished team card is refused before the store is touched.
            if (!ref || ref->card.isDone())
                return failure(QStringLiteral("이미 끝난 팀 카드예요"));
            m_store.startTeamCard(team->team, team->card);
        } else if (const auto *mine = std::get_if<Mine>(&t)) {
            // Read without a check because find has just located this card and nothing has changed
            // the store since.
            const std::optional<Card> card = m_store.card(mine->id);
            m_store.startNow(card->text, mine->folder, card->note, mine->id, false, std::nullopt, std::nullopt);
        } else {
            return failure(QStringLiteral("카드를 찾지 못했어요 — varno_list의 id를 쓰세요"));
        }
        // Built after the store has acted, so the reply describes the new now item and not the
        // request.
        return success({{QStringLiteral("now"), nowObject()}});
    }

    QJsonObject note(const std::optional<QString> &id, const std::optional<QString> &text, bool append)
    {
        // Only a missing text is refused. An empty one is accepted, and without append it clears
        // the memo.
        if (!text)
            return failure(QStringLiteral("text가 없어요"));
        if (id && !id->isEmpty()) {
            const Target t = find(id);
            if (const auto *team = std::get_if<TeamTarget>(&t)) {
                const std::optional<Store::TeamCardRef> ref = m_store.teamCard(team->team, team->card);
                const QString memo = newMemo(ref->card.note, *text, append);
                const std::optional<NowItem> &now = m_store.s().now;
                // If this card is the one being worked on, the edit goes through the now item's
                // context; otherwise the card's note is changed directly.
                if (now && now->teamCardID == team->card) {
                    m_store.updateNowContext(memo);
                } else {
                    m_store.updateTeamCard(team->team, team->card, [&memo](TeamCard &c) { c.note = memo; });
                }
                // The card is read again so that both noteAssistantText and the reply get the note
                // as the store holds it, with the composed memo as fallback.
                const std::optional<Store::TeamCardRef> after = m_store.teamCard(team->team, team->card);
                m_store.noteAssistantText(after ? after->card.note : memo);
                return success({{QStringLiteral("note"), after ? after->card.note : memo}});
            }
            if (const auto *mine = std::get_if<Mine>(&t)) {
                const std::optional<Card> card = m_store.card(mine->id);
                m_store.updateNote(mine->id, newMemo(card->note, *text, append));
                const std::optional<Card> after = m_store.card(mine->id);
                if (after)
                    m_store.noteAssistantText(after->note);
                // The now item carries its own memo text, so when it belongs to this card that
                // text is reported as well.
                if (m_store.s().now && m_store.s().now->cardID == mine->id)
                    m_store.noteAssistantText(m_store.s().now->context);
                return success({{QStringLiteral("note"), after ? after->note : QString()}});
            }
            return failure(QStringLiteral("카드를 찾지 못했어요"));
        }
        // Without an id the memo of the now item is meant. The result is read from the store again
        // after the update.
        const std::optional<NowItem> &now = m_store.s().now;
        if (!now)
            return failure(QStringLiteral("지금 하는 일이 없어요 — id를 주세요"));
        m_store.updateNowContext(newMemo(now->context, *text, append));
        if (m_store.s().now)
            m_store.noteAssistantText(m_store.s().now->context);
        return success({{QStringLiteral("note"), m_store.s().now ? m_store.s().now->context : QString()}});
    }

    QJsonObject finish(const std::optional<QString> &id)
    {
        // No id means the now item; an id that is given must name a card.
        bool meansNow = !id || id->isEmpty();
        std::optional<QUuid> uuid;
        if (!meansNow) {
            uuid = Uuid::parse(Text::trimSpaces(*id));
            if (!uuid)
                return failure(QStringLiteral("카드를 찾지 못했어요"));
            const std::optional<NowItem> &now = m_store.s().now;
            // An id naming the current card takes the same path as no id at all. uuid holds a
            // value here, so a now item without a card or team card cannot match by two empty
            // optionals being equal.
            meansNow = now && (now->cardID == uuid || now->teamCardID == uuid);
        }
        if (meansNow) {
            const std::optional<NowItem> &now = m_store.s().now;
            if (!now)
                return failure(QStringLiteral("지금 하는 일이 없어요"));
            // Copied first, because now refers into the store's state and finishNow changes that
            // state.
            const QString title = now->title;
            // An assistant's step: the person's Ctrl+Z takes back their own last act, not this.
            m_store.finishNow();
            return success({{QStringLiteral("finished"), title}});
        }
        const Target t = find(id);
        if (const auto *team = std::get_if<TeamTarget>(&t)) {
            const std::optional<Store::TeamCardRef> ref = m_store.teamCard(team->team, team->card);
            // Finishing again would overwrite who finished it and when.
            if (ref && ref->card.isDone())
                return failure(QStringLiteral("이미 끝난 팀 카드예요"));
            m_store.markTeamCardDone(team->team, team->card);
            const std::optional<Store::TeamCardRef> after = m_store.teamCard(team->team, team->card);
            return success({{QStringLiteral("finished"), after ? after->card.text : QString()}});
        }
        if (const auto *mine = std::get_if<Mine>(&t)) {
            // Taken before finishing, since afterwards the card may no longer be found under this
            // id.
            const QString text = m_store.card(mine->id)->text;
            m_store.finishCard(mine->id);
            return success({{QStringLiteral("finished"), text}});
        }
        return failure(QStringLiteral("카드를 찾지 못했어요"));
    }

    QJsonObject aside()
    {
        // Checked here so that the caller hears there was nothing to set aside instead of a
        // success.
        if (!m_store.s().now)
            return failure(QStringLiteral("지금 하는 일이 없어요"));
        m_store.setAside();
        return success({{QStringLiteral("now"), QJsonValue::Null}});
    }

    QJsonObject add(const std::optional<QString> &text, const std::optional<QString> &folder,
                    const std::optional<QString> &team)
    {
        if (!text || Text::trimSpacesAndNewlines(*text).isEmpty())
            return failure(QStringLiteral("text가 없어요"));
        // The capture is personal unless a team is named. A named team that cannot be found is an
        // error, so the line does not quietly land among the user's own cards.
        Store::CaptureTarget target = Store::CaptureTarget::me();
        if (team && !team->isEmpty()) {
            const Team *found = nullptr;
            for (const Team &t : m_store.s().teams) {
                // A team may be given by id, in either letter case, or by name. The first match in
                // the store's order wins, which decides between teams of the same name.
                if (idText(t.id).compare(*team, Qt::CaseInsensitive) == 0 || Text::equivalent(t.name, *team)) {
                    found = &t;
                    break;
                }
            }
            if (!found)
                return failure(QStringLiteral("그 팀을 찾지 못했어요"));
            target = Store::CaptureTarget::team(found->id);
        }
        // The text goes in as received; the trimming above only tests for blank input. An empty
        // result means nothing was captured.
        const std::optional<QString> label = m_store.captureV3(*text, target, folder);
        if (!label)
            return failure(QStringLiteral("담지 못했어요"));
        return success({{QStringLiteral("added"), *label}});
    }

private:
    Store &m_store;
};

} // namespace

QByteArray ControlCommands::reply(const QJsonObject &request)
{
    Commands c(m_store);
    const std::optional<QString> cmd = textArg(request, QStringLiteral("cmd"));
    const QString id = QStringLiteral("id");
    const QString text = QStringLiteral("text");
    // A request without a "cmd" string leaves cmd empty, which equals none of the names and ends
    // in the unknown-request failure. List returns early because its bytes are already finished
    // JSON.
    if (cmd == QLatin1String("list"))
        return c.list(boolArg(request, QStringLiteral("includeDone")));
    QJsonObject r;
    if (cmd == QLatin1String("start"))
        r = c.start(textArg(request, id));
    else if (cmd == QLatin1String("note"))
        r = c.note(textArg(request, id), textArg(request, text), boolArg(request, QStringLiteral("append")));
    else if (cmd == QLatin1String("finish"))
        r = c.finish(textArg(request, id));
    else if (cmd == QLatin1String("aside"))
        r = c.aside();
    else if (cmd == QLatin1String("add"))
        r = c.add(textArg(request, text), textArg(request, QStringLiteral("folder")), textArg(request, QStringLiteral("team")));
    else
        r = failure(QStringLiteral("모르는 요청이에요"));
    return JsonText::compact(r);
}

QJsonObject ControlCommands::handle(const QJsonObject &request)
{
    // Parses the bytes reply() produces, so callers wanting an object see the same content as
    // those reading the text.
    return QJsonDocument::fromJson(reply(request)).object();
}
