/*
 * Checks how AppState is read from JSON by decodeState, written by encodeState and compared by ==.
 * The tests run from defaults through tables of accepted and refused input to writing, round trips
 * and equality across spellings of Hangul. Small helpers turn a literal into a state and a state
 * back into a JSON object, so that a test can look at either side. A state without a lastActiveAt
 * takes the current moment, so tests that compare whole states either hold the clock still, give
 * the date in the JSON or copy it across. Dates are saved in whole seconds, which is why the
 * fixtures for a round trip avoid fractions unless the fraction is the point.
 */
#include "Fixtures.h"

#include "model/testing/LargeState.h"

#include <QJsonArray>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// The literal is measured up to its terminating zero, so a fixture with a zero byte inside would
// be cut short there; such input has to go to decodeState as a sized QByteArray.
Result<AppState> decode(const char *json)
{
    return decodeState(QByteArray(json));
}

// For fixtures that are expected to read. It returns a value, so it can't use ASSERT, which needs
// a void function: a failed reading is recorded with its JSON and message, and the test goes on
// with a default state. Later expectations may then fail as well; the first failure is the one to
// look at.
AppState mustDecode(const char *json)
{
    Result<AppState> r = decode(json);
    EXPECT_TRUE(r.ok()) << json << " -> " << r.error().toStdString();
    return r.ok() ? *r : AppState();
}

// Encodes the state and parses the bytes again, so that tests can ask for single keys. QJsonObject
// keeps its keys sorted, so the order in which the writer put them is lost here; a test about
// order or spacing has to look at the bytes of encodeState itself.
QJsonObject written(const AppState &s)
{
    Result<QByteArray> bytes = encodeState(s);
    EXPECT_TRUE(bytes.ok()) << bytes.error().toStdString();
    return objectOf(*bytes);
}

} // namespace

TEST(StateDefaults, EmptyObjectReadsAsDefaultState)
{
    // The clock has to be replaced before the reading, because "{}" holds no lastActiveAt and the
    // reader fills it from the current time.
    FakeClock clock(utc("2026-03-03T05:05:00Z"));
    ScopedClock scoped(clock);
    const AppState s = mustDecode("{}");
    EXPECT_EQ(s.version, 3);
    EXPECT_EQ(s.accent, u"#a2581f"_s);
    EXPECT_EQ(s.nowDetailWidth, 380);
    EXPECT_TRUE(s.watcherEnabled && s.formatBarOpen && s.updateNoticeEnabled);
    EXPECT_FALSE(s.onboarded || s.teamEnabled || s.teamSignedOut);
    EXPECT_EQ(s.reminderActive, 0);
    EXPECT_TRUE(s.userName.isEmpty() && s.userEmail.isEmpty());
    EXPECT_TRUE(s.inbox.isEmpty() && s.folderOrder.isEmpty() && s.folders.isEmpty() && s.folderMeta.isEmpty()
                && s.sharedFolders.isEmpty() && s.trash.isEmpty() && s.history.isEmpty() && s.requests.isEmpty()
                && s.decisions.isEmpty() && s.teams.isEmpty() && s.cloudItems.isEmpty() && s.tours.isEmpty());
    // These six are optionals: a missing key leaves them without a value instead of giving them a
    // default one.
    EXPECT_FALSE(s.now || s.activeTeamID || s.myStatus || s.remindAfterMinutes || s.resting || s.reminderFor);
    EXPECT_EQ(s.lastActiveAt, clock.currentTime()); // the moment of reading
    // Holds because the fake clock stands still: the state read above and the one constructed here
    // get the same lastActiveAt.
    EXPECT_TRUE(s == AppState());
}

// The state has 31 fields. The six optionals without a value are left out and the other 25 are
// written even when they hold their defaults, so a new field that isn't optional raises this
// count.
TEST(StateDefaults, DefaultStateIsWrittenWith25Keys)
{
    const QJsonObject o = written(AppState());
    EXPECT_EQ(o.size(), 25);
    for (const char *absent : {"now", "activeTeamID", "myStatus", "remindAfterMinutes", "resting", "reminderFor"})
        EXPECT_FALSE(o.contains(QLatin1StringView(absent))) << absent;
    EXPECT_EQ(o.value("nowDetailWidth"_L1).toDouble(), 380);
    // An empty list is written as [] and an empty map as {}, not left out.
    EXPECT_EQ(o.value("inbox"_L1), QJsonArray());
    EXPECT_TRUE(o.value("folders"_L1).isObject());
}

TEST(StateDefaults, TwoDefaultStatesMadeAtDifferentMomentsDiffer)
{
    FakeClock clock;
    ScopedClock scoped(clock);
    const AppState a;
    // One millisecond is enough: == compares lastActiveAt more finely than the whole seconds that
    // are saved. This is the reason for the fixed dates and copied dates in the other tests.
    clock.advanceMSecs(1);
    EXPECT_FALSE(a == AppState());
}

// Each fixture reads; `check` looks at the one thing it is about.
struct LenientCase
{
    // Serves twice: in the failure message and, with its punctuation replaced, as part of the
    // test's name.
    const char *name;
    const char *json;
    // A plain function pointer, so the lambdas in the table can't capture anything; what they
    // compare with must come from the state passed in or be built inside.
    bool (*check)(const AppState &);
};

// What the reader puts up with: null standing for a missing value, keys it doesn't know, values
// out of any sensible range, whole numbers written as 30.0, UUIDs in lower case, dates with an
// offset (14:05 at +09:00 is 05:05 UTC) and repeated cards. Narrowing any of these would turn away
// files that read today.
const LenientCase kLenient[] = {
    {"version null is 3", R"({"version":null})", [](const AppState &s) { return s.version == 3; }},
    {"now null is no now item", R"({"now":null})", [](const AppState &s) { return !s.now; }},
    {"remindAfterMinutes null is no value", R"({"remindAfterMinutes":null})",
     [](const AppState &s) { return !s.remindAfterMinutes; }},
    {"null list is empty", R"({"inbox":null,"folders":null,"teams":null})",
     [](const AppState &s) { return s.inbox.isEmpty() && s.folders.isEmpty() && s.teams.isEmpty(); }},
    {"two keys, defaults elsewhere", R"({"onboarded":true,"accent":"#3f7d5e"})",
     [](const AppState &s) {
         // The expected state is a default one with the two given keys set, which shows that
         // nothing else was touched. The JSON has no lastActiveAt and the real clock runs here, so
         // that field is copied from the state under test; otherwise the two moments could differ.
         AppState d;
         d.onboarded = true;
         d.accent = u"#3f7d5e"_s;
         d.lastActiveAt = s.lastActiveAt;
         return s == d;
     }},
    {"unknown keys are ignored", R"({"color":1,"future":{"x":[1,2]},"version":5})",
     [](const AppState &s) { return s.version == 5; }},
    {"values are not range-checked", R"({"version":99,"nowDetailWidth":-4.5,"accent":"blue"})",
     [](const AppState &s) { return s.version == 99 && s.nowDetailWidth == -4.5 && s.accent == u"blue"_s; }},
    {"a double accepts a whole number", R"({"reminderActive":12})",
     [](const AppState &s) { return s.reminderActive == 12.0; }},
    {"an integer written as 30.0 is 30", R"({"remindAfterMinutes":30.0})",
     [](const AppState &s) { return s.remindAfterMinutes == 30; }},
    {"resting false stays false", R"({"resting":false})",
     [](const AppState &s) { return s.resting == std::optional<bool>(false); }},
    {"UUIDs read in lower case", R"({"activeTeamID":"6f9619ff-8b86-d011-b42d-00c04fc964ff"})",
     [](const AppState &s) { return s.activeTeamID == QUuid::fromString(QLatin1StringView(kId1)); }},
    {"dates with an offset are instants", R"({"lastActiveAt":"2026-03-03T14:05:00+09:00"})",
     [](const AppState &s) { return s.lastActiveAt == utc("2026-03-03T05:05:00Z"); }},
    {"duplicate cards pass", R"({"inbox":[
        {"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"a","createdAt":"2026-03-03T05:05:00Z","note":""},
        {"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"a","createdAt":"2026-03-03T05:05:00Z","note":""}]})",
     [](const AppState &s) { return s.inbox.size() == 2; }},
};

// Empty on purpose: it ties the parameter type to the suite name that TEST_P and
// INSTANTIATE_TEST_SUITE_P refer to.
class StateLenientRead : public ::testing::TestWithParam<LenientCase>
{
};

TEST_P(StateLenientRead, Reads)
{
    const LenientCase &c = GetParam();
    const AppState s = mustDecode(c.json);
    EXPECT_TRUE(c.check(s)) << c.name;
}

// GoogleTest accepts letters, digits and underscores in a parameter's name and wants the names
// unique. "version null is 3" becomes "version_null_is_3"; two case names that differ in
// punctuation alone would collide.
INSTANTIATE_TEST_SUITE_P(Fixtures, StateLenientRead, ::testing::ValuesIn(kLenient),
                         [](const auto &info) {
                             std::string n;
                             // The cast matters: std::isalnum is undefined for a negative char,
                             // which a non-ASCII byte can be.
                             for (const char *p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

// Every fixture must fail the whole reading; `where` is a piece of the message
// that names the place of the fault.
struct FailCase
{
    const char *json;
    // Looked for anywhere in the message, so "version" passes whatever the fault is said to be.
    // The full wording is checked for some cases in StateFailingMessage.
    const char *where;
};

// Wrong types, numbers that aren't whole or don't fit (1e300 is whole but beyond any integer
// type), dates with fractions or without the T and Z, UUIDs in braces or without hyphens, and
// required fields that are missing. Places are written as a path with positions from zero: in
// ["a",1] the number is folderOrder[1], and a map entry is named by its quoted key. In the
// cloudItems case "where_" is merely an unknown key; the fault is that "where" is missing.
const FailCase kFailing[] = {
    {R"({"version":"3"})", "version"},
    {R"({"version":3.5})", "version"},
    {R"({"version":1e300})", "version"},
    {R"({"onboarded":"true"})", "onboarded"},
    {R"({"onboarded":1})", "onboarded"},
    {R"({"inbox":{}})", "inbox"},
    {R"({"folders":[]})", "folders"},
    {R"({"folderOrder":["a",1]})", "folderOrder[1]"},
    {R"({"accent":0})", "accent"},
    {R"({"lastActiveAt":"2026-03-03T05:05:00.250Z"})", "lastActiveAt"},
    {R"({"lastActiveAt":"2026-03-03 05:05:00"})", "lastActiveAt"},
    {R"({"lastActiveAt":1234})", "lastActiveAt"},
    {R"({"lastActiveAt":"0000-01-01T00:00:00Z"})", "lastActiveAt"}, // could never be saved again
    {R"({"activeTeamID":"{6F9619FF-8B86-D011-B42D-00C04FC964FF}"})", "activeTeamID"},
    {R"({"activeTeamID":"6F9619FF8B86D011B42D00C04FC964FF"})", "activeTeamID"},
    {R"({"inbox":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"a","createdAt":"2026-03-03T05:05:00Z"}]})",
     "inbox[0].note"},
    {R"({"inbox":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":null,"createdAt":"2026-03-03T05:05:00Z","note":""}]})",
     "inbox[0].text"},
    {R"({"history":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","folder":"","title":"t",
        "at":"2026-03-03T05:05:00Z","endedAt":"2026-03-03T05:06:00Z","state":"done","context":""}]})",
     "history[0].state"},
    {R"({"requests":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","from":"a","fromFolder":"f","text":"t",
        "body":[],"context":"","at":"2026-03-03T05:05:00Z","seen":false}]})",
     "requests[0].replies"},
    {R"({"decisions":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","title":"t","askedBy":"a",
        "at":"2026-03-03T05:05:00Z","body":[],"candidates":[],
        "opinions":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","quote":"q","name":"n","text":"t","me":true}]}]})",
     "decisions[0].opinions[0].side"},
    {R"({"folders":{"일":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"a",
        "createdAt":"2026-03-03T05:05:00Z","note":"","teamCard":{"id":"0C7E5A4E-1D2B-4C3A-9F8E-7D6C5B4A3F21",
        "text":"x","note":"","createdAt":"2026-03-03T05:05:00Z","doneAt":false}}]}})",
     "folders[\"일\"][0].teamCard.doneAt"},
    {R"({"teams":[{"name":"A","folders":[{"name":"f","cards":[{"id":"0C7E5A4E-1D2B-4C3A-9F8E-7D6C5B4A3F21",
        "text":"x","createdAt":"2026-03-03T05:05:00Z"}]}]}]})",
     "teams[0].folders[0].cards[0].note"},
    {R"({"cloudItems":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"a","where_":"x","at":"2026-03-03T05:05:00Z"}]})",
     "cloudItems[0].where"},
    // The composed and the decomposed spelling of one folder with different descriptions:
    // neither can be dropped, so the file is not read.
    {R"({"folderMeta":{"회의":{"desc":"a","pinned":false},"\u1112\u116c\u110b\u1174":{"desc":"b","pinned":false}}})",
     "folderMeta[\"회의\"]: another key names the same folder"},
};

class StateFailingRead : public ::testing::TestWithParam<FailCase>
{
};

TEST_P(StateFailingRead, FailsWholeStateNamingThePlace)
{
    const Result<AppState> r = decode(GetParam().json);
    // Must stop the test here, since the next line asks for the error of a result that has one
    // only when the reading failed.
    ASSERT_FALSE(r.ok()) << GetParam().json;
    EXPECT_TRUE(r.error().contains(QString::fromUtf8(GetParam().where))) << r.error().toStdString();
}

// No name generator is given, so the cases are numbered from 0 in table order. Putting a case in
// the middle shifts the numbers of those after it.
INSTANTIATE_TEST_SUITE_P(Fixtures, StateFailingRead, ::testing::ValuesIn(kFailing));

// The whole message, for the kinds of fault a reader tells apart.
TEST(StateFailingMessage, NamesPlaceAndFault)
{
    // The fields of a card apart from its text, without the braces, so that a case can leave the
    // text out, make it null or add a field of its own around this piece.
    const char *const card = R"("id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","createdAt":"2026-03-03T05:05:00Z","note":"")";
    const struct
    {
        // A QByteArray rather than a literal, because some cases are joined from pieces at run
        // time.
        QByteArray json;
        const char *message;
    } cases[] = {
        {R"({"version":"3"})", "version: expected a whole number, found a string"},
        {R"({"version":3.5})", "version: expected a whole number, found 3.5"},
        {R"({"onboarded":1})", "onboarded: expected a boolean, found a number"},
        {R"({"nowDetailWidth":true})", "nowDetailWidth: expected a number, found a boolean"},
        {R"({"folderOrder":["a",{}]})", "folderOrder[1]: expected a string, found an object"},
        {R"({"inbox":{}})", "inbox: expected an array, found an object"},
        {R"({"inbox":[1]})", "inbox[0]: expected an object, found a number"},
        {R"({"activeTeamID":7})", "activeTeamID: expected a UUID string, found a number"},
        {R"({"activeTeamID":"6F9619FF"})", "activeTeamID: not a UUID: \"6F9619FF\""},
        {R"({"lastActiveAt":"2026-02-30T00:00:00Z"})",
         "lastActiveAt: not a date of the form 2026-03-03T05:05:00Z: \"2026-02-30T00:00:00Z\""},
        {R"({"lastActiveAt":[]})", "lastActiveAt: expected a date string, found an array"},
        {QByteArray(R"({"inbox":[{)") + card + "}]}", "inbox[0].text: required, missing"},
        {QByteArray(R"({"inbox":[{"text":null,)") + card + "}]}", "inbox[0].text: required, found null"},
        // The first faulty field in reading order is the one named.
        {R"({"inbox":[{"text":1,"id":"x","createdAt":"2026-03-03T05:05:00Z","note":"","filedAt":2}]})",
         "inbox[0].id: not a UUID: \"x\""},
        {QByteArray(R"({"folders":{"f":[{"text":"a",)") + card + R"(,"lastReadAt":false}]}})",
         "folders[\"f\"][0].lastReadAt: expected a date string, found a boolean"},
        {R"({"folderMeta":{"f":null}})", "folderMeta[\"f\"]: expected an object, found null"},
    };
    // Compared whole, so a change of wording in the reader has to be made here too. Expected
    // messages go through fromUtf8 because the comparison is between QStrings.
    for (const auto &c : cases) {
        const Result<AppState> r = decodeState(c.json);
        ASSERT_FALSE(r.ok()) << c.json.constData();
        EXPECT_EQ(r.error(), QString::fromUtf8(c.message)) << c.json.constData();
    }
}

TEST(StateBadInput, UnreadableBytesFailWithAReason)
{
    // A small state is enough: it has to be real output that can be cut or damaged, not large.
    const AppState big = makeLargeState({.folders = 2, .cards = 10, .history = 3, .teams = 1, .teamCards = 5});
    const QByteArray good = *encodeState(big);
    QByteArray badUtf8 = good;
    // Neither FF nor FE can occur in UTF-8, so the rest of the file stays good and the encoding is
    // the one fault. This relies on the generated state containing the word; without it the
    // replacement would change nothing, the bytes would read and the case would fail.
    badUtf8.replace(QByteArray("카드"), QByteArray("\xff\xfe"));
    // Two reasons are told apart: bytes that don't parse, and JSON whose top level is an array. A
    // bare number counts among the first, since Qt's JSON parser takes just an object or an array
    // at the top level.
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *reason;
    } cases[] = {
        {"not JSON", "hello", "not valid JSON"},
        {"empty file", "", "not valid JSON"},
        {"truncated", good.left(good.size() / 2), "not valid JSON"},
        {"invalid UTF-8", badUtf8, "not valid JSON"},
        {"array, not object", "[]", "one JSON object"},
        {"number, not object", "3", "not valid JSON"},
    };
    for (const auto &c : cases) {
        const Result<AppState> r = decodeState(c.bytes);
        EXPECT_FALSE(r.ok()) << c.name;
        EXPECT_TRUE(r.error().contains(QLatin1StringView(c.reason))) << c.name << ": " << r.error().toStdString();
    }
}

TEST(StateWrite, OptionalFieldsAreWrittenOnlyWithAValue)
{
    AppState s;
    s.remindAfterMinutes = 30;
    // false is a value, not the lack of one, so the key must be written. With remindAfterMinutes
    // that makes 25 + 2 = 27 keys below.
    s.resting = false;
    QJsonObject o = written(s);
    EXPECT_EQ(o.value("remindAfterMinutes"_L1).toInteger(), 30);
    EXPECT_EQ(o.value("resting"_L1), QJsonValue(false));
    EXPECT_EQ(o.size(), 27);

    // The way back: once reset, the keys are gone from the file, and reading it must leave both
    // fields empty instead of filling in something.
    s.remindAfterMinutes.reset();
    s.resting.reset();
    const Result<AppState> back = decodeState(*encodeState(s));
    ASSERT_TRUE(back.ok());
    EXPECT_FALSE(back->remindAfterMinutes); // no value, not 60
    EXPECT_FALSE(back->resting);
}

TEST(StateWrite, UnknownKeysVanishAtTheNextWrite)
{
    // The version is a number other than the default 3 to show that the writer keeps what was read
    // and doesn't put its own in place.
    const AppState s = mustDecode(R"({"color":1,"version":4})");
    const QJsonObject o = written(s);
    EXPECT_FALSE(o.contains("color"_L1));
    EXPECT_EQ(o.value("version"_L1).toInteger(), 4);
}

TEST(StateWrite, OutputIsCompactWithKeysInFieldOrderAndNoNull)
{
    AppState s;
    // The fraction is .789 so that cutting and rounding give different results: :05 is expected
    // below, where rounding would give :06.
    s.lastActiveAt = utc("2026-03-03T05:05:00.789Z");
    const QByteArray bytes = *encodeState(s);
    // Checked on the raw bytes, because a parsed object would have its keys sorted and its spacing
    // gone.
    EXPECT_TRUE(bytes.startsWith(R"({"version":3,"onboarded":false,"userName":"","userEmail":"","accent":"#a2581f","inbox":[])"))
        << bytes.constData();
    // A search for the bare word works because no text in a default state contains it; a state
    // with "null" in a title would fail here wrongly.
    EXPECT_FALSE(bytes.contains("null"));
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_TRUE(bytes.contains(R"("lastActiveAt":"2026-03-03T05:05:00Z")"));
    // A double with a whole value is written without a fraction. The comma in the pattern shows
    // that the number ends there, so 380.0 would not pass.
    EXPECT_TRUE(bytes.contains(R"("nowDetailWidth":380,)"));
}

TEST(StateWrite, ValuesWithoutAJsonFormFailTheWriting)
{
    // JSON has no spelling for NaN, infinity or an invalid date. The writing has to fail as a
    // whole, since a null or a missing key in their place would lose the value or make a file that
    // can't be read.
    AppState nan;
    nan.nowDetailWidth = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(encodeState(nan).ok());

    AppState inf;
    inf.reminderActive = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(encodeState(inf).ok());

    AppState badDate;
    badDate.inbox.append(Card::create(u"x"_s));
    // A default QDateTime is invalid. It sits inside a card to show that a fault in a nested
    // record reaches the result of the whole writing.
    badDate.inbox[0].createdAt = QDateTime();
    const Result<QByteArray> r = encodeState(badDate);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.error().isEmpty());
}

TEST(StateRoundTrip, LargeStateSurvivesWriteAndRead)
{
    // Whole-state equality is possible without a fixed clock because lastActiveAt is in the file;
    // it holds as long as the generated dates have no fractions of a second.
    const AppState s = makeLargeState();
    const Result<QByteArray> bytes = encodeState(s);
    ASSERT_TRUE(bytes.ok()) << bytes.error().toStdString();
    const Result<AppState> back = decodeState(*bytes);
    ASSERT_TRUE(back.ok()) << back.error().toStdString();
    EXPECT_TRUE(*back == s);
    // The same size: nothing was dropped or added on the way (key order may differ).
    EXPECT_EQ(encodeState(*back)->size(), bytes->size());
}

// Every field of the state and of each nested record holds a value other than its
// default, optionals included.
const char *kEveryField = R"({"version":4,"onboarded":true,"userName":"김하늘","userEmail":"sky@example.com",
    "accent":"#123456",
    "now":{"folder":"팀 폴더","title":"팀 일","context":"지금 메모","at":"2026-03-03T05:05:00Z",
        "cardID":"6F9619FF-8B86-D011-B42D-00C04FC964FF","teamID":"0C7E5A4E-1D2B-4C3A-9F8E-7D6C5B4A3F21",
        "teamCardID":"11111111-2222-4333-8444-555555555555"},
    "inbox":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"모은 카드","createdAt":"2026-03-01T00:00:00Z",
        "lastReadAt":"2026-03-02T00:00:00Z","note":"- [ ] 하나"}],
    "folderOrder":["회의","보고"],
    "folders":{"회의":[{"id":"A1B2C3D4-0000-4000-8000-000000000001","text":"회의록","createdAt":"2026-03-01T00:00:00Z",
        "filedAt":"2026-03-01T01:00:00Z","note":""}],"보고":[]},
    "folderMeta":{"회의":{"desc":"매주","pinned":true}},
    "sharedFolders":["회의"],
    "trash":[{"id":"A1B2C3D4-0000-4000-8000-000000000002","text":"버린 팀 카드","createdAt":"2026-03-01T00:00:00Z",
        "filedAt":"2026-03-01T02:00:00Z","lastReadAt":"2026-03-01T03:00:00Z","note":"n",
        "teamID":"0C7E5A4E-1D2B-4C3A-9F8E-7D6C5B4A3F21","teamFolder":"팀 폴더",
        "teamCard":{"id":"A1B2C3D4-0000-4000-8000-000000000003","text":"버린 팀 카드","note":"n",
            "createdAt":"2026-03-01T00:00:00Z","assignee":"민수","askFrom":"지아","askTo":"민수","doer":"민수",
            "doneBy":"민수","doneAt":"2026-03-01T04:00:00Z"}}],
    "history":[{"id":"A1B2C3D4-0000-4000-8000-000000000004","folder":"회의","title":"회의록","at":"2026-03-02T00:00:00Z",
        "endedAt":"2026-03-02T01:00:00Z","state":"중단","context":"c",
        "cardID":"A1B2C3D4-0000-4000-8000-000000000001","teamID":"0C7E5A4E-1D2B-4C3A-9F8E-7D6C5B4A3F21",
        "teamCardID":"11111111-2222-4333-8444-555555555555"}],
    "requests":[{"id":"A1B2C3D4-0000-4000-8000-000000000005","from":"지아","fromFolder":"f","text":"t","body":["b"],
        "context":"c","at":"2026-03-02T00:00:00Z","seen":true,
        "replies":[{"id":"A1B2C3D4-0000-4000-8000-000000000006","name":"민수","text":"r","me":true}]}],
    "decisions":[{"id":"A1B2C3D4-0000-4000-8000-000000000007","title":"t","askedBy":"지아","at":"2026-03-02T00:00:00Z",
        "body":["b"],"candidates":[{"id":"A1B2C3D4-0000-4000-8000-000000000008","label":"l","why":"w"}],
        "opinions":[{"id":"A1B2C3D4-0000-4000-8000-000000000009","quote":"q","name":"민수","text":"t","me":false,
            "side":"A1B2C3D4-0000-4000-8000-000000000008"}],"result":"r","decidedAt":"2026-03-03T00:00:00Z"}],
    "teams":[{"id":"0C7E5A4E-1D2B-4C3A-9F8E-7D6C5B4A3F21","name":"출시","desc":"d","inviteCode":"https://example.com/j/X/",
        "members":[{"id":"A1B2C3D4-0000-4000-8000-00000000000A","userID":"A1B2C3D4-0000-4000-8000-00000000000B",
            "name":"민수","folder":"팀 폴더","now":"팀 일","status":"바쁨","since":"2026-03-03T05:00:00Z",
            "photoAt":"2026-03-03T04:00:00Z"}],
        "invited":["jia@example.com"],"remote":true,
        "folders":[{"name":"팀 폴더","cards":[{"id":"11111111-2222-4333-8444-555555555555","text":"팀 일","note":"",
            "createdAt":"2026-03-01T00:00:00Z","assignee":"민수"}]}]}],
    "activeTeamID":"0C7E5A4E-1D2B-4C3A-9F8E-7D6C5B4A3F21","myStatus":"회의 중","watcherEnabled":false,
    "remindAfterMinutes":45,"resting":true,"teamEnabled":true,"teamSignedOut":true,
    "lastActiveAt":"2026-03-03T06:00:00Z","formatBarOpen":false,"nowDetailWidth":412.5,"reminderActive":95.25,
    "reminderFor":"2026-03-03T05:05:00Z","updateNoticeEnabled":false,
    "cloudItems":[{"id":"A1B2C3D4-0000-4000-8000-00000000000C","text":"생각","where":"회의",
        "at":"2026-03-03T05:30:00Z"}],
    "tours":["team:0C7E5A4E-1D2B-4C3A-9F8E-7D6C5B4A3F21"]})";

TEST(StateRoundTrip, EveryFieldSetSurvivesWriteAndRead)
{
    const AppState s = mustDecode(kEveryField);
    // The fixture really sets all 31 fields away from their defaults.
    const AppState defaults = mustDecode(R"({"lastActiveAt":"2000-01-01T00:00:00Z"})");
    // Guards the fixture: a field added to the state but not to kEveryField would read as its
    // default and slip through the round trip unnoticed. The other state is given a date in 2000,
    // so that lastActiveAt is compared with a known value and not with the moment of reading.
    std::vector<std::size_t> leftAtDefault; // positions in field order
    // Each index is a compile-time constant, as std::get needs, so the fields are walked by
    // unpacking a sequence 0 to N-1 instead of by a loop. The void() gives both branches of the
    // conditional the same type.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((sameValue(std::get<I>(s.fields()), std::get<I>(defaults.fields())) ? leftAtDefault.push_back(I) : void()),
         ...);
    }(std::make_index_sequence<std::tuple_size_v<decltype(s.fields())>>{});
    // front() would be undefined on an empty vector, but GoogleTest evaluates the streamed part
    // just when the expectation fails, and then there is an element. Positions count from 0, hence
    // the + 1.
    EXPECT_TRUE(leftAtDefault.empty()) << "first field left at its default: #" << leftAtDefault.front() + 1;

    // Written back with exactly the keys and values it was read from, and read again as equal.
    const Result<QByteArray> bytes = encodeState(s);
    ASSERT_TRUE(bytes.ok()) << bytes.error().toStdString();
    // Parsing sorts the keys, so field order doesn't matter here, and the indented text gives a
    // readable difference on failure. Values are compared as text, so the fixture must use the
    // writer's own spelling of UUIDs and dates.
    const auto sortedText = [](const QByteArray &json) { return QJsonDocument(objectOf(json)).toJson().toStdString(); };
    EXPECT_EQ(sortedText(*bytes), sortedText(kEveryField));
    // The 25 keys that a default state has and the six optionals, which are set here.
    EXPECT_EQ(objectOf(*bytes).size(), 31);
    const Result<AppState> back = decodeState(*bytes);
    ASSERT_TRUE(back.ok()) << back.error().toStdString();
    EXPECT_TRUE(*back == s);
}

TEST(StateRoundTrip, FractionsOfASecondAreDropped)
{
    AppState s = mustDecode("{}");
    // The half second is lost in writing, so the state read back differs from the one written.
    s.lastActiveAt = utc("2026-03-03T05:05:00.500Z");
    const AppState back = *decodeState(*encodeState(s));
    EXPECT_FALSE(back == s);
    EXPECT_EQ(back.lastActiveAt, utc("2026-03-03T05:05:00Z"));
    // Giving the original the shortened date makes the two equal, which proves that the date was
    // the one thing that changed.
    s.lastActiveAt = back.lastActiveAt;
    EXPECT_TRUE(back == s);
}

TEST(StateRoundTrip, StringsThatNeedEscapingSurvive)
{
    AppState s;
    s.lastActiveAt = utc("2026-03-03T05:05:00Z");
    // A mix that needs different treatment: characters JSON must escape (quote, backslash, control
    // characters), Hangul, an emoji that takes two UTF-16 units, and U+2028, a line separator that
    // JSON allows unescaped.
    s.userName = u"tab\there \"quoted\" back\\slash\nnew\u0001line 한글 😀 \u2028"_s;
    s.userEmail = QString(QChar(0xD800)) + u"lone"_s; // a lone surrogate is kept, escaped
    const AppState back = *decodeState(*encodeState(s));
    EXPECT_EQ(back.userName, s.userName);
    EXPECT_EQ(back.userEmail, s.userEmail);

    // U+FEFF at the start of a text is the person's, not a byte order mark: kept whether the file
    // escapes it (as now) or holds it raw in a card (as earlier versions wrote it).
    Card c;
    c.id = QUuid::createUuid();
    c.createdAt = utc("2026-03-03T05:05:00Z");
    c.text = QChar(0xFEFF) + u"BOM 제목"_s;
    c.note = QChar(0xFEFF) + u"메모"_s + QChar(0xFFFE);
    s.inbox = {c};
    s.userName = QChar(0xFEFF) + u"이름"_s;
    const QByteArray escaped = *encodeState(s);
    // EF BB BF is U+FEFF in UTF-8. None may appear raw, as the writer escapes it.
    EXPECT_FALSE(escaped.contains("\xEF\xBB\xBF"));
    QByteArray raw = escaped;
    // Makes the other kind of file by swapping each six-character escape for the three raw bytes.
    // The user name is changed as well, but the loop compares the card alone; the name is checked
    // afterwards, for the escaped form.
    raw.replace("\\ufeff", "\xEF\xBB\xBF");
    // If the writer spelled the escape differently, say with capital letters, the replacement
    // would find nothing and the loop would test the same bytes twice.
    ASSERT_NE(raw, escaped);
    for (const QByteArray &bytes : {escaped, raw}) {
        const Result<AppState> read = decodeState(bytes);
        ASSERT_TRUE(read.ok());
        EXPECT_EQ(read->inbox.at(0).text, c.text);
        EXPECT_EQ(read->inbox.at(0).note, c.note);
    }
    EXPECT_EQ(decodeState(escaped)->userName, s.userName);
}

TEST(StateRoundTrip, CarriedRecordsAreWrittenBackUnchanged)
{
    // Covers both shapes of a decision: one still open, without result and decidedAt, and one with
    // both.
    const char *json = R"({"requests":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","from":"민수","fromFolder":"f",
        "text":"t","body":["a","b"],"context":"c","at":"2026-03-03T05:05:00Z","seen":true,
        "replies":[{"id":"0C7E5A4E-1D2B-4C3A-9F8E-7D6C5B4A3F21","name":"n","text":"r","me":false}]}],
        "decisions":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","title":"t","askedBy":"a",
        "at":"2026-03-03T05:05:00Z","body":[],"candidates":[{"id":"0C7E5A4E-1D2B-4C3A-9F8E-7D6C5B4A3F21",
        "label":"l","why":"w"}],"opinions":[]},
        {"id":"0C7E5A4E-1D2B-4C3A-9F8E-7D6C5B4A3F21","title":"t2","askedBy":"a","at":"2026-03-03T05:05:00Z",
        "body":["x"],"candidates":[],"opinions":[],"result":"r","decidedAt":"2026-03-04T05:05:00Z"}]})";
    const AppState s = mustDecode(json);
    ASSERT_EQ(s.requests.size(), 1);
    ASSERT_EQ(s.decisions.size(), 2);
    const QJsonObject o = written(s);
    const QJsonObject in = objectOf(json);
    // Comparing JSON values ignores the order of keys inside an object but not the order of list
    // elements, so replies, body lines and decisions must keep their places.
    EXPECT_EQ(o.value("requests"_L1), in.value("requests"_L1));
    EXPECT_EQ(o.value("decisions"_L1), in.value("decisions"_L1));
    // For the open decision the two keys must be absent, not written as null.
    const QJsonObject d0 = o.value("decisions"_L1).toArray().at(0).toObject();
    EXPECT_FALSE(d0.contains("result"_L1) || d0.contains("decidedAt"_L1));
}

TEST(StateEquality, MapsIgnoreKeyOrderListsDoNot)
{
    // Both texts carry the same lastActiveAt; without it the two readings would get different
    // moments and differ for that reason.
    const char *ab = R"({"lastActiveAt":"2026-03-03T05:05:00Z","folders":{"a":[],"b":[]},
        "folderMeta":{"a":{"desc":"","pinned":true},"b":{"desc":"x","pinned":false}}})";
    const char *ba = R"({"lastActiveAt":"2026-03-03T05:05:00Z","folders":{"b":[],"a":[]},
        "folderMeta":{"b":{"desc":"x","pinned":false},"a":{"desc":"","pinned":true}}})";
    EXPECT_TRUE(mustDecode(ab) == mustDecode(ba));

    AppState x = mustDecode(ab);
    x.inbox = {Card::create(u"1"_s), Card::create(u"2"_s)};
    // A copy, so after the swap the cards themselves are the same and their order is the sole
    // difference.
    AppState y = x;
    std::swap(y.inbox[0], y.inbox[1]);
    EXPECT_FALSE(x == y);
}

TEST(StateEquality, ComposedAndDecomposedHangulAreEqual)
{
    const QString composed = u"할 일"_s;
    // The same text in more code units: "할 일" has 3 composed and 7 decomposed, as each syllable
    // splits into three letters.
    const QString decomposed = composed.normalized(QString::NormalizationForm_D);
    // QString compares code units, so plain == tells the two apart. Without this the test would
    // prove nothing about the state's own comparison.
    ASSERT_NE(composed, decomposed);

    AppState a;
    a.userName = composed;
    a.folderOrder = {composed};
    a.folders[composed] = {Card::create(composed)};
    // Starting from a copy keeps the card's id and dates the same, leaving the spelling as the
    // difference.
    AppState b = a;
    b.userName = decomposed;
    b.folderOrder = {decomposed};
    // The map finds a folder by either spelling, so the old entry has to go first for the new key
    // to be stored decomposed.
    b.folders.clear();
    b.folders[decomposed] = a.folders.value(composed);
    b.folders[decomposed][0].text = decomposed;
    EXPECT_TRUE(a == b);

    // The counterpart: a real difference in the text must still be seen, so the comparison isn't
    // just ignoring names.
    b.userName = u"할 일!"_s;
    EXPECT_FALSE(a == b);
}

TEST(StateNfd, DecomposedFileKeepsItsTextAndFindsItsCards)
{
    const QString folder = u"회의"_s.normalized(QString::NormalizationForm_D);
    const QByteArray json = (u"{\"lastActiveAt\":\"2026-03-03T05:05:00Z\",\"folderOrder\":[\""_s + folder
                             + u"\"],\"folders\":{\""_s + folder
                             + u"\":[{\"id\":\"6F9619FF-8B86-D011-B42D-00C04FC964FF\",\"text\":\""_s + folder
                             + u"\",\"createdAt\":\"2026-03-03T05:05:00Z\",\"note\":\"\"}]}}"_s)
                                .toUtf8();
    const AppState s = *decodeState(json);
    const QList<Card> *cards = s.folders.find(u"회의"_s); // composed lookup
    // Stops the test before the pointer is used: find gives null when no folder matches.
    ASSERT_NE(cards, nullptr);
    EXPECT_EQ(cards->size(), 1);
    // The name in folderOrder must lead to the folder, since that is how an ordered list of names
    // and an unordered map belong together.
    EXPECT_TRUE(s.folders.contains(s.folderOrder.at(0)));
    // Written back in the spelling it came in.
    EXPECT_TRUE(encodeState(s)->contains(folder.toUtf8()));
}

TEST(StateNfd, ComposedAndDecomposedKeysOfOneFolderKeepEveryCard)
{
    const AppState s = mustDecode(R"({"lastActiveAt":"2026-03-03T05:05:00Z","folderOrder":["회의"],
        "folders":{"회의":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"composed",
                            "createdAt":"2026-03-03T05:05:00Z","note":""}],
                   "\u1112\u116c\u110b\u1174":[{"id":"0C7E5A4E-1D2B-4C3A-9F8E-7D6C5B4A3F21","text":"decomposed",
                            "createdAt":"2026-03-03T05:05:00Z","note":""}]},
        "folderMeta":{"회의":{"desc":"d","pinned":true},
                      "\u1112\u116c\u110b\u1174":{"desc":"d","pinned":true}}})");
    ASSERT_EQ(s.folders.size(), 1);
    // Both lists end up under the one folder, so no card is lost. The order follows the first
    // letters of the keys: U+1112 comes before the composed U+D68C, although the composed key
    // stands first in the file.
    const QList<Card> cards = s.folders.value(u"회의"_s);
    ASSERT_EQ(cards.size(), 2);
    // Joined in the order the keys are read: the decomposed spelling sorts first.
    EXPECT_EQ(cards.at(0).text, u"decomposed"_s);
    EXPECT_EQ(cards.at(1).text, u"composed"_s);
    EXPECT_EQ(s.folderMeta.size(), 1);
    EXPECT_EQ(s.folderMeta.value(u"회의"_s), (FolderMeta{u"d"_s, true}));

    // Written back under one key with both cards.
    const QJsonObject folders = written(s).value("folders"_L1).toObject();
    // Which of the two spellings is kept as the key isn't checked; the single entry is therefore
    // taken with begin() and not looked up by name.
    ASSERT_EQ(folders.size(), 1);
    EXPECT_EQ(folders.begin().value().toArray().size(), 2);
}
