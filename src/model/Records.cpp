/*
 * Creates the personal records, words their labels and moves them to and from JSON. Each record
 * has a readValue and a writeValue that must agree on key names, and a field the reader requires
 * must be one the writer puts out. Card and HistoryItem have a second reader in StateReader.cpp
 * with its own key lists and required masks, so a change to their fields belongs in both places.
 * Ages are worked out from Clock::now() at the moment of the call and are not stored.
 */
#include "model/Records.h"

#include "model/Clock.h"
#include "model/Dates.h"

using namespace Qt::Literals::StringLiterals;

Card Card::create(const QString &text)
{
    Card c;
    c.id = QUuid::createUuid();
    c.text = text;
    c.createdAt = Clock::now();
    return c;
}

qint64 Card::days(const QDateTime &since)
{
    if (!since.isValid())
        return 0;
    // A moment on a later day than today, as after the clock was set back, counts as 0 days.
    const qint64 n = Dates::calendarDays(since, Clock::now());
    return n > 0 ? n : 0;
}

QString Card::ageLabel() const
{
    const QDateTime now = Clock::now();
    // A reading within the last hour wins over the other labels. One equal to createdAt is not a
    // second reading, so it falls through to the plain labels below. A time ahead of now gives a
    // negative difference and passes as recent too.
    if (lastReadAt && lastReadAt->msecsTo(now) < 3600 * 1000 && *lastReadAt != createdAt)
        return u"방금 다시 읽음"_s;
    const QDateTime ref = lastReadAt ? *lastReadAt : createdAt;
    const qint64 d = days(ref);
    // Tested before the calendar days: something from 23:50 seen at 00:10 is one calendar day old
    // but only twenty minutes away, so it reads 방금 and not 어제.
    if (ref.msecsTo(now) < 3600 * 1000)
        return u"방금"_s;
    if (d == 0)
        return u"오늘"_s;
    if (d == 1)
        return u"어제"_s;
    return QString::number(d) + u"일"_s;
}

QString folderLabelFor(const QString &folder, bool isTeam)
{
    static const QString dash = u"\u2014"_s;
    // No folder and a lone dash both mean the inbox, for team items as well, so this comes before
    // the team test.
    if (folder.isEmpty() || Text::equivalent(folder, dash))
        return kInboxName;
    // Must precede the former-name test: a team folder that is really called 기본 keeps its name,
    // while a personal one shows as the inbox.
    if (isTeam)
        return folder;
    if (Text::equivalent(folder, kFormerInboxName))
        return kInboxName;
    return folder;
}

QString NowItem::folderLabel() const
{
    // Whether an item is a team's depends on teamCardID alone; teamID plays no part.
    return folderLabelFor(folder, isTeam());
}

QString HistoryItem::folderName() const
{
    return folderLabelFor(folder, isTeam());
}

QString historyStateText(HistoryState s)
{
    // These words are also what writeValue stores, so new wording here must be accepted by
    // historyStateFromText as well, and the old wording kept there for files already saved.
    return s == HistoryState::done ? u"끝냄"_s : u"중단"_s;
}

// Canonical equivalence: a decomposed spelling names the same state and is written back composed.
std::optional<HistoryState> historyStateFromText(QStringView text)
{
    if (Text::equivalent(text, u"끝냄"))
        return HistoryState::done;
    if (Text::equivalent(text, u"중단"))
        return HistoryState::paused;
    return std::nullopt;
}

CloudItem CloudItem::create(const QString &text, const QString &where)
{
    CloudItem c;
    c.id = QUuid::createUuid();
    c.text = text;
    c.where_ = where;
    c.at = Clock::now();
    return c;
}

bool readValue(const QJsonValue &v, Card &out, JsonIn &in)
{
    if (!expectObject(v, in))
        return false;
    const QJsonObject o = v.toObject();
    JsonFields f(o, in);
    // The chain stops at the first field that fails, leaving the later ones unread. `out` may then
    // be half filled, so use it only when the result is true.
    return f.required("id"_L1, out.id) && f.required("text"_L1, out.text)
        && f.required("createdAt"_L1, out.createdAt) && f.optional("filedAt"_L1, out.filedAt)
        && f.optional("lastReadAt"_L1, out.lastReadAt) && f.required("note"_L1, out.note)
        && f.optional("teamID"_L1, out.teamID) && f.optional("teamFolder"_L1, out.teamFolder)
        && f.optional("teamCard"_L1, out.teamCard);
}

bool readValue(const QJsonValue &v, NowItem &out, JsonIn &in)
{
    if (!expectObject(v, in))
        return false;
    const QJsonObject o = v.toObject();
    JsonFields f(o, in);
    return f.required("folder"_L1, out.folder) && f.required("title"_L1, out.title)
        && f.required("context"_L1, out.context) && f.required("at"_L1, out.at)
        && f.optional("cardID"_L1, out.cardID) && f.optional("teamID"_L1, out.teamID)
        && f.optional("teamCardID"_L1, out.teamCardID);
}

bool readValue(const QJsonValue &v, HistoryState &out, JsonIn &in)
{
    if (!v.isString())
        return in.fail(QStringLiteral("expected a string, found ") + jsonTypeName(v));
    const QString s = v.toString();
    const auto st = historyStateFromText(s);
    // The message quotes at most 60 UTF-16 units of the value, so a long wrong text does not swell
    // it. `out` keeps its old state on failure.
    if (!st)
        return in.fail(QStringLiteral("expected \"끝냄\" or \"중단\", found \"") + s.left(60) + u'"');
    out = *st;
    return true;
}

bool readValue(const QJsonValue &v, HistoryItem &out, JsonIn &in)
{
    if (!expectObject(v, in))
        return false;
    const QJsonObject o = v.toObject();
    JsonFields f(o, in);
    return f.required("id"_L1, out.id) && f.required("folder"_L1, out.folder) && f.required("title"_L1, out.title)
        && f.required("at"_L1, out.at) && f.required("endedAt"_L1, out.endedAt)
        && f.required("state"_L1, out.state) && f.required("context"_L1, out.context)
        && f.optional("cardID"_L1, out.cardID) && f.optional("teamID"_L1, out.teamID)
        && f.optional("teamCardID"_L1, out.teamCardID);
}

bool readValue(const QJsonValue &v, FolderMeta &out, JsonIn &in)
{
    if (!expectObject(v, in))
        return false;
    const QJsonObject o = v.toObject();
    JsonFields f(o, in);
    // The default of `pinned` does not stand in for a missing key: both keys are required.
    return f.required("desc"_L1, out.desc) && f.required("pinned"_L1, out.pinned);
}

bool readValue(const QJsonValue &v, CloudItem &out, JsonIn &in)
{
    if (!expectObject(v, in))
        return false;
    const QJsonObject o = v.toObject();
    JsonFields f(o, in);
    return f.required("id"_L1, out.id) && f.required("text"_L1, out.text) && f.required("where"_L1, out.where_)
        && f.required("at"_L1, out.at);
}

void writeValue(JsonOut &out, const Card &v)
{
    out.beginObject();
    writeField(out, "id"_L1, v.id);
    writeField(out, "text"_L1, v.text);
    writeField(out, "createdAt"_L1, v.createdAt);
    writeField(out, "filedAt"_L1, v.filedAt);
    writeField(out, "lastReadAt"_L1, v.lastReadAt);
    writeField(out, "note"_L1, v.note);
    writeField(out, "teamID"_L1, v.teamID);
    writeField(out, "teamFolder"_L1, v.teamFolder);
    // The direct reader in StateReader.cpp does not know this key. One card that carries it makes
    // readStateDirect return nothing for the whole file.
    writeField(out, "teamCard"_L1, v.teamCard);
    out.endObject();
}

void writeValue(JsonOut &out, const NowItem &v)
{
    out.beginObject();
    writeField(out, "folder"_L1, v.folder);
    writeField(out, "title"_L1, v.title);
    writeField(out, "context"_L1, v.context);
    writeField(out, "at"_L1, v.at);
    writeField(out, "cardID"_L1, v.cardID);
    writeField(out, "teamID"_L1, v.teamID);
    writeField(out, "teamCardID"_L1, v.teamCardID);
    out.endObject();
}

void writeValue(JsonOut &out, HistoryState v)
{
    // Stored as text and not as a number, so the order of the enum's values does not matter to
    // saved files.
    out.value(historyStateText(v));
}

void writeValue(JsonOut &out, const HistoryItem &v)
{
    out.beginObject();
    writeField(out, "id"_L1, v.id);
    writeField(out, "folder"_L1, v.folder);
    writeField(out, "title"_L1, v.title);
    writeField(out, "at"_L1, v.at);
    writeField(out, "endedAt"_L1, v.endedAt);
    writeField(out, "state"_L1, v.state);
    writeField(out, "context"_L1, v.context);
    writeField(out, "cardID"_L1, v.cardID);
    writeField(out, "teamID"_L1, v.teamID);
    // A key added to this record must also join the list in StateReader.cpp's historyItem, which
    // gives up on unknown keys.
    writeField(out, "teamCardID"_L1, v.teamCardID);
    out.endObject();
}

void writeValue(JsonOut &out, const FolderMeta &v)
{
    out.beginObject();
    // Both fields are passed on without a condition, since the reader fails when either is absent.
    writeField(out, "desc"_L1, v.desc);
    writeField(out, "pinned"_L1, v.pinned);
    out.endObject();
}

void writeValue(JsonOut &out, const CloudItem &v)
{
    out.beginObject();
    writeField(out, "id"_L1, v.id);
    writeField(out, "text"_L1, v.text);
    writeField(out, "where"_L1, v.where_);
    writeField(out, "at"_L1, v.at);
    out.endObject();
}
