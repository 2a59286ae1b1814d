/*
 * Converts a team's folders and cards to backend rows and JSON, and back again. On the way out,
 * rows() cuts over-long texts, drops repeats and builds each card through cardRow(); toJson() then
 * turns the rows into objects. On the way in, readFolderRows() and readCardRows() check the reply,
 * remoteFolders() regroups the rows into folders through teamCard(), and withWholeTexts() can put
 * back local texts that the cut had shortened. Both directions meet at syncPrecision(): plain()
 * brings local cards to the same whole-second UTC dates that teamCard() gives fetched ones, so the
 * two sides can be compared with ==. The functions keep no state between calls.
 */
#include "team/TeamRows.h"

#include "model/Uuid.h"
#include "team/RowFields.h"

#include <QHash>
#include <QSet>
#include <QTextBoundaryFinder>

namespace varno::team {

// Walks grapheme boundaries so that a combined character is never split. With limit 2, "e" plus a
// combining accent followed by "ab" has boundaries at 2 and 3, so three UTF-16 units are kept. A
// limit of 0 gives an empty string.
QString cutGraphemes(const QString &s, int limit)
{
    // A grapheme holds at least one UTF-16 unit, so a short text needs no walk.
    if (s.size() <= limit)
        return s;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    int n = 0;
    qsizetype pos = 0;
    while (n < limit) {
        const qsizetype next = finder.toNextBoundary();
        // The text ran out before the limit: it has more UTF-16 units than `limit` but no more
        // graphemes, so it is returned whole.
        if (next < 0)
            return s;
        pos = next;
        ++n;
    }
    return s.left(pos);
}

// Matches cards by id alone, so a card that sits in another folder remotely still gets its text
// back. The map points into `whole`, which must stay unchanged during the call.
QList<TeamFolder> withWholeTexts(const QList<TeamFolder> &remote, const QList<TeamFolder> &whole)
{
    // Only texts past a limit can have been cut: nothing to look up for the ordinary card.
    QHash<QUuid, const TeamCard *> longer;
    for (const TeamFolder &f : whole)
        for (const TeamCard &c : f.cards)
            if (c.note.size() > kNoteLimit || c.text.size() > kCardTextLimit)
                longer.insert(c.id, &c);
    if (longer.isEmpty())
        return remote;
    // The copy shares data with `remote` until the non-const loops below detach it, so the
    // caller's list keeps its cut texts.
    QList<TeamFolder> out = remote;
    for (TeamFolder &f : out)
        for (TeamCard &c : f.cards) {
            const auto it = longer.constFind(c.id);
            if (it == longer.cend())
                continue;
            const TeamCard &w = **it;
            // A 20,500-character memo whose remote text equals its first 20,000 gets the whole
            // memo back; if a team-mate changed even one of those characters, the cuts differ and
            // the remote text stays. Testing inequality first avoids the grapheme walk when
            // nothing was cut.
            if (w.note != c.note && cutGraphemes(w.note, kNoteLimit) == c.note)
                c.note = w.note;
            if (w.text != c.text && cutGraphemes(w.text, kCardTextLimit) == c.text)
                c.text = w.text;
        }
    return out;
}

bool noteCut(const TeamCard &card)
{
    // The unit count is a cheap first test that can overshoot: a memo with many multi-unit
    // characters may pass it and still fit, so only a cut that came out shorter counts.
    return card.note.size() > kNoteLimit && cutGraphemes(card.note, kNoteLimit).size() < card.note.size();
}

// The conversion to UTC must come before formatting, because the text carries no zone and
// readBackendDate() takes a text without one as UTC.
QString writeBackendDate(const QDateTime &t)
{
    return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

namespace {

// Reads exactly `count` ASCII digits starting at `at`. A range past the end fails before any
// character is touched, and `out` is written only on success.
bool digits(QStringView s, qsizetype at, int count, int &out)
{
    if (at + count > s.size())
        return false;
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = s[at + i];
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c.unicode() - u'0');
    }
    out = v;
    return true;
}

} // namespace

std::optional<QDateTime> readBackendDate(QStringView s)
{
    int y, mo, d, h, mi, sec;
    // The order matters: the length test has to pass before s[4] and the later separators are
    // indexed. Nineteen is the length of "2025-03-14T09:26:53", the shortest text accepted.
    if (!digits(s, 0, 4, y) || s.size() < 19 || s[4] != u'-' || !digits(s, 5, 2, mo) || s[7] != u'-'
        || !digits(s, 8, 2, d) || s[10] != u'T' || !digits(s, 11, 2, h) || s[13] != u':'
        || !digits(s, 14, 2, mi) || s[16] != u':' || !digits(s, 17, 2, sec))
        return std::nullopt;
    qsizetype i = 19;
    int ms = 0;
    if (i < s.size() && s[i] == u'.') {
        ++i;
        const qsizetype start = i;
        int scale = 100;
        while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
            // The scale runs 100, 10, 1, then 0, so a short fraction is padded and digits past the
            // third add nothing: ".58" gives 580 and ".589793" gives 589.
            ms += (s[i].unicode() - u'0') * scale;
            scale /= 10;
            ++i;
        }
        // A dot with no digit after it is refused.
        if (i == start)
            return std::nullopt;
    }
    int offsetSecs = 0;
    if (i < s.size()) {
        const QChar z = s[i];
        if (z == u'Z' && i + 1 == s.size()) {
            i = s.size();
        } else if (z == u'+' || z == u'-') {
            int oh = 0, om = 0;
            // The characters left after the sign select the form: 2 for "+09", 4 for "+0900", 5
            // for "+09:00". Any other length leaves `ok` false, which also refuses trailing text.
            const qsizetype rest = s.size() - i - 1;
            bool ok = false;
            if (rest == 2)
                ok = digits(s, i + 1, 2, oh);
            else if (rest == 4)
                ok = digits(s, i + 1, 2, oh) && digits(s, i + 3, 2, om);
            else if (rest == 5)
                ok = digits(s, i + 1, 2, oh) && s[i + 3] == u':' && digits(s, i + 4, 2, om);
            if (!ok)
                return std::nullopt;
            offsetSecs = (oh * 3600 + om * 60) * (z == u'-' ? -1 : 1);
        } else {
            return std::nullopt;
        }
    }
    const QDate date(y, mo, d);
    const QTime time(h, mi, sec, ms);
    // The digit checks accept values such as month 13 or second 60; this is where they are
    // refused.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    QDateTime t(date, time, Qt::UTC);
    // Local time minus its offset is UTC: 09:26:53+09:00 has an offset of 32400 seconds and
    // becomes 00:26:53.
    return t.addSecs(-offsetSecs);
}

QDateTime syncPrecision(const QDateTime &t)
{
    if (!t.isValid())
        return t;
    const qint64 ms = t.toMSecsSinceEpoch();
    // A date already on a whole second still has to be turned to UTC, so that equal moments also
    // share one time spec.
    if (ms % 1000 == 0)
        return t.timeSpec() == Qt::UTC ? t : t.toUTC();
    // Rounds down on both sides of 1970, where plain integer division would round toward zero:
    // 1500 becomes 1000, and -1500, whose remainder is -500, becomes -2000.
    const qint64 floored = ms >= 0 ? ms - ms % 1000 : ms - (1000 + ms % 1000);
    return QDateTime::fromMSecsSinceEpoch(floored, Qt::UTC);
}

namespace {

// An absent value becomes an explicit JSON null rather than a missing key, so each card object
// carries the same set of keys.
QJsonValue opt(const std::optional<QString> &v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }
QJsonValue opt(const std::optional<QUuid> &v) { return v ? QJsonValue(Uuid::lowerText(*v)) : QJsonValue(QJsonValue::Null); }
QJsonValue opt(const std::optional<QDateTime> &v)
{
    return v ? QJsonValue(writeBackendDate(*v)) : QJsonValue(QJsonValue::Null);
}

using detail::RowFields;

} // namespace

// The null deleted_at is the counterpart of goneJson(): a row sent this way states that it is
// live.
QJsonObject toJson(const FolderRow &row)
{
    return QJsonObject{{QStringLiteral("team_id"), Uuid::text(row.team_id)},
                       {QStringLiteral("name"), row.name},
                       {QStringLiteral("position"), row.position},
                       {QStringLiteral("deleted_at"), QJsonValue::Null}};
}

QJsonObject toJson(const CardRow &row)
{
    return QJsonObject{{QStringLiteral("id"), Uuid::text(row.id)},
                       {QStringLiteral("team_id"), Uuid::text(row.team_id)},
                       {QStringLiteral("folder"), row.folder},
                       {QStringLiteral("position"), row.position},
                       {QStringLiteral("text"), row.text},
                       {QStringLiteral("note"), row.note},
                       {QStringLiteral("created_at"), writeBackendDate(row.created_at)},
                       {QStringLiteral("assignee"), opt(row.assignee)},
                       {QStringLiteral("ask_from"), opt(row.ask_from)},
                       {QStringLiteral("ask_to"), opt(row.ask_to)},
                       {QStringLiteral("done_by"), opt(row.done_by)},
                       {QStringLiteral("done_at"), opt(row.done_at)},
                       {QStringLiteral("assignee_id"), opt(row.assignee_id)},
                       {QStringLiteral("ask_from_id"), opt(row.ask_from_id)},
                       {QStringLiteral("ask_to_id"), opt(row.ask_to_id)},
                       {QStringLiteral("done_by_id"), opt(row.done_by_id)},
                       {QStringLiteral("deleted_at"), QJsonValue::Null}};
}

QJsonObject goneJson(const QDateTime &at)
{
    return QJsonObject{{QStringLiteral("deleted_at"), writeBackendDate(at)}};
}

// Stops at the first bad row and empties what was read so far, so a caller never sees part of a
// reply. An empty array is a success with no rows, which is why `error`, not the row count, tells
// failure.
FolderRowsRead readFolderRows(const QJsonArray &array)
{
    FolderRowsRead out;
    out.rows.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue v = array.at(i);
        if (!v.isObject()) {
            out.error = QStringLiteral("team_folders[%1]: expected an object").arg(i);
            out.rows.clear();
            return out;
        }
        const QJsonObject o = v.toObject();
        QString error;
        RowFields r{o, &error};
        FolderRow row;
        // The || chain stops at the first field that fails, so the message built below concerns
        // that field, prefixed with the row's index.
        if (!r.uuid(QLatin1StringView("team_id"), row.team_id) || !r.string(QLatin1StringView("name"), row.name)
            || !r.integer(QLatin1StringView("position"), row.position)) {
            out.error = QStringLiteral("team_folders[%1].%2").arg(i).arg(error);
            out.rows.clear();
            return out;
        }
        out.rows.append(std::move(row));
    }
    return out;
}

CardRowsRead readCardRows(const QJsonArray &array)
{
    CardRowsRead out;
    out.rows.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue v = array.at(i);
        if (!v.isObject()) {
            out.error = QStringLiteral("team_cards[%1]: expected an object").arg(i);
            out.rows.clear();
            return out;
        }
        const QJsonObject o = v.toObject();
        QString error;
        RowFields r{o, &error};
        CardRow row;
        using L = QLatin1StringView;
        // The keys here must match those toJson(const CardRow &) writes. The names, their ids and
        // done_at go through the opt readers; the other fields are required.
        if (!r.uuid(L("id"), row.id) || !r.uuid(L("team_id"), row.team_id) || !r.string(L("folder"), row.folder)
            || !r.integer(L("position"), row.position) || !r.string(L("text"), row.text)
            || !r.string(L("note"), row.note) || !r.date(L("created_at"), row.created_at)
            || !r.optString(L("assignee"), row.assignee) || !r.optString(L("ask_from"), row.ask_from)
            || !r.optString(L("ask_to"), row.ask_to) || !r.optString(L("done_by"), row.done_by)
            || !r.optDate(L("done_at"), row.done_at) || !r.optUuid(L("assignee_id"), row.assignee_id)
            || !r.optUuid(L("ask_from_id"), row.ask_from_id) || !r.optUuid(L("ask_to_id"), row.ask_to_id)
            || !r.optUuid(L("done_by_id"), row.done_by_id)) {
            out.error = QStringLiteral("team_cards[%1].%2").arg(i).arg(error);
            out.rows.clear();
            return out;
        }
        out.rows.append(std::move(row));
    }
    return out;
}

namespace {

std::optional<QString> cutName(const std::optional<QString> &v)
{
    if (!v)
        return std::nullopt;
    return cutGraphemes(*v, kNameLimit);
}

} // namespace

// Texts and names are cut here, but dates keep their milliseconds; they drop to whole seconds only
// in plain() and teamCard().
CardRow cardRow(const QUuid &teamID, const QString &folder, qint64 position, const TeamCard &card)
{
    CardRow row;
    row.id = card.id;
    row.team_id = teamID;
    row.folder = folder;
    row.position = position;
    row.text = cutGraphemes(card.text, kCardTextLimit);
    row.note = cutGraphemes(card.note, kNoteLimit);
    row.created_at = card.createdAt;
    row.assignee = cutName(card.assignee);
    row.ask_from = cutName(card.askFrom);
    row.ask_to = cutName(card.askTo);
    row.done_by = cutName(card.doneBy);
    row.done_at = card.doneAt;
    // An id goes only with its name: a name cut or dropped leaves no stray account.
    row.assignee_id = row.assignee ? card.assigneeID : std::nullopt;
    row.ask_from_id = row.ask_from ? card.askFromID : std::nullopt;
    row.ask_to_id = row.ask_to ? card.askToID : std::nullopt;
    row.done_by_id = row.done_by ? card.doneByID : std::nullopt;
    return row;
}

Rows rows(const QUuid &teamID, const QList<TeamFolder> &folders)
{
    Rows out;
    QSet<QString> names;
    QSet<QUuid> ids;
    qsizetype total = 0;
    for (const TeamFolder &f : folders)
        total += f.cards.size();
    out.folders.reserve(folders.size());
    out.cards.reserve(total);
    ids.reserve(total);
    for (qsizetype fi = 0; fi < folders.size(); ++fi) {
        const TeamFolder &folder = folders.at(fi);
        const QString name = cutGraphemes(folder.name, kFolderNameLimit);
        // Names are compared after the cut, so two long names sharing their first 60 characters
        // count as one. The first folder wins, and a skipped folder's cards get no rows and do not
        // reserve their ids.
        if (name.isEmpty() || names.contains(name))
            continue;
        names.insert(name);
        // The position is the index in the original list, so skipped folders leave gaps: A, A, B
        // gives A at 0 and B at 2. Card positions work the same way.
        out.folders.append(FolderRow{teamID, name, fi});
        for (qsizetype ci = 0; ci < folder.cards.size(); ++ci) {
            const TeamCard &card = folder.cards.at(ci);
            // Ids are unique across the whole team, not per folder: the first place a card appears
            // decides its folder and position.
            if (ids.contains(card.id))
                continue;
            ids.insert(card.id);
            CardRow row = cardRow(teamID, name, ci, card);
            out.cards.append(std::move(row));
        }
    }
    return out;
}

namespace {

// Must stay in step with syncPrecision(): true exactly for the dates that function would return
// untouched. If it were looser, plain() would hand back lists that still hold unrounded dates.
bool atSyncPrecision(const QDateTime &t)
{
    return !t.isValid() || (t.timeSpec() == Qt::UTC && t.toMSecsSinceEpoch() % 1000 == 0);
}

bool isPlain(const QList<TeamFolder> &folders)
{
    for (const TeamFolder &f : folders) {
        for (const TeamCard &c : f.cards) {
            if (c.doer || !atSyncPrecision(c.createdAt) || (c.doneAt && !atSyncPrecision(*c.doneAt)))
                return false;
        }
    }
    return true;
}

} // namespace

QList<TeamFolder> plain(const QList<TeamFolder> &folders)
{
    // Cards read back from the file are plain already: sharing them spares a copy of every
    // team card at each look, the first of them before the window shows.
    if (isPlain(folders))
        return folders;
    QList<TeamFolder> out = folders;
    for (TeamFolder &f : out) {
        for (TeamCard &c : f.cards) {
            c.doer.reset();
            c.createdAt = syncPrecision(c.createdAt);
            if (c.doneAt)
                c.doneAt = syncPrecision(*c.doneAt);
        }
    }
    return out;
}

TeamCard teamCard(const CardRow &r)
{
    TeamCard c;
    c.id = r.id;
    c.text = r.text;
    c.note = r.note;
    c.createdAt = syncPrecision(r.created_at);
    c.assignee = r.assignee;
    c.askFrom = r.ask_from;
    c.askTo = r.ask_to;
    c.doneBy = r.done_by;
    // Applies the same rule as cardRow(): an id without its name is dropped. Otherwise a fetched
    // row with a stray id would differ from the local card.
    c.assigneeID = r.assignee ? r.assignee_id : std::nullopt;
    c.askFromID = r.ask_from ? r.ask_from_id : std::nullopt;
    c.askToID = r.ask_to ? r.ask_to_id : std::nullopt;
    c.doneByID = r.done_by ? r.done_by_id : std::nullopt;
    if (r.done_at)
        c.doneAt = syncPrecision(*r.done_at);
    return c;
}

// Order comes from the two replies alone; the position fields are not looked at, so the rows must
// arrive already sorted.
QList<TeamFolder> remoteFolders(const QList<FolderRow> &folderRows, const QList<CardRow> &cardRows)
{
    QList<TeamFolder> out;
    out.reserve(folderRows.size());
    QHash<QString, qsizetype> index;
    for (const FolderRow &r : folderRows) {
        // For a repeated folder name the index keeps the first entry, so cards gather there and
        // the later folder stays empty. Indexes are stored rather than pointers because `out` may
        // still grow and move its elements.
        if (!index.contains(r.name))
            index.insert(r.name, out.size());
        out.append(TeamFolder{r.name, {}});
    }
    for (const CardRow &r : cardRows) {
        TeamCard c = teamCard(r);
        auto it = index.constFind(r.folder);
        if (it == index.constEnd()) {
            // A card naming a folder that has no row still gets one, added at the end. The index
            // must be recorded before the append, while out.size() is still the new folder's
            // place.
            index.insert(r.folder, out.size());
            out.append(TeamFolder{r.folder, {c}});
        } else {
            out[*it].cards.append(std::move(c));
        }
    }
    return out;
}

} // namespace varno::team
