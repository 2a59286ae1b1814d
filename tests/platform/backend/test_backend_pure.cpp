// Pure pieces of the backend client: filter encoding, Phoenix framing, error reading, the
// session key and the session file.

#include "model/AppPaths.h"
#include "platform/backend/Config.h"
#include "platform/backend/Http.h"
#include "platform/backend/Phoenix.h"
#include "platform/backend/Query.h"
#include "platform/backend/Realtime.h"
#include "platform/backend/Session.h"
#include "platform/backend/SessionStore.h"
#include "platform/backend/Storage.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace varno::backend;

namespace {

// Percent-decoding gives bytes and only then are they read as UTF-8, so a character spread over
// several escapes comes back whole. With it the tests can compare readable text rather than
// escapes.
QString decoded(const QByteArray &encoded)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(encoded));
}

} // namespace

// ---- filters -----------------------------------------------------------------------------

struct InCase {
    QStringList values;
    // Holds just the parenthesised list. The "in." in front comes from Query::in, as the
    // percent-encoding test below shows.
    QString expected; // the decoded in.(...) text
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// InCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const InCase &c, std::ostream *os)
{
    *os << c.expected.toStdString();
}

class InListQuoting : public ::testing::TestWithParam<InCase> {};

TEST_P(InListQuoting, QuotesEveryValueAndEscapesQuotesAndBackslashes)
{
    EXPECT_EQ(Query::inList(GetParam().values), GetParam().expected);
}

// The row with a backslash followed by a quote pins the order of escaping: backslashes are doubled
// first, then quotes get theirs, so two characters become four. The other way round, the backslash
// added for the quote would be doubled as well. No values give "()", while one empty value gives a
// quoted empty string, so the two stay distinct. The ~ delimiter is needed by rows such as
// a.b:c(d), whose expected text contains )" and would end a plain raw string early.
const InCase kInCases[] = {
    {{QStringLiteral("a")}, QString::fromUtf8(R"~(("a"))~")},
    {{QStringLiteral("a"), QStringLiteral("b")}, QString::fromUtf8(R"~(("a","b"))~")},
    {{}, QStringLiteral("()")},
    {{QString()}, QString::fromUtf8(R"~((""))~")},
    {{QStringLiteral("Hebdon,John")}, QString::fromUtf8(R"~(("Hebdon,John"))~")},
    {{QStringLiteral("a.b:c(d)")}, QString::fromUtf8(R"~(("a.b:c(d)"))~")},
    {{QString::fromUtf8(R"~(say "hi")~")}, QString::fromUtf8(R"~(("say \"hi\""))~")},
    {{QString::fromUtf8(R"~(back\slash)~")}, QString::fromUtf8(R"~(("back\\slash"))~")},
    {{QString::fromUtf8(R"~(\")~")}, QString::fromUtf8(R"~(("\\\""))~")},
    {{QStringLiteral("  spaced  ")}, QString::fromUtf8(R"~(("  spaced  "))~")},
    {{QString::fromUtf8("기본"), QString::fromUtf8("🙂 이모지")}, QString::fromUtf8(R"~(("기본","🙂 이모지"))~")},
};

// Tests are named by row index, so a row added in the middle of the table renumbers those after
// it.
INSTANTIATE_TEST_SUITE_P(Values, InListQuoting, ::testing::ValuesIn(kInCases));

TEST(QueryEncoding, SelectFiltersAndOrdersInOrder)
{
    Query q(QStringLiteral("team_cards"));
    // By default order() sorts ascending with nulls last. The last call passes false for ascending
    // and true for nulls first, which gives id.desc.nullsfirst.
    q.select(QStringLiteral("id,team_id,folder"))
        .eq(QStringLiteral("team_id"), QStringLiteral("0a1b2c3d-0000-4000-8000-00000000000a"))
        .isNull(QStringLiteral("deleted_at"))
        .order(QStringLiteral("position"))
        .order(QStringLiteral("created_at"))
        .order(QStringLiteral("id"), false, true);
    // Six calls make four parameters: select, the two filters in the order they were added, and
    // one "order" that joins the three sort columns with commas. The sort columns must keep their
    // call order, because the later ones only break ties in the earlier ones.
    const auto p = q.params();
    ASSERT_EQ(p.size(), 4);
    EXPECT_EQ(p[0], qMakePair(QStringLiteral("select"), QStringLiteral("id,team_id,folder")));
    EXPECT_EQ(p[1], qMakePair(QStringLiteral("team_id"), QStringLiteral("eq.0a1b2c3d-0000-4000-8000-00000000000a")));
    EXPECT_EQ(p[2], qMakePair(QStringLiteral("deleted_at"), QStringLiteral("is.null")));
    EXPECT_EQ(p[3], qMakePair(QStringLiteral("order"),
                              QStringLiteral("position.asc.nullslast,created_at.asc.nullslast,id.desc.nullsfirst")));
    // Writes carry the filters only.
    EXPECT_EQ(q.params(false).size(), 2);
}

TEST(QueryEncoding, PercentEncodesEverythingThatCouldBeMisread)
{
    Query q(QStringLiteral("team_folders"));
    q.in(QStringLiteral("name"), {QStringLiteral("a+b"), QStringLiteral("x&y=z"), QStringLiteral("50% #1")});
    // With false and a single filter the text is one name=value pair, so the first '=' ends the
    // name. A raw '=' inside the value would still be part of what is cut out here and would be
    // caught by the loop.
    const QByteArray enc = q.encoded(false);
    // A raw '+', '&', '=', '#' or '%' would change the request; none may survive unescaped.
    const QByteArray value = enc.mid(enc.indexOf('=') + 1);
    // '%' is not in this list because every escape starts with one. Decoding back to the same
    // text, below, covers it instead.
    for (char c : {'+', '&', '=', '#', '"', ' ', '(', ','})
        EXPECT_FALSE(value.contains(c)) << c << " in " << value.constData();
    EXPECT_EQ(decoded(value), QStringLiteral(R"(in.("a+b","x&y=z","50% #1"))"));
}

TEST(QueryEncoding, UrlKeepsEscapesWhenSetAsQuery)
{
    // The client hands the encoded text to QUrl; QUrl must not turn %2B back into '+'.
    Query q(QStringLiteral("t"));
    q.eq(QStringLiteral("name"), QStringLiteral("a+b c"));
    QUrl u(QStringLiteral("http://h/rest/v1/t"));
    // TolerantMode keeps existing escapes as they are. DecodedMode would take '%' as a literal
    // character and encode it again, turning %2B into %252B. Latin-1 is enough, as percent-encoded
    // text is plain ASCII.
    u.setQuery(QString::fromLatin1(q.encoded(false)), QUrl::TolerantMode);
    // Checked on toEncoded() because toString() may show %20 as a space, which would hide what is
    // really sent.
    EXPECT_TRUE(u.toEncoded().contains("a%2Bb%20c")) << u.toEncoded().constData();
}

// ---- Phoenix framing ---------------------------------------------------------------------

TEST(PhoenixFraming, EncodesVersionOneObjectsWithNullRefs)
{
    // The braces fill topic, event, payload, ref and join_ref in that order. The empty payload
    // still has to go out as an object, and the join_ref left out as null.
    const QByteArray text = phoenix::encode({QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {}, QStringLiteral("7"), {}});
    const QJsonObject o = QJsonDocument::fromJson(text).object();
    EXPECT_EQ(o.value(QStringLiteral("topic")).toString(), QStringLiteral("phoenix"));
    EXPECT_EQ(o.value(QStringLiteral("event")).toString(), QStringLiteral("heartbeat"));
    EXPECT_TRUE(o.value(QStringLiteral("payload")).isObject());
    EXPECT_EQ(o.value(QStringLiteral("ref")).toString(), QStringLiteral("7"));
    // isNull() is false for a key that is absent, so this also proves that join_ref is written,
    // not dropped.
    EXPECT_TRUE(o.value(QStringLiteral("join_ref")).isNull());
}

TEST(PhoenixFraming, RoundTrips)
{
    // Ref and join_ref are both set here, unlike in the heartbeat above, so a field lost or
    // renamed on one side only would show in the comparison.
    const phoenix::Message m{QStringLiteral("realtime:team-x"), QStringLiteral("phx_join"),
                             QJsonObject{{QStringLiteral("access_token"), QStringLiteral("t")}}, QStringLiteral("3"),
                             QStringLiteral("3")};
    const auto back = phoenix::decode(phoenix::encode(m));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, m);
}

struct DecodeCase {
    const char *text;
    // Whether decode should return a message at all.
    bool ok;
    // nullptr means there is no ref to compare, as in the refused rows. An empty string is a real
    // expectation: the frame is accepted and its ref is empty.
    const char *ref;
};

void PrintTo(const DecodeCase &c, std::ostream *os)
{
    *os << c.text;
}

class PhoenixDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(PhoenixDecode, AcceptsWellFormedAndRefusesTheRest)
{
    const auto m = phoenix::decode(QByteArray(GetParam().text));
    EXPECT_EQ(bool(m), GetParam().ok) << GetParam().text;
    if (m && GetParam().ref) {
        // QString's == treats null and empty as equal, so a missing ref passes whichever of the
        // two decode uses.
        EXPECT_EQ(m->ref, QString::fromLatin1(GetParam().ref));
    }
}

// Topic must be a string. A payload may be absent or null, but any text in its place refuses the
// whole frame. A ref may be a string or a whole number, and 12 becomes "12" so that it can be
// compared with a ref sent as text; null or absent reads as empty. Fractions, negatives and
// objects are refused rather than rounded or ignored. The array row is the framing of Phoenix
// version 2, which this decoder does not take.
const DecodeCase kDecodeCases[] = {
    {R"({"topic":"t","event":"e","payload":{},"ref":"5"})", true, "5"},
    {R"({"topic":"t","event":"e","payload":{},"ref":12})", true, "12"},
    {R"({"topic":"t","event":"e","payload":{},"ref":null,"join_ref":null})", true, ""},
    {R"({"topic":"t","event":"e"})", true, ""},
    {R"({"topic":"t","event":"e","payload":null})", true, ""},
    {R"(["1","2","t","e",{}])", false, nullptr},
    {"not json", false, nullptr},
    {"", false, nullptr},
    {R"({"event":"e","payload":{}})", false, nullptr},
    {R"({"topic":1,"event":"e"})", false, nullptr},
    {R"({"topic":"t","event":"e","payload":"text"})", false, nullptr},
    {R"({"topic":"t","event":"e","ref":{"x":1}})", false, nullptr},
    {R"({"topic":"t","event":"e","ref":1.5})", false, nullptr},
    {R"({"topic":"t","event":"e","ref":1e300})", false, nullptr}, // beyond any integer: refused, not undefined
    {R"({"topic":"t","event":"e","ref":-1})", false, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Frames, PhoenixDecode, ::testing::ValuesIn(kDecodeCases));

TEST(PhoenixFraming, ReadsReplies)
{
    const auto m = phoenix::decode(
        R"({"topic":"realtime:a","event":"phx_reply","payload":{"status":"error","response":{"reason":"no"}},"ref":"1"})");
    ASSERT_TRUE(m);
    // Reading a reply is a second step after decoding: status and response are taken out of the
    // payload of a message that is already well formed.
    const auto r = phoenix::replyOf(*m);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, QStringLiteral("error"));
    EXPECT_EQ(r->response.value(QStringLiteral("reason")).toString(), QStringLiteral("no"));
    // The event name alone does not make a reply. This frame decodes, but without a status in its
    // payload replyOf returns nothing, so callers must check the result before using it.
    const auto notReply = phoenix::decode(R"({"topic":"a","event":"phx_reply","payload":{}})");
    ASSERT_TRUE(notReply);
    EXPECT_FALSE(phoenix::replyOf(*notReply));
}

TEST(RealtimeUrl, SchemePathAndVersion)
{
    // https becomes wss and http becomes ws, while host and port are kept. vsn=1.0.0 asks the
    // server for object frames, the shape phoenix::decode accepts; changing it means changing the
    // framing too.
    EXPECT_EQ(Realtime::socketUrl(QUrl(QStringLiteral("https://abc.supabase.co")), QStringLiteral("sb_publishable_x"))
                  .toString(),
              QStringLiteral("wss://abc.supabase.co/realtime/v1/websocket?apikey=sb_publishable_x&vsn=1.0.0"));
    EXPECT_EQ(Realtime::socketUrl(QUrl(QStringLiteral("http://127.0.0.1:5000")), QStringLiteral("k")).toString(),
              QStringLiteral("ws://127.0.0.1:5000/realtime/v1/websocket?apikey=k&vsn=1.0.0"));
}

TEST(StorageUrl, EncodesSegments)
{
    // The slash in the object path stays a separator while the space inside a segment becomes %20.
    // Encoding the path as one piece would turn the slash into %2F and name a different object.
    EXPECT_EQ(Storage::objectUrl(QUrl(QStringLiteral("http://h:1")), QStringLiteral("avatars"), QStringLiteral("a b/c.png"))
                  .toEncoded(),
              QByteArray("http://h:1/storage/v1/object/avatars/a%20b/c.png"));
}

// ---- server errors -----------------------------------------------------------------------

struct ErrorCase {
    int status;
    const char *body;
    // The text meant for people, taken from whichever field the service uses for it.
    const char *message;
    // The machine-readable code, empty where the reply has none.
    const char *code;
    // Message followed by the code in parentheses, or the message alone when there is no code.
    const char *description;
};

void PrintTo(const ErrorCase &c, std::ostream *os)
{
    *os << c.status << " " << c.description;
}

class ServerErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ServerErrors, KeepTheServersText)
{
    const auto &c = GetParam();
    const Error e = Http::errorFromReply(c.status, QByteArray(c.body));
    // The kind is Http whatever the body looks like: a body that cannot be parsed does not turn a
    // server's answer into a BadReply.
    EXPECT_EQ(e.kind, Error::Kind::Http);
    EXPECT_EQ(e.httpStatus, c.status);
    EXPECT_EQ(e.message, QString::fromUtf8(c.message));
    EXPECT_EQ(e.code, QString::fromUtf8(c.code));
    EXPECT_EQ(e.description(), QString::fromUtf8(c.description));
}

// The rows fix which field wins. error_code is taken over the numeric code, so 429 never appears
// as the code. "error" is the code when a separate message or error_description is present, but
// the message when it stands alone; it is then not used twice, or the text would read
// "unauthorized (unauthorized)". A body that is not JSON is kept as it is, and an empty one falls
// back to the status, as in "HTTP 500".
const ErrorCase kErrorCases[] = {
    // auth service, current shape
    {429, R"({"code":429,"error_code":"over_email_send_rate_limit","msg":"email rate limit exceeded"})",
     "email rate limit exceeded", "over_email_send_rate_limit", "email rate limit exceeded (over_email_send_rate_limit)"},
    {403, R"({"code":403,"error_code":"otp_expired","msg":"Token has expired or is invalid"})",
     "Token has expired or is invalid", "otp_expired", "Token has expired or is invalid (otp_expired)"},
    {429, R"({"msg":"For security purposes, you can only request this after 42 seconds."})",
     "For security purposes, you can only request this after 42 seconds.", "",
     "For security purposes, you can only request this after 42 seconds."},
    // auth service, OAuth shape
    {400, R"({"error":"invalid_grant","error_description":"Invalid Refresh Token: Already Used"})",
     "Invalid Refresh Token: Already Used", "invalid_grant", "Invalid Refresh Token: Already Used (invalid_grant)"},
    // REST service (a procedure's exception)
    {400, R"({"code":"P0001","details":null,"hint":null,"message":"invite not found"})", "invite not found", "P0001",
     "invite not found (P0001)"},
    // storage
    {404, R"({"statusCode":"404","error":"not_found","message":"Object not found"})", "Object not found", "not_found",
     "Object not found (not_found)"},
    // only "error"
    {401, R"({"error":"unauthorized"})", "unauthorized", "", "unauthorized"},
    // not JSON, empty
    {502, "<html>Bad gateway</html>", "<html>Bad gateway</html>", "", "<html>Bad gateway</html>"},
    {500, "", "HTTP 500", "", "HTTP 500"},
};

INSTANTIATE_TEST_SUITE_P(Shapes, ServerErrors, ::testing::ValuesIn(kErrorCases));

TEST(ErrorDescription, TransportFaultsReadAsOffline)
{
    EXPECT_EQ(Error::make(Error::Kind::Network, QStringLiteral("Connection refused")).description(),
              QStringLiteral("offline: Connection refused"));
    // Just the prefix is checked, since timeouts share it with network faults.
    EXPECT_TRUE(Error::make(Error::Kind::Timeout, QStringLiteral("timed out")).description().startsWith(u"offline"));
    // A 500 is still an answer, so the server was reached and the client must not report itself
    // offline.
    EXPECT_FALSE(Error::make(Error::Kind::Http, QStringLiteral("x"), 500).isOffline());
}

// ---- configuration and the session key --------------------------------------------------

TEST(SessionKey, HashOfStateDir)
{
    EXPECT_EQ(storageKeyFor(""), QString());
    // In base 36, 177670 is 3*46656 + 29*1296 + 3*36 + 10, and the digits 3, 29, 3, 10 are written
    // 3t3a.
    EXPECT_EQ(storageKeyFor("a"), QStringLiteral("varno-auth-3t3a")); // 5381*33+97 = 177670
    // Long enough to wrap 64 bits many times: still a key, and a stable one.
    const QByteArray longDir(500, 'z');
    const QString k = storageKeyFor(longDir);
    EXPECT_TRUE(k.startsWith(u"varno-auth-"));
    EXPECT_EQ(k, storageKeyFor(longDir));
    // One more byte has to change the key, so the hash may not cut long paths short.
    EXPECT_NE(k, storageKeyFor(longDir + "z"));
    // Wrap-around by hand for two bytes past the limit: h is unsigned 64-bit.
    quint64 h = 5381;
    // The cast to uchar matters where char is signed: a byte of 0x80 or more would otherwise widen
    // to a huge number and change the sum. With 'z' (122) the first wrap comes at the eleventh
    // byte, and unsigned overflow is well defined in C++, so the result is the same everywhere.
    for (char c : longDir)
        h = h * 33 + quint64(uchar(c));
    EXPECT_EQ(k, QStringLiteral("varno-auth-") + QString::number(h, 36));
    // Bytes, not characters: a non-ASCII folder name hashes its UTF-8 bytes.
    EXPECT_NE(storageKeyFor(QStringLiteral("é").toUtf8()), storageKeyFor(QStringLiteral("e").toUtf8()));
}

TEST(SessionKey, DefaultFollowsTheProject)
{
    // The project is the first label of the host name: abcdefgh.supabase.co gives
    // sb-abcdefgh-auth-token.
    EXPECT_EQ(defaultStorageKey(QUrl(QStringLiteral("https://abcdefgh.supabase.co"))), QStringLiteral("sb-abcdefgh-auth-token"));
    Config c;
    c.url = QUrl(QStringLiteral("https://abcdefgh.supabase.co"));
    EXPECT_EQ(c.effectiveStorageKey(), QStringLiteral("sb-abcdefgh-auth-token"));
    // A storage key that is set wins over the one derived from the URL. Changing this order would
    // make the client look for existing sessions under another name.
    c.storageKey = QStringLiteral("varno-auth-3t3a");
    EXPECT_EQ(c.effectiveStorageKey(), QStringLiteral("varno-auth-3t3a"));
}

TEST(Configuration, EnvironmentOverridesAndEmptyMeansUnavailable)
{
    // The environment belongs to the whole process, so values from the shell or an earlier test
    // are removed before the first check.
    qunsetenv("VARNO_BACKEND_URL");
    qunsetenv("VARNO_BACKEND_KEY");
    qputenv("VARNO_STATE_DIR", "a");
    Config c = Config::fromBuildAndEnvironment(QStringLiteral("/tmp/x"));
    // The state folder is hashed, not used as it is: "a" gives the same key as storageKeyFor("a")
    // above.
    EXPECT_EQ(c.storageKey, QStringLiteral("varno-auth-3t3a"));
    EXPECT_EQ(c.sessionDir, QStringLiteral("/tmp/x"));
    EXPECT_FALSE(c.configured()); // nothing compiled into the test build

    qputenv("VARNO_BACKEND_URL", "http://127.0.0.1:5999/");
    qputenv("VARNO_BACKEND_KEY", "sb_publishable_test");
    qputenv("VARNO_STATE_DIR", "");
    c = Config::fromBuildAndEnvironment(QStringLiteral("/tmp/x"));
    EXPECT_TRUE(c.configured());
    // The trailing slash is dropped, so both spellings of the address give the same base URL.
    EXPECT_EQ(c.url.toString(), QStringLiteral("http://127.0.0.1:5999"));
    EXPECT_EQ(c.key, QStringLiteral("sb_publishable_test"));
    // An empty state folder leaves storageKey empty, which makes effectiveStorageKey() fall back
    // to the key derived from the project.
    EXPECT_EQ(c.storageKey, QString());

    // The key is still set at this point, so the URL alone makes the configuration count as not
    // configured.
    qputenv("VARNO_BACKEND_URL", "not a url");
    EXPECT_FALSE(Config::fromBuildAndEnvironment({}).configured());
    // The checks above are EXPECT, not ASSERT, so this clean-up runs even after a failure and
    // later tests do not inherit the values.
    qunsetenv("VARNO_BACKEND_URL");
    qunsetenv("VARNO_BACKEND_KEY");
    qunsetenv("VARNO_STATE_DIR");
}

TEST(Configuration, ApplicationSessionLivesInTheApplicationFolder)
{
    QTemporaryDir parent;
    AppPaths::setParentForTesting(parent.path());
    EXPECT_EQ(Config::forApplication().sessionDir, AppPaths::dir());
    // Comparing with AppPaths::dir() alone would also pass if the redirection had no effect and
    // both sides named the real folder.
    EXPECT_TRUE(Config::forApplication().sessionDir.startsWith(parent.path()));
    // Undone before the temporary folder is deleted at the end of the scope; otherwise later tests
    // would be pointed at a folder that is gone.
    AppPaths::setParentForTesting({});
}

// ---- session replies and the session file ------------------------------------------------

namespace {

// Fixed values, with no clock or random id, make every call return an equal session. The store
// tests rely on this when they compare what was loaded with a fresh call.
Session sampleSession()
{
    Session s;
    s.accessToken = QStringLiteral("access");
    s.refreshToken = QStringLiteral("refresh");
    s.expiresAt = QDateTime::fromSecsSinceEpoch(2000000000, Qt::UTC);
    s.lifetimeSecs = 3600;
    s.user = {QUuid::fromString(QStringLiteral("11111111-2222-4333-8444-555555555555")), QStringLiteral("me@example.com")};
    return s;
}

} // namespace

TEST(SessionReply, ReadsTokensExpiryAndUser)
{
    // The current time is passed in rather than read from the clock, so the expiry is exact: 1000
    // + 3600 gives 4600 seconds.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    const auto s = Session::fromTokenReply(
        QJsonDocument::fromJson(R"({"access_token":"a","refresh_token":"r","token_type":"bearer","expires_in":3600,
            "user":{"id":"11111111-2222-4333-8444-555555555555","email":"me@example.com"}})")
            .object(),
        now);
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s.value().expiresAt, now.addSecs(3600));
    EXPECT_EQ(s.value().user.email, QStringLiteral("me@example.com"));

    // In turn: no access token, a user id that is not a UUID, no expires_in, and an access token
    // of the wrong type with no user. Each is refused outright, so no half-filled session gets
    // through.
    for (const char *bad : {R"({"refresh_token":"r","expires_in":1,"user":{"id":"11111111-2222-4333-8444-555555555555"}})",
                            R"({"access_token":"a","refresh_token":"r","expires_in":1,"user":{"id":"nope"}})",
                            R"({"access_token":"a","refresh_token":"r","user":{"id":"11111111-2222-4333-8444-555555555555"}})",
                            R"({"access_token":1,"refresh_token":"r","expires_in":1})"}) {
        const auto r = Session::fromTokenReply(QJsonDocument::fromJson(bad).object(), now);
        // ASSERT, because error() is read next and has meaning only for a failed result.
        ASSERT_FALSE(r.ok()) << bad;
        EXPECT_EQ(r.error().kind, Error::Kind::BadReply);
    }
}

TEST(SessionFile, RoundTripsAndKeepsTokensOutOfKeyringFiles)
{
    using FC = SessionStore::FileContent;
    const Session s = sampleSession();

    // With Where::File the file is the only place the tokens are kept, so the whole session has to
    // come back equal, along with the code verifier stored beside it.
    const FC file = SessionStore::decodeFile(SessionStore::encodeFile({FC::Where::File, s, QStringLiteral("v")}));
    EXPECT_EQ(file.where, FC::Where::File);
    ASSERT_TRUE(file.session);
    EXPECT_EQ(*file.session, s);
    EXPECT_EQ(file.codeVerifier, QStringLiteral("v"));

    const QByteArray keyringBytes = SessionStore::encodeFile({FC::Where::Keyring, s, {}});
    // The search runs over the raw bytes, so it rules out the field name access_token as well as
    // the token's value.
    EXPECT_FALSE(keyringBytes.contains("access")) << keyringBytes.constData();
    EXPECT_FALSE(keyringBytes.contains("refresh")) << keyringBytes.constData();
    const FC kr = SessionStore::decodeFile(keyringBytes);
    EXPECT_EQ(kr.where, FC::Where::Keyring);
    // A keyring file still yields a session, with the user but no tokens. Callers must therefore
    // check hasTokens() and not take the presence of a session as proof that requests can be
    // signed.
    ASSERT_TRUE(kr.session);
    EXPECT_EQ(kr.session->user, s.user);
    EXPECT_FALSE(kr.session->hasTokens());

    // Besides broken JSON, this covers a missing session, a bad user id, an access token without a
    // refresh token, and an unknown "where". All read as None, so a damaged file is treated like
    // no file.
    for (const char *bad : {"", "garbage", "[]", R"({"where":"file"})", R"({"where":"file","session":{"user":{"id":"x"}}})",
                            R"({"where":"file","session":{"access_token":"a","user":{"id":"11111111-2222-4333-8444-555555555555"}}})",
                            R"({"where":"elsewhere","session":{"user":{"id":"11111111-2222-4333-8444-555555555555"}}})"})
        EXPECT_EQ(SessionStore::decodeFile(bad).where, FC::Where::None) << bad;
}

TEST(SessionFile, AtomicWriteIsUserOnlyAndReplaces)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sub/key.json"));
    // The folder "sub" does not exist yet, so the write has to create it. An empty string means
    // success; anything else is the error text.
    ASSERT_EQ(SessionStore::writeFileAtomically(path, "one"), QString());
    // A file left readable by others is replaced by a private one.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    ASSERT_EQ(SessionStore::writeFileAtomically(path, "two"), QString());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("two"));
    // The struct keyword is required because POSIX also has a function named stat, which hides the
    // type.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file-type bits that st_mode also carries, leaving the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary files left beside it.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("sub"))).entryList(QDir::Files), QStringList{QStringLiteral("key.json")});
    // A folder that cannot be written reports an error instead of losing silently.
    EXPECT_NE(SessionStore::writeFileAtomically(QStringLiteral("/proc/varno-no/key.json"), "x"), QString());
}

TEST(SessionStoreFile, FileOnlyStoreSurvivesRestartAndClear)
{
    QTemporaryDir dir;
    {
        // With nullptr for the keyring the store works from the file alone and is loaded as soon
        // as it is constructed, without an event loop.
        SessionStore store(dir.path(), QStringLiteral("k"), nullptr);
        EXPECT_TRUE(store.loaded());
        EXPECT_FALSE(store.cached());
        // Nothing here waits for the save, so it has to be on disk by the time the store goes out
        // of scope. Each block plays one run of the program.
        store.save(sampleSession());
    }
    {
        SessionStore store(dir.path(), QStringLiteral("k"), nullptr);
        // A new object has no memory of the first one, so this session can only come from the
        // file.
        ASSERT_TRUE(store.cached());
        EXPECT_EQ(*store.cached(), sampleSession());
        store.clear();
        EXPECT_FALSE(store.cached());
    }
    // A third store shows that clear() reached the disk and did not just empty the cached copy.
    SessionStore store(dir.path(), QStringLiteral("k"), nullptr);
    EXPECT_FALSE(store.cached());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("k.json"))));
    // A different key (another VARNO_STATE_DIR) does not see this session.
    store.save(sampleSession());
    // The key is part of the file name, so this store looks for other.json in the same folder and
    // ignores k.json.
    EXPECT_FALSE(SessionStore(dir.path(), QStringLiteral("other"), nullptr).cached());
}

TEST(SessionStoreFile, CorruptFileMeansSignedOutNotACrash)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("k.json")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Cut off in the middle of a value, as after an interrupted write. The readable "where" at the
    // start must not be enough to accept the file.
    f.write("{\"where\":\"file\",\"session\":{\"access_token\":");
    // Closing flushes QFile's buffer; without it the store could read an empty file and the test
    // would not cover the cut-off one.
    f.close();
    SessionStore store(dir.path(), QStringLiteral("k"), nullptr);
    // Loaded means that reading has finished, not that a session was found. A caller waiting for
    // it would otherwise wait forever on a damaged file.
    EXPECT_TRUE(store.loaded());
    EXPECT_FALSE(store.cached());
}
