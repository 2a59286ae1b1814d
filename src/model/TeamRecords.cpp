/*
 * Makes new team records with fresh ids and converts records to and from JSON. Each reader checks
 * that the value is an object, then fetches fields by key through a JsonFields and stops at the
 * first read that reports failure. Each writer puts out the same keys between beginObject and
 * endObject. Reader and writer spell their keys separately, so a field added to a struct must go
 * into both, and into fields() in the header, or it is lost on a round trip or ignored by
 * equality.
 */
#include "model/TeamRecords.h"

#include "model/Clock.h"

using namespace Qt::Literals::StringLiterals;

// The optional fields stay unset, so a new card has no assignee and isDone() is false.
TeamCard TeamCard::create(const QString &text, const QString &note)
{
    TeamCard c;
    c.id = QUuid::createUuid();
    c.text = text;
    c.note = note;
    c.createdAt = Clock::now();
    return c;
}

// Only id and name are filled: userID stays unset, and folder and now stay empty strings.
TeamMember TeamMember::create(const QString &name)
{
    TeamMember m;
    m.id = QUuid::createUuid();
    m.name = name;
    return m;
}

Team Team::create(const QString &name)
{
    Team t;
    t.id = QUuid::createUuid();
    t.name = name;
    return t;
}

// The && chain ends at the first failed read, and out is not reset beforehand. After a false
// return it can hold a mix of new and earlier values, so callers should use it only on true.
bool readValue(const QJsonValue &v, TeamCard &out, JsonIn &in)
{
    if (!expectObject(v, in))
        return false;
    const QJsonObject o = v.toObject();
    JsonFields f(o, in);
    return f.required("id"_L1, out.id) && f.required("text"_L1, out.text) && f.required("note"_L1, out.note)
        && f.required("createdAt"_L1, out.createdAt) && f.optional("assignee"_L1, out.assignee)
        && f.optional("askFrom"_L1, out.askFrom) && f.optional("askTo"_L1, out.askTo)
        && f.optional("doer"_L1, out.doer) && f.optional("doneBy"_L1, out.doneBy)
        && f.optional("doneAt"_L1, out.doneAt) && f.optional("assigneeID"_L1, out.assigneeID)
        && f.optional("askFromID"_L1, out.askFromID) && f.optional("askToID"_L1, out.askToID)
        && f.optional("doneByID"_L1, out.doneByID);
}

bool readValue(const QJsonValue &v, TeamFolder &out, JsonIn &in)
{
    if (!expectObject(v, in))
        return false;
    const QJsonObject o = v.toObject();
    JsonFields f(o, in);
    return f.required("name"_L1, out.name) && f.required("cards"_L1, out.cards);
}

bool readValue(const QJsonValue &v, TeamMember &out, JsonIn &in)
{
    if (!expectObject(v, in))
        return false;
    const QJsonObject o = v.toObject();
    JsonFields f(o, in);
    return f.required("id"_L1, out.id) && f.optional("userID"_L1, out.userID) && f.required("name"_L1, out.name)
        && f.required("folder"_L1, out.folder) && f.required("now"_L1, out.now)
        && f.optional("status"_L1, out.status) && f.optional("since"_L1, out.since)
        && f.optional("photoAt"_L1, out.photoAt);
}

// Unlike the other readers, this one clears out first and reads the id apart from the chain,
// because a team without an id is still accepted.
bool readValue(const QJsonValue &v, Team &out, JsonIn &in)
{
    if (!expectObject(v, in))
        return false;
    const QJsonObject o = v.toObject();
    JsonFields f(o, in);
    // Start from defaults, so a field that the reads below leave untouched cannot keep a value
    // from the caller's old team.
    out = Team();
    std::optional<QUuid> id;
    if (!f.optional("id"_L1, id))
        return false;
    // The fresh id is random, so reading the same text without an id twice gives two teams that
    // compare unequal. Save the team after reading if its id must last.
    out.id = id ? *id : QUuid::createUuid();
    return f.required("name"_L1, out.name) && f.lenient("desc"_L1, out.desc)
        && f.lenient("inviteCode"_L1, out.inviteCode) && f.lenient("members"_L1, out.members)
        && f.lenient("invited"_L1, out.invited) && f.lenient("remote"_L1, out.remote)
        && f.lenient("folders"_L1, out.folders) && f.optional("nameBase"_L1, out.nameBase)
        && f.optional("descBase"_L1, out.descBase);
}

// Writes doer along with the rest, so whatever is encoded through here contains that local only
// field.
void writeValue(JsonOut &out, const TeamCard &v)
{
    out.beginObject();
    writeField(out, "id"_L1, v.id);
    writeField(out, "text"_L1, v.text);
    writeField(out, "note"_L1, v.note);
    writeField(out, "createdAt"_L1, v.createdAt);
    writeField(out, "assignee"_L1, v.assignee);
    writeField(out, "askFrom"_L1, v.askFrom);
    writeField(out, "askTo"_L1, v.askTo);
    writeField(out, "doer"_L1, v.doer);
    writeField(out, "doneBy"_L1, v.doneBy);
    writeField(out, "doneAt"_L1, v.doneAt);
    writeField(out, "assigneeID"_L1, v.assigneeID);
    writeField(out, "askFromID"_L1, v.askFromID);
    writeField(out, "askToID"_L1, v.askToID);
    writeField(out, "doneByID"_L1, v.doneByID);
    out.endObject();
}

void writeValue(JsonOut &out, const TeamFolder &v)
{
    out.beginObject();
    writeField(out, "name"_L1, v.name);
    writeField(out, "cards"_L1, v.cards);
    out.endObject();
}

void writeValue(JsonOut &out, const TeamMember &v)
{
    out.beginObject();
    writeField(out, "id"_L1, v.id);
    writeField(out, "userID"_L1, v.userID);
    writeField(out, "name"_L1, v.name);
    writeField(out, "folder"_L1, v.folder);
    writeField(out, "now"_L1, v.now);
    writeField(out, "status"_L1, v.status);
    writeField(out, "since"_L1, v.since);
    writeField(out, "photoAt"_L1, v.photoAt);
    out.endObject();
}

void writeValue(JsonOut &out, const Team &v)
{
    out.beginObject();
    writeField(out, "id"_L1, v.id);
    writeField(out, "name"_L1, v.name);
    writeField(out, "desc"_L1, v.desc);
    writeField(out, "inviteCode"_L1, v.inviteCode);
    writeField(out, "members"_L1, v.members);
    writeField(out, "invited"_L1, v.invited);
    writeField(out, "remote"_L1, v.remote);
    writeField(out, "folders"_L1, v.folders);
    writeField(out, "nameBase"_L1, v.nameBase);
    writeField(out, "descBase"_L1, v.descBase);
    out.endObject();
}
