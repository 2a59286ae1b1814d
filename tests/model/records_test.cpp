/*
 * Checks how the personal and team records are turned into JSON and back, which keys they need,
 * and when two records are equal. Short JSON texts go through read() to see what is accepted, and
 * records go through encodeJson() and back to see what is kept. Dates have two forms, text with
 * whole seconds and a number of seconds since 2001, and both sides must use the same one. Optional
 * fields are left out when absent, while required ones make the whole read fail when missing.
 */
#include "Fixtures.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace {

// Parses the text as an object and decodes it as T. A refusal comes back in the Result, so tests
// can check for failure as well as for values.
template <typename T>
Result<T> read(const char *json, DateForm form = DateForm::Rfc3339)
{
    return decodeJson<T>(QJsonValue(objectOf(QByteArray(json))), form);
}

// Encodes a value and parses the bytes again, so the keys reported are the ones really written and
// not the ones the record could have.
template <typename T>
QStringList writtenKeys(const T &v, DateForm form = DateForm::Rfc3339)
{
    const Result<QByteArray> bytes = encodeJson(v, form);
    EXPECT_TRUE(bytes.ok());
    return objectOf(*bytes).keys();
}

// Takes a copy and sorts it, so that key lists compare by content whatever order a test names them
// in.
QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

} // namespace

// ---------------------------------------------------------------- personal records

TEST(CardJson, RequiredAndOptionalKeys)
{
    // The note is required even when empty, a null optional counts as absent, and an unknown key
    // is ignored. The next rows each leave out one required key. The last ones show that a present
    // value of the wrong kind fails the record, even for an optional key: a bad filedAt is not
    // silently dropped.
    const struct
    {
        const char *json;
        bool reads;
    } cases[] = {
        {R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"a","createdAt":"2026-03-03T05:05:00Z","note":""})", true},
        {R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"a","createdAt":"2026-03-03T05:05:00Z","note":"","filedAt":null})", true},
        {R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"a","createdAt":"2026-03-03T05:05:00Z","note":"","color":1})", true},
        {R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"a","createdAt":"2026-03-03T05:05:00Z"})", false},
        {R"({"text":"a","createdAt":"2026-03-03T05:05:00Z","note":""})", false},
        {R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","createdAt":"2026-03-03T05:05:00Z","note":""})", false},
        {R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"a","note":""})", false},
        {R"({"id":"not-a-uuid","text":"a","createdAt":"2026-03-03T05:05:00Z","note":""})", false},
        {R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"a","createdAt":"2026-03-03T05:05:00Z","note":"","filedAt":"yesterday"})", false},
        {R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"a","createdAt":"2026-03-03T05:05:00Z","note":"","teamFolder":7})", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(read<Card>(c.json).ok(), c.reads) << c.json;

    // Index 1 is the row with a null filedAt, so that row has to stay second in the table.
    const Card card = *read<Card>(cases[1].json);
    EXPECT_FALSE(card.filedAt);
}

TEST(CardJson, PlainCardIsWrittenWithFourKeys)
{
    Card c = Card::create(u"a"_s);
    // None of the optional fields is set, and none appears as null either.
    EXPECT_EQ(sorted(writtenKeys(c)), sorted({u"id"_s, u"text"_s, u"createdAt"_s, u"note"_s}));
    EXPECT_EQ(Uuid::parse(objectOf(*encodeJson(c)).value("id"_L1).toString()), c.id);
    EXPECT_EQ(objectOf(*encodeJson(c)).value("id"_L1).toString(), Uuid::text(c.id)); // upper case
}

TEST(CardJson, FullCardRoundTrips)
{
    // All nine fields are set, so a key missing from the writer or the reader shows up as a wrong
    // count or an unequal copy. The dates are whole seconds because the text form drops fractions,
    // and a fraction would make the copy differ.
    Card c;
    c.id = QUuid::fromString(QLatin1StringView(kId1));
    c.text = u"보고서"_s;
    c.createdAt = utc("2026-03-01T00:00:00Z");
    c.filedAt = utc("2026-03-02T00:00:00Z");
    c.lastReadAt = utc("2026-03-03T00:00:00Z");
    c.note = u"- [ ] a"_s;
    c.teamID = QUuid::fromString(QLatin1StringView(kId2));
    c.teamFolder = u"팀 폴더"_s;
    TeamCard tc = TeamCard::create(u"x"_s);
    // Replaces the date given at creation with a whole second, for the same reason as the card's
    // own dates.
    tc.createdAt = utc("2026-03-01T00:00:00Z");
    tc.doer = u"나"_s;
    c.teamCard = tc;
    EXPECT_EQ(writtenKeys(c).size(), 9);
    const Result<Card> back = decodeJson<Card>(QJsonValue(objectOf(*encodeJson(c))));
    ASSERT_TRUE(back.ok()) << back.error().toStdString();
    EXPECT_TRUE(*back == c);

    // The change lies inside the nested team card, so equality has to compare its contents and not
    // just whether there is one.
    Card other = c;
    other.teamCard->note = u"changed"_s;
    EXPECT_FALSE(other == c);
}

TEST(CloudItemJson, StoredUnderWhere)
{
    CloudItem item = CloudItem::create(u"생각"_s, u"나 · 모아둔 일"_s);
    // Fixed to a whole second so that the item read back can equal this one.
    item.at = utc("2026-03-03T05:05:00Z");
    const QJsonObject o = objectOf(*encodeJson(item));
    EXPECT_TRUE(o.contains("where"_L1));
    EXPECT_FALSE(o.contains("where_"_L1));
    EXPECT_TRUE(*decodeJson<CloudItem>(QJsonValue(o)) == item);
    // The C++ field name is not accepted as a key: without "where" the record is incomplete.
    EXPECT_FALSE(read<CloudItem>(R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"a","where_":"x",
        "at":"2026-03-03T05:05:00Z"})").ok());
}

TEST(HistoryJson, StateIsItsKoreanText)
{
    const struct
    {
        // JSON source rather than plain text, so the quotes are part of it and the bare 0 can
        // stand for a number.
        const char *state;
        std::optional<HistoryState> expected;
    } cases[] = {
        {"\"끝냄\"", HistoryState::done}, {"\"중단\"", HistoryState::paused}, {"\"done\"", std::nullopt},
        {"\"paused\"", std::nullopt},     {"\"\"", std::nullopt},             {"0", std::nullopt},
        // Decomposed Hangul names the same state; it is written back composed.
        {R"("\u1101\u1173\u11c0\u1102\u1162\u11b7")", HistoryState::done},
        {R"("\u110c\u116e\u11bc\u1103\u1161\u11ab")", HistoryState::paused},
        {R"("\u110c\u116e\u11bc")", std::nullopt}, // a decomposed prefix is no state
    };
    for (const auto &c : cases) {
        // The record is complete apart from its state, so only the state can decide whether it
        // reads.
        const QByteArray json = QByteArray(R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","folder":"","title":"t",
            "at":"2026-03-03T05:05:00Z","endedAt":"2026-03-03T05:06:00Z","context":"","state":)")
            + c.state + "}";
        const Result<HistoryItem> r = read<HistoryItem>(json.constData());
        EXPECT_EQ(r.ok(), c.expected.has_value()) << c.state;
        // The state is looked at only after a successful read, when both the result and the
        // expected value exist.
        if (r.ok()) {
            EXPECT_EQ(r->state, *c.expected);
            EXPECT_EQ(objectOf(*encodeJson(*r)).value("state"_L1).toString(),
                      historyStateText(*c.expected));
        }
    }
}

TEST(NowItemJson, OptionalIdsAreWrittenOnlyWhenPresent)
{
    // The three optionals at the end are empty, leaving four keys. Setting cardID below adds
    // exactly one.
    NowItem n{u"f"_s, u"t"_s, u""_s, utc("2026-03-03T05:05:00Z"), std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(writtenKeys(n).size(), 4);
    NowItem m = n;
    m.cardID = QUuid::createUuid();
    EXPECT_EQ(writtenKeys(m).size(), 5);
    EXPECT_FALSE(m == n); // differ only in whether cardID is present
}

TEST(FolderLabel, Table)
{
    // One random id serves for both fields, since the label depends on whether an id is present
    // and not on its value.
    const QUuid someId = QUuid::createUuid();
    const struct
    {
        QString folder;
        bool teamCard;
        bool teamIdOnly;
        QString expected;
    } cases[] = {
        {u""_s, false, false, u"모아둔 일"_s},
        {u"—"_s, false, false, u"모아둔 일"_s},
        {u"—"_s, true, false, u"모아둔 일"_s},
        {u"기본"_s, false, false, u"모아둔 일"_s},
        {u"기본"_s, false, true, u"모아둔 일"_s},
        {u"기본"_s, true, false, u"기본"_s},
        {u"모아둔 일"_s, false, false, u"모아둔 일"_s},
        {u"일"_s, false, false, u"일"_s},
        {u" 기본"_s, false, false, u" 기본"_s},
        {u"——"_s, false, false, u"——"_s},
        {u"기본"_s.normalized(QString::NormalizationForm_D), false, false, u"모아둔 일"_s},
    };
    // Empty text, a single dash and "기본" all show as "모아둔 일". A team card id keeps "기본" as a real
    // folder name but does not change the dash, and a team id alone has no effect. Apart from
    // Unicode composition the match is exact: a leading space or a second dash makes an ordinary
    // name.
    for (const auto &c : cases) {
        NowItem n;
        n.folder = c.folder;
        if (c.teamCard)
            n.teamCardID = someId;
        if (c.teamIdOnly)
            n.teamID = someId;
        EXPECT_EQ(n.folderLabel(), c.expected) << c.folder.toStdString();
        // Only the team card id makes an item a team item; a team id alone does not.
        EXPECT_EQ(n.isTeam(), c.teamCard);
        // A history item with the same folder and ids must give the same name, so the two
        // functions have to change together.
        HistoryItem h;
        h.folder = c.folder;
        h.teamCardID = n.teamCardID;
        h.teamID = n.teamID;
        EXPECT_EQ(h.folderName(), c.expected) << c.folder.toStdString();
    }
}

// ---------------------------------------------------------------- team records

TEST(TeamJson, OnlyNameIsRequired)
{
    const Result<Team> a = read<Team>(R"({"name":"A"})");
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(a->name, u"A"_s);
    EXPECT_FALSE(a->id.isNull());
    EXPECT_TRUE(a->desc.isEmpty() && a->inviteCode.isEmpty() && a->members.isEmpty() && a->invited.isEmpty()
                && !a->remote && a->folders.isEmpty());
    // An id is made up on each read when the file has none, so two reads of the same text give
    // teams that differ.
    EXPECT_NE(read<Team>(R"({"name":"A"})")->id, a->id); // a fresh id each time

    // Null reads like a missing key for everything but the name, and a null id is replaced by a
    // new one.
    const Result<Team> nulls = read<Team>(R"({"name":"A","id":null,"desc":null,"inviteCode":null,"members":null,
        "invited":null,"remote":null,"folders":null})");
    ASSERT_TRUE(nulls.ok());
    EXPECT_TRUE(nulls->desc.isEmpty() && !nulls->remote && nulls->folders.isEmpty() && !nulls->id.isNull());

    // Being optional does not excuse a wrong type. Entries inside the lists have required keys of
    // their own: a folder needs its cards, and a member needs both folder and now, even if empty.
    for (const char *bad : {R"({})", R"({"name":null})", R"({"name":"A","remote":"true"})",
                            R"({"name":"A","desc":5})", R"({"name":"A","id":"x"})",
                            R"({"name":"A","folders":[{"name":"f"}]})",
                            R"({"name":"A","members":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"m","now":""}]})",
                            R"({"name":"A","members":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"m","folder":""}]})"})
        EXPECT_FALSE(read<Team>(bad).ok()) << bad;
}

TEST(TeamJson, WritesEveryListEvenWhenEmpty)
{
    Team t = Team::create(u"A"_s);
    const QJsonObject o = objectOf(*encodeJson(t));
    EXPECT_EQ(o.value("members"_L1), QJsonArray());
    EXPECT_EQ(o.value("invited"_L1), QJsonArray());
    EXPECT_EQ(o.value("folders"_L1), QJsonArray());
    EXPECT_EQ(o.value("remote"_L1), QJsonValue(false));
    // The eight are id, name, desc, inviteCode, members, invited, remote and folders. The unsent
    // edit marks are not among them while unset.
    EXPECT_EQ(o.size(), 8);
}

// The unsent marks of a name or description edit: written only while there is one, read back
// as written, and a file without them reads as nothing unsent.
TEST(TeamJson, UnsentEditMarksRoundTrip)
{
    Team t = Team::create(u"A"_s);
    // Present but empty, which is not the same as absent: it must come back as an optional holding
    // an empty string, or the mark would be lost.
    t.descBase = QString();
    t.nameBase = u"옛 이름"_s;
    const Result<Team> back = decodeJson<Team>(QJsonValue(objectOf(*encodeJson(t))));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->nameBase, std::optional<QString>(u"옛 이름"_s));
    EXPECT_EQ(back->descBase, std::optional<QString>(QString()));
    EXPECT_EQ(*back, t);
    const Result<Team> old = read<Team>(R"({"name":"A","desc":"d"})");
    ASSERT_TRUE(old.ok());
    EXPECT_FALSE(old->nameBase || old->descBase);
}

TEST(TeamCardJson, StrictReadingAndMinimalWriting)
{
    // The first text lacks the note and the second the date; both are required of a team card.
    EXPECT_FALSE(read<TeamCard>(R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"x",
        "createdAt":"2026-03-03T05:05:00Z"})").ok());
    EXPECT_FALSE(read<TeamCard>(R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"x","note":""})").ok());
    TeamCard c = TeamCard::create(u"x"_s);
    EXPECT_EQ(sorted(writtenKeys(c)), sorted({u"id"_s, u"text"_s, u"note"_s, u"createdAt"_s}));
}

// A name in doneBy without a date does not finish a card, and a date without a name does.
TEST(TeamCardJson, DoneDependsOnDoneAtOnly)
{
    TeamCard c = TeamCard::create(u"x"_s);
    c.doneBy = u"민수"_s;
    EXPECT_FALSE(c.isDone());
    c.doneBy.reset();
    c.doneAt = Clock::now();
    EXPECT_TRUE(c.isDone());
}

// An absent user id leaves its key out when written, but a null one is still understood when read.
TEST(TeamMemberJson, UserIdAbsentIsNeverNull)
{
    TeamMember m = TeamMember::create(u"m"_s);
    EXPECT_FALSE(writtenKeys(m).contains(u"userID"_s));
    const Result<TeamMember> r = read<TeamMember>(R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","userID":null,
        "name":"m","folder":"","now":""})");
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r->userID);
}

TEST(TeamEquality, FieldByField)
{
    TeamCard a = TeamCard::create(u"x"_s);
    // A copy shares the id and dates, so the doer is the only difference the comparison can find.
    TeamCard b = a;
    b.doer = u"민수"_s;
    EXPECT_FALSE(a == b);

    Team t = Team::create(u"팀"_s);
    t.folders = {TeamFolder{u"a"_s, {}}, TeamFolder{u"b"_s, {}}};
    Team swapped = t;
    // The order of folders is part of a team's value: the same folders in another order make a
    // different team.
    std::swap(swapped.folders[0], swapped.folders[1]);
    EXPECT_FALSE(t == swapped);

    Team nfd = t;
    // The decomposed name has different code units but is canonically the same text, so the teams
    // still compare equal.
    nfd.name = t.name.normalized(QString::NormalizationForm_D);
    EXPECT_TRUE(t == nfd);
}

TEST(TeamSyncForm, DatesAreSecondsSince2001)
{
    TeamFolder f{u"폴더"_s, {TeamCard::create(u"x"_s)}};
    // One day and a quarter second after the start of 2001: 86400 + 0.25 = 86400.25. A quarter is
    // exact in binary, so the fraction itself adds no rounding.
    f.cards[0].createdAt = utc("2001-01-02T00:00:00.250Z");
    f.cards[0].doneAt = utc("2026-03-03T05:05:00Z");
    const QJsonObject o = objectOf(*encodeJson(f, DateForm::ReferenceSeconds));
    const QJsonObject card = o.value("cards"_L1).toArray().at(0).toObject();
    EXPECT_DOUBLE_EQ(card.value("createdAt"_L1).toDouble(), 86400.25);
    // The form is not recorded in the JSON, so the reader has to be told the one used for writing.
    const Result<TeamFolder> back = decodeJson<TeamFolder>(QJsonValue(o), DateForm::ReferenceSeconds);
    ASSERT_TRUE(back.ok()) << back.error().toStdString();
    EXPECT_TRUE(*back == f); // milliseconds survive in this form
    // Text dates do not read in the number form and the reverse.
    EXPECT_FALSE(decodeJson<TeamFolder>(QJsonValue(o), DateForm::Rfc3339).ok());
}
