/*
 * Turns the personal state into JSON and back, with one readValue and one writeValue overload per
 * record type. Bytes enter through decodeState, which tries a direct reader first and otherwise
 * parses the whole document and walks it through the overloads; encodeState starts the walk the
 * other way. The reader and the writer of a type must agree on key names, or a value is lost or
 * refused at the next load. A new AppState member also needs its place in fields(), or equality
 * ignores it.
 */
#include "model/AppState.h"

#include "model/StateReader.h"

using namespace Qt::Literals::StringLiterals;

// The fields are read left to right and && stops at the first failure, so earlier members of out
// may already be filled when this returns false; the caller must then discard out. The other
// overloads work the same way.
bool readValue(const QJsonValue &v, Reply &out, JsonIn &in)
{
    if (!expectObject(v, in))
        return false;
    const QJsonObject o = v.toObject();
    JsonFields f(o, in);
    return f.required("id"_L1, out.id) && f.required("name"_L1, out.name) && f.required("text"_L1, out.text)
        && f.required("me"_L1, out.me);
}

// All nine keys must be present, even where there is nothing to tell: a request without replies
// still needs "replies" with an empty list.
bool readValue(const QJsonValue &v, TeamRequest &out, JsonIn &in)
{
    if (!expectObject(v, in))
        return false;
    const QJsonObject o = v.toObject();
    JsonFields f(o, in);
    return f.required("id"_L1, out.id) && f.required("from"_L1, out.from)
        && f.required("fromFolder"_L1, out.fromFolder) && f.required("text"_L1, out.text)
        && f.required("body"_L1, out.body) && f.required("context"_L1, out.context) && f.required("at"_L1, out.at)
        && f.required("seen"_L1, out.seen) && f.required("replies"_L1, out.replies);
}

// Unlike the AppState reader, this needs no reset of out: every member is required, so success
// means each one was assigned.
bool readValue(const QJsonValue &v, Candidate &out, JsonIn &in)
{
    if (!expectObject(v, in))
        return false;
    const QJsonObject o = v.toObject();
    JsonFields f(o, in);
    return f.required("id"_L1, out.id) && f.required("label"_L1, out.label) && f.required("why"_L1, out.why);
}

// side is taken as plain text, with no test against a set of known values.
bool readValue(const QJsonValue &v, Opinion &out, JsonIn &in)
{
    if (!expectObject(v, in))
        return false;
    const QJsonObject o = v.toObject();
    JsonFields f(o, in);
    return f.required("id"_L1, out.id) && f.required("quote"_L1, out.quote) && f.required("name"_L1, out.name)
        && f.required("text"_L1, out.text) && f.required("me"_L1, out.me) && f.required("side"_L1, out.side);
}

// Only result and decidedAt may be missing. They are not compared with each other, so a decision
// that has one without the other still reads.
bool readValue(const QJsonValue &v, Decision &out, JsonIn &in)
{
    if (!expectObject(v, in))
        return false;
    const QJsonObject o = v.toObject();
    JsonFields f(o, in);
    return f.required("id"_L1, out.id) && f.required("title"_L1, out.title)
        && f.required("askedBy"_L1, out.askedBy) && f.required("at"_L1, out.at) && f.required("body"_L1, out.body)
        && f.required("candidates"_L1, out.candidates) && f.required("opinions"_L1, out.opinions)
        && f.optional("result"_L1, out.result) && f.optional("decidedAt"_L1, out.decidedAt);
}

// A missing or null key keeps the default; an optional field stays without a value.
bool readValue(const QJsonValue &v, AppState &out, JsonIn &in)
{
    if (!expectObject(v, in))
        return false;
    const QJsonObject o = v.toObject();
    JsonFields f(o, in);
    // Starting from defaults makes a missing key give its default and not whatever out held
    // before. For lastActiveAt that default is Clock::now() at this moment, so an object without
    // the key counts as active now.
    out = AppState();
    // lenient is for members that have a default of their own, optional for those where "no value"
    // is a state in itself, such as remindAfterMinutes. An empty object therefore reads as version
    // 3, width 380 and no reminder time.
    return f.lenient("version"_L1, out.version) && f.lenient("onboarded"_L1, out.onboarded)
        && f.lenient("userName"_L1, out.userName) && f.lenient("userEmail"_L1, out.userEmail)
        && f.lenient("accent"_L1, out.accent) && f.optional("now"_L1, out.now) && f.lenient("inbox"_L1, out.inbox)
        && f.lenient("folderOrder"_L1, out.folderOrder) && f.lenient("folders"_L1, out.folders)
        && f.lenient("folderMeta"_L1, out.folderMeta) && f.lenient("sharedFolders"_L1, out.sharedFolders)
        && f.lenient("trash"_L1, out.trash) && f.lenient("history"_L1, out.history)
        && f.lenient("requests"_L1, out.requests) && f.lenient("decisions"_L1, out.decisions)
        && f.lenient("teams"_L1, out.teams) && f.optional("activeTeamID"_L1, out.activeTeamID)
        && f.optional("myStatus"_L1, out.myStatus) && f.lenient("watcherEnabled"_L1, out.watcherEnabled)
        && f.optional("remindAfterMinutes"_L1, out.remindAfterMinutes) && f.optional("resting"_L1, out.resting)
        && f.lenient("teamEnabled"_L1, out.teamEnabled) && f.lenient("teamSignedOut"_L1, out.teamSignedOut)
        && f.lenient("lastActiveAt"_L1, out.lastActiveAt) && f.lenient("formatBarOpen"_L1, out.formatBarOpen)
        && f.lenient("nowDetailWidth"_L1, out.nowDetailWidth)
        && f.lenient("reminderActive"_L1, out.reminderActive) && f.optional("reminderFor"_L1, out.reminderFor)
        && f.lenient("updateNoticeEnabled"_L1, out.updateNoticeEnabled)
        && f.lenient("cloudItems"_L1, out.cloudItems) && f.lenient("tours"_L1, out.tours);
}

// Writes every key that the reader requires; dropping one here would make a state that holds a
// reply unreadable at the next load.
void writeValue(JsonOut &out, const Reply &v)
{
    out.beginObject();
    writeField(out, "id"_L1, v.id);
    writeField(out, "name"_L1, v.name);
    writeField(out, "text"_L1, v.text);
    writeField(out, "me"_L1, v.me);
    out.endObject();
}

// Empty texts and lists are written as well, because the reader refuses a request that lacks their
// keys.
void writeValue(JsonOut &out, const TeamRequest &v)
{
    out.beginObject();
    writeField(out, "id"_L1, v.id);
    writeField(out, "from"_L1, v.from);
    writeField(out, "fromFolder"_L1, v.fromFolder);
    writeField(out, "text"_L1, v.text);
    writeField(out, "body"_L1, v.body);
    writeField(out, "context"_L1, v.context);
    writeField(out, "at"_L1, v.at);
    writeField(out, "seen"_L1, v.seen);
    writeField(out, "replies"_L1, v.replies);
    out.endObject();
}

void writeValue(JsonOut &out, const Candidate &v)
{
    out.beginObject();
    writeField(out, "id"_L1, v.id);
    writeField(out, "label"_L1, v.label);
    writeField(out, "why"_L1, v.why);
    out.endObject();
}

void writeValue(JsonOut &out, const Opinion &v)
{
    out.beginObject();
    writeField(out, "id"_L1, v.id);
    writeField(out, "quote"_L1, v.quote);
    writeField(out, "name"_L1, v.name);
    writeField(out, "text"_L1, v.text);
    writeField(out, "me"_L1, v.me);
    writeField(out, "side"_L1, v.side);
    out.endObject();
}

void writeValue(JsonOut &out, const Decision &v)
{
    out.beginObject();
    writeField(out, "id"_L1, v.id);
    writeField(out, "title"_L1, v.title);
    writeField(out, "askedBy"_L1, v.askedBy);
    writeField(out, "at"_L1, v.at);
    writeField(out, "body"_L1, v.body);
    writeField(out, "candidates"_L1, v.candidates);
    writeField(out, "opinions"_L1, v.opinions);
    // Without a value, result and decidedAt leave no key behind, which the optional reads accept.
    writeField(out, "result"_L1, v.result);
    writeField(out, "decidedAt"_L1, v.decidedAt);
    out.endObject();
}

// Six of the 31 fields are optional: now, activeTeamID, myStatus, remindAfterMinutes, resting and
// reminderFor. With none of them set, 31 - 6 = 25 keys are written.
void writeValue(JsonOut &out, const AppState &v)
{
    out.beginObject();
    // The version goes out as the state holds it; nothing here raises a 2 to the default 3.
    writeField(out, "version"_L1, v.version);
    writeField(out, "onboarded"_L1, v.onboarded);
    writeField(out, "userName"_L1, v.userName);
    writeField(out, "userEmail"_L1, v.userEmail);
    writeField(out, "accent"_L1, v.accent);
    writeField(out, "now"_L1, v.now);
    writeField(out, "inbox"_L1, v.inbox);
    writeField(out, "folderOrder"_L1, v.folderOrder);
    writeField(out, "folders"_L1, v.folders);
    writeField(out, "folderMeta"_L1, v.folderMeta);
    writeField(out, "sharedFolders"_L1, v.sharedFolders);
    writeField(out, "trash"_L1, v.trash);
    writeField(out, "history"_L1, v.history);
    writeField(out, "requests"_L1, v.requests);
    writeField(out, "decisions"_L1, v.decisions);
    writeField(out, "teams"_L1, v.teams);
    writeField(out, "activeTeamID"_L1, v.activeTeamID);
    writeField(out, "myStatus"_L1, v.myStatus);
    writeField(out, "watcherEnabled"_L1, v.watcherEnabled);
    writeField(out, "remindAfterMinutes"_L1, v.remindAfterMinutes);
    writeField(out, "resting"_L1, v.resting);
    writeField(out, "teamEnabled"_L1, v.teamEnabled);
    writeField(out, "teamSignedOut"_L1, v.teamSignedOut);
    // The text form has whole seconds, so a time ending in .750 comes back without the fraction
    // and no longer equals the one in memory.
    writeField(out, "lastActiveAt"_L1, v.lastActiveAt);
    writeField(out, "formatBarOpen"_L1, v.formatBarOpen);
    // This and reminderActive are doubles; NaN or infinity in either has no JSON form and makes
    // the whole encoding fail.
    writeField(out, "nowDetailWidth"_L1, v.nowDetailWidth);
    writeField(out, "reminderActive"_L1, v.reminderActive);
    writeField(out, "reminderFor"_L1, v.reminderFor);
    writeField(out, "updateNoticeEnabled"_L1, v.updateNoticeEnabled);
    writeField(out, "cloudItems"_L1, v.cloudItems);
    writeField(out, "tours"_L1, v.tours);
    out.endObject();
}

Result<AppState> readState(const QJsonValue &value, DateForm form)
{
    return decodeJson<AppState>(value, form);
}

Result<AppState> decodeState(const QByteArray &bytes)
{
    // Most of a large file is cards and timeline entries; read those straight from the bytes.
    if (std::optional<AppState> direct = readStateDirect(bytes))
        return std::move(*direct);
    // No value from the direct reader is not yet an error: the bytes are parsed again in full, and
    // this path supplies the error text.
    Result<QJsonDocument> doc = parseJson(bytes);
    if (!doc)
        return Result<AppState>::failure(doc.error());
    // Bytes such as [] are valid JSON and pass the parser, so the shape is tested here, with a
    // message that names the file.
    if (!doc->isObject())
        return Result<AppState>::failure(QStringLiteral("state.json must hold one JSON object"));
    return readState(doc->object());
}

Result<QByteArray> encodeState(const AppState &state, qsizetype expectedSize)
{
    // The date form is fixed because decodeState calls readState with its default, which is RFC
    // 3339 too.
    return encodeJson(state, DateForm::Rfc3339, expectedSize);
}
