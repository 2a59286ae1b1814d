// The direct reader of state.json either reads exactly what the general reader reads or leaves
// the file to it.
#include "Fixtures.h"

#include "model/Clock.h"
#include "model/StateReader.h"
#include "model/testing/LargeState.h"

#include <string>

namespace {

Result<AppState> general(const QByteArray &bytes)
{
    Result<QJsonDocument> doc = parseJson(bytes);
    if (!doc)
        return Result<AppState>::failure(doc.error());
    if (!doc->isObject())
        return Result<AppState>::failure(QStringLiteral("state.json must hold one JSON object"));
    return readState(doc->object());
}

std::string card(const char *id, const std::string &text, const std::string &extra = {})
{
    return std::string(R"({"id":")") + id + R"(","text":")" + text
           + R"(","createdAt":"2026-03-03T05:05:00Z","note":"- [ ] memo")" + extra + "}";
}

const char *const kA = "6E4B0B5E-2D7C-4F0A-9C43-1B7A3C5D9E01";
const char *const kB = "6E4B0B5E-2D7C-4F0A-9C43-1B7A3C5D9E02";
const char *const kC = "6E4B0B5E-2D7C-4F0A-9C43-1B7A3C5D9E03";

const std::string kHistory = R"("history":[{"id":"6E4B0B5E-2D7C-4F0A-9C43-1B7A3C5D9E09","folder":"일","title":"보고서",)"
                             R"("at":"2026-03-03T05:05:00Z","endedAt":"2026-03-03T06:05:00+09:00","state":"끝냄",)"
                             R"("context":"","cardID":null}])";

// A team with one folder of one team card; `extra` goes into the team's own fields.
std::string team(const char *id, const std::string &name, const std::string &extra = {})
{
    return std::string(R"({"id":")") + id + R"(","name":")" + name + R"(","remote":true,"folders":[{"name":"할 일","cards":[)"
           + R"({"id":"6E4B0B5E-2D7C-4F0A-9C43-1B7A3C5D9E0A","text":"팀 카드","note":"","createdAt":"2026-03-03T05:05:00Z",)"
           + R"("doneAt":null}]}])" + extra + "}";
}

// Same outcome both ways; when both read the state, the same state with folders in the same order.
void expectSame(const std::string &json, bool direct)
{
    // A file without lastActiveAt takes "now": both readers must see the same now.
    const FakeClock still;
    const ScopedClock use(still);
    const QByteArray bytes = QByteArray::fromStdString(json);
    SCOPED_TRACE(json);
    EXPECT_EQ(readStateDirect(bytes).has_value(), direct);
    const Result<AppState> a = decodeState(bytes);
    const Result<AppState> b = general(bytes);
    ASSERT_EQ(a.ok(), b.ok()) << (a.ok() ? b.error() : a.error()).toStdString();
    if (!a.ok()) {
        EXPECT_EQ(a.error(), b.error());
        return;
    }
    EXPECT_TRUE(*a == *b);
    EXPECT_EQ(a->folders.keys(), b->folders.keys());
    for (const QString &k : b->folders.keys())
        EXPECT_TRUE(*a->folders.find(k) == *b->folders.find(k));
}

} // namespace

TEST(StateReader, ReadsOrdinaryFilesDirectlyAsTheGeneralReaderDoes)
{
    const std::string nfd = "\xe1\x84\x92\xe1\x85\xa1\xe1\x86\xab"; // 한, decomposed
    const struct {
        std::string json;
    } cases[] = {
        {"{}"},
        {R"( {"version":3,"userName":"나","inbox":[],"folders":{},"trash":[],"history":[]} )"},
        {"{\"inbox\":[" + card(kA, "가나다") + "],\"folderOrder\":[\"b\",\"a\"],\"folders\":{\"b\":[" + card(kB, "b")
         + "],\"a\":[" + card(kC, "a") + "],\"Z\":[]," + "\"가\":[]},\"now\":{\"folder\":\"a\",\"title\":\"t\","
         + "\"context\":\"\",\"at\":\"2026-03-03T05:05:00Z\"}," + kHistory + ",\"teamEnabled\":true,\"accent\":\"#112233\"}"},
        // Escapes, surrogate pairs and a lone surrogate, raw non-ASCII.
        {"{\"inbox\":[" + card(kA, R"(a\"b\\c\/d\n\t\u0041\ud83d\ude00\ud800 é 한 😀)") + "]}"},
        // Quotes and backslashes next to each other and at the end, long plain runs around them.
        {"{\"inbox\":[" + card(kA, R"(ends with a backslash \\)") + "," + card(kB, R"(0123456789 \" quote \\\" 0123456789abcdef 가나다 \\\\)")
         + "],\"userName\":\"\\\"x\\\\\"}"},
        // Nulls on optional fields, a dated optional field, an offset date.
        {"{\"trash\":[" + card(kA, "x", R"(,"filedAt":null,"lastReadAt":"2026-03-04T01:00:00-05:30","teamID":null,"teamFolder":"팀")") + "]}"},
        // Composed and decomposed spellings name one folder; their cards join in key order.
        {"{\"folders\":{\"" + nfd + "\":[" + card(kA, "decomposed") + "],\"한\":[" + card(kB, "composed") + "]}}"},
        // Teams, each read on its own: none, several around the other lists, null.
        {R"({"teams":[ ],"inbox":[]})"},
        {"{\"inbox\":[" + card(kA, "x") + "],\"teams\": [ " + team(kB, "하나") + " ,\n" + team(kC, "둘", R"(,"desc":"d")")
         + "],\"activeTeamID\":\"" + kC + "\"}"},
        {R"({"teams":null,"inbox":[]})"},
        // A team is read by the general reader, repeated fields and all.
        {"{\"teams\":[" + team(kA, "a", R"(,"name":"again")") + "]}"},
    };
    for (const auto &c : cases)
        expectSame(c.json, true);
}

TEST(StateReader, LeavesAnythingUnusualToTheGeneralReader)
{
    const std::string cases[] = {
        "{\"inbox\":[" + card(kA, "x", R"(,"extra":1)") + "]}",                  // a field it does not know
        "{\"inbox\":[" + card(kA, "x", R"(,"text":"again")") + "]}",             // a repeated field
        "{\"inbox\":[" + card(kA, "x", R"(,"teamCard":{"id":"x"})") + "]}",      // team card
        R"({"inbox":[{"id":")" + std::string(kA) + R"(","text":null,"createdAt":"2026-03-03T05:05:00Z","note":""}]})",
        R"({"inbox":[{"id":")" + std::string(kA) + R"(","text":"no note","createdAt":"2026-03-03T05:05:00Z"}]})",
        "{\"inbox\":[" + card("not-a-uuid", "x") + "]}",
        "{\"inbox\":[" + card(kA, "bad \xc3\x28 utf8") + "]}",
        "{\"inbox\":[" + card(kA, "overlong \xc0\xaf") + "]}",
        "{\"inbox\":[" + card(kA, "surrogate \xed\xa0\x80") + "]}",
        "{\"inbox\":[" + card(kA, "raw\x01" "control") + "]}",
        "{\"inbox\":[" + card(kA, "x") + "]} trailing",
        "{\"inbox\":[" + card(kA, "x") + "],\"inbox\":[]}",
        "{\"folders\":{\"a\":[" + card(kA, "1") + "],\"a\":[" + card(kB, "2") + "]}}",
        R"({"inbox":null,"version":3})",
        R"({"inbox":[],"version":"three"})",
        R"({"inbox":[],"version":3,})",
        R"({"inbox":[)",
        "{\"teams\":[" + team(kA, "a") + "],\"teams\":[]}",            // a repeated list
        "{\"teams\":[{\"id\":\"" + std::string(kA) + "\"}]}",           // a team without its name
        R"({"teams":[5]})",
        R"({"teams":{"id":1}})",
        "[]",
        "",
    };
    for (const std::string &c : cases)
        expectSame(c, false);
}

TEST(StateReader, ReadsTheLargeGeneratedStateDirectly)
{
    AppState s = makeLargeState();
    s.onboarded = true;
    const Result<QByteArray> bytes = encodeState(s);
    ASSERT_TRUE(bytes.ok());
    const std::optional<AppState> direct = readStateDirect(*bytes);
    ASSERT_TRUE(direct.has_value());
    const Result<AppState> b = general(*bytes);
    ASSERT_TRUE(b.ok());
    EXPECT_TRUE(*direct == *b);
    EXPECT_EQ(direct->folders.keys(), b->folders.keys());
    EXPECT_TRUE(*direct == s);
}

// Damaged and odd files: every single-byte change to a small, varied state either reads the same
// both ways or fails the same way; the direct reader never makes up a state of its own.
TEST(StateReader, AgreesWithTheGeneralReaderOnEveryByteChange)
{
    const std::string base = "{\"version\":3,\"userName\":\"나\",\"inbox\":[" + card(kA, R"(a\"b\u0041 한)")
                             + "],\"folders\":{\"일\":[" + card(kB, "b", R"(,"filedAt":null)") + "]},\"trash\":["
                             + card(kC, "c") + "]," + kHistory + ",\"teams\":[" + team(kA, "팀") + "]}";
    const char replacements[] = {'"', '\\', ',', ':', '{', '}', '[', ']', '0', 'a', ' ', '\x01', '\xff'};
    const FakeClock still;
    const ScopedClock use(still);
    int direct = 0;
    for (size_t i = 0; i < base.size(); ++i) {
        for (char r : replacements) {
            if (base[i] == r)
                continue;
            std::string json = base;
            json[i] = r;
            const QByteArray bytes = QByteArray::fromStdString(json);
            const Result<AppState> a = decodeState(bytes);
            const Result<AppState> b = general(bytes);
            ASSERT_EQ(a.ok(), b.ok()) << "byte " << i << " -> " << int(r) << ": " << json;
            if (!a.ok()) {
                ASSERT_EQ(a.error(), b.error()) << json;
                continue;
            }
            // A team that lost its id gets a new one, a different one each time it is read.
            AppState x = *a, y = *b;
            if (x.teams.size() == y.teams.size())
                for (qsizetype t = 0; t < x.teams.size(); ++t)
                    x.teams[t].id = y.teams[t].id;
            ASSERT_TRUE(x == y) << json;
            ASSERT_EQ(a->folders.keys(), b->folders.keys()) << json;
            direct += readStateDirect(bytes).has_value();
        }
        // Cutting the file here must fail both ways.
        const QByteArray cut = QByteArray::fromStdString(base.substr(0, i));
        ASSERT_EQ(decodeState(cut).ok(), general(cut).ok()) << i;
    }
    EXPECT_GT(direct, 0); // some changes (inside texts) still read directly
}
