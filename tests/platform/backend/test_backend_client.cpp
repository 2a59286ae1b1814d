// The client against small fake servers: what it puts on the wire, and how it reads answers,
// errors, time-outs and broken replies. The real stand-in is exercised in test_backend_devserver.

#include "FakeServer.h"

#include "platform/backend/Backend.h"
#include "support/Wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace varno::backend;

namespace {

// Has to be a well-formed UUID: tests parse it with QUuid::fromString and compare it with the
// stored user id, and one test looks for the same text in the session file.
const QString kUser = QStringLiteral("11111111-2222-4333-8444-555555555555");
// Expected in three places: the apikey header, the bearer token while nobody is signed in, and the
// apikey item of the websocket URL.
const QString kKey = QStringLiteral("sb_publishable_test_key_0123456789abcdefghij");

// Turns a callback API into a value: starts the call, then waits until the callback has run or ms
// have passed. T cannot be deduced from a lambda, so callers name it, as in await<void>. A
// time-out returns an empty optional, which is why tests check "r &&" before they look at ok() or
// the error.
template <class T>
std::optional<Result<T>> await(const std::function<void(Callback<T>)> &start, int ms = 5000)
{
    // The callback shares ownership of the slot. A reply that comes after the time-out then writes
    // to live memory and not to a stack frame that is gone.
    auto out = std::make_shared<std::optional<Result<T>>>();
    // The slot exists before the call starts, so a callback that runs at once, inside start, is
    // caught as well as a late one.
    start([out](Result<T> r) { *out = std::move(r); });
    (void)waitFor([&] { return out->has_value(); }, ms);
    return *out;
}

// Builds the body that the verify, refresh and code-exchange routes answer with. The user is the
// same each time; just the token pair and the lifetime in seconds vary, so tests tell sessions
// apart by their token names.
QByteArray sessionJson(const QString &access, const QString &refresh, int expiresIn = 3600)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("access_token"), access},
                                     {QStringLiteral("refresh_token"), refresh},
                                     {QStringLiteral("token_type"), QStringLiteral("bearer")},
                                     {QStringLiteral("expires_in"), expiresIn},
                                     {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), kUser},
                                                                          {QStringLiteral("email"), QStringLiteral("me@example.com")}}}})
        .toJson(QJsonDocument::Compact);
}

// An auth service with rotating refresh tokens: each refresh token works once.
struct FakeAuth {
    // Number of the one pair that can be refreshed now. Verify hands out a1 and r1 whatever this
    // says and does not reset it, so a refresh with r1 succeeds only while it is still 1.
    int generation = 1;
    int expiresIn = 3600;
    // Counts refresh requests as they arrive, refused ones included, so it shows how often the
    // client asked and not how often it succeeded.
    int refreshes = 0;
    // Read on the refresh route only: signing in by code and signing out work as before while it
    // is set.
    bool refuseRefresh = false;
    // Checked before the token is looked at, and leaves generation alone, so r1 stays valid once
    // this is cleared.
    std::optional<fake::Response> refreshAnswer; // set: every refresh gets exactly this

    // Returns nullopt for a route it does not know, and the fixture then asks the test's own
    // handler. A token request with another grant type, such as pkce, falls through in the same
    // way.
    std::optional<fake::Response> handle(const fake::Request &r)
    {
        if (r.path == "/auth/v1/otp")
            return fake::Response{200, "{}"};
        if (r.path == "/auth/v1/verify") {
            if (r.json().value(QStringLiteral("token")).toString() == u"123456")
                return fake::Response{200, sessionJson(QStringLiteral("a1"), QStringLiteral("r1"), expiresIn)};
            // The body carries both words the sign-in test looks for in the description: "otp" in
            // error_code and "expired" in msg.
            return fake::Response{403, R"({"code":403,"error_code":"otp_expired","msg":"Token has expired or is invalid"})"};
        }
        if (r.path == "/auth/v1/token" && r.queryItem(QStringLiteral("grant_type")) == u"refresh_token") {
            ++refreshes;
            if (refreshAnswer)
                return *refreshAnswer;
            const QString sent = r.json().value(QStringLiteral("refresh_token")).toString();
            // With generation 1 just "r1" passes. It is answered with a2 and r2, and a second
            // request that still sends "r1" gets this 400, because the expected token is now "r2".
            if (refuseRefresh || sent != QStringLiteral("r%1").arg(generation))
                return fake::Response{400, R"({"code":400,"error_code":"refresh_token_already_used","msg":"Invalid Refresh Token: Already Used"})"};
            // Raised before the reply is built, so that the new pair carries the new number and
            // matches the next comparison.
            ++generation;
            return fake::Response{200, sessionJson(QStringLiteral("a%1").arg(generation), QStringLiteral("r%1").arg(generation), expiresIn)};
        }
        if (r.path == "/auth/v1/logout")
            return fake::Response{204, {}, {}};
        return std::nullopt;
    }
};

// A keyring the test controls: answers after a delay, or says it is unavailable.
class FakeKeyring : public Keyring {
public:
    // Not owned, and it must outlive the keyring. Two keyrings made one after the other over the
    // same hash act as one keyring that survives a restart of the client.
    QHash<QString, QByteArray> *entries;
    // When false, read and write answer with a default Answer{} and leave the entries untouched.
    // Removal does not look at it.
    bool available = true;
    // Even 0 goes through a timer, so an answer comes in a later turn of the event loop and not
    // inside the call.
    int delayMs = 0;

    explicit FakeKeyring(QHash<QString, QByteArray> *e) : entries(e) {}

    // The lookup happens when the timer fires, so it sees the entries as they are at the time of
    // the answer and not at the time of the call.
    void read(const QString &key, QObject *context, Done done) override
    {
        answer(context, std::move(done), [this, key] {
            if (!available)
                return Answer{};
            if (!entries->contains(key))
                return Answer{Status::NotFound, {}};
            return Answer{Status::Ok, entries->value(key)};
        });
    }
    // The entry is inserted when the delay is over. Until then the hash lacks it, so tests that
    // end the client on purpose first wait for the key to appear.
    void write(const QString &key, const QByteArray &data, QObject *context, Done done) override
    {
        answer(context, std::move(done), [this, key, data] {
            if (!available)
                return Answer{};
            entries->insert(key, data);
            return Answer{Status::Ok, {}};
        });
    }
    // Succeeds whether or not the key exists: removing an absent entry from the hash does nothing.
    void remove(const QString &key, QObject *context, Done done) override
    {
        answer(context, std::move(done), [this, key] {
            entries->remove(key);
            return Answer{Status::Ok, {}};
        });
    }

private:
    // Shared by the three operations: the work and its answer happen together in one timer shot.
    // The work captures the keyring itself, so the keyring has to live until the timer fires or
    // the context is gone.
    void answer(QObject *context, Done done, std::function<Answer()> what)
    {
        // The timer is bound to the context object: if that is destroyed first, neither the work
        // nor the callback runs.
        QTimer::singleShot(delayMs, context, [done = std::move(done), what = std::move(what)] { done(what()); });
    }
};

// Runs one HTTP server that also takes the websocket upgrades, with the auth routes answered by
// FakeAuth and the rest by the test. googletest builds a new fixture for each test, so token
// numbers, recorded requests and the session directory start afresh.
class BackendClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Upgrades are handed to this object. A test sets the pointer to null to make them fail
        // and sets it back to end the outage.
        http.websocket = &phoenix;
        // The handler looks up auth and rest at each request, so a test can change either at any
        // time without installing a new handler.
        http.setHandler([this](const fake::Request &r) {
            // FakeAuth goes first, so a handler in rest does not see code sign-in, refresh or
            // sign-out. A test that wants to change those answers has to replace the whole
            // handler.
            if (auto a = auth.handle(r))
                return *a;
            return rest ? rest(r) : fake::Response{404, R"({"message":"no route"})"};
        });
    }

    // Points the client at the fake server, with delays short enough for tests. Each call names
    // the same directory and storage key, so a second client finds the session the first one left.
    Config config(int timeoutMs = 3000)
    {
        Config c;
        c.url = http.url();
        c.key = kKey;
        c.sessionDir = dir.path();
        // Used twice by the tests: as the name of the session file, varno-auth-test.json, and as
        // the key of the keyring entry.
        c.storageKey = QStringLiteral("varno-auth-test");
        c.requestTimeoutMs = timeoutMs;
        // Two heartbeats take about 300 ms, well inside the 2000 ms the heartbeat test waits for
        // them.
        c.heartbeatMs = 150;
        c.joinTimeoutMs = 1000;
        // Tests compute with the length of this list and not with a fixed number: the refused
        // rejoin expects 1 + 1 + 3 = 5 joins. An entry may be added, but the waits have to leave
        // time for it.
        c.reconnectDelaysMs = {50, 50, 50};
        // Has to stay well below the 2000 ms that the removal test allows for the socket to close
        // after its last channel.
        c.idleDisconnectMs = 200;
        return c;
    }

    // A second call stands for a restart of the program, since both clients share the session
    // directory. Without a keyring the session file is all that carries over.
    std::unique_ptr<Backend> make(std::unique_ptr<Keyring> keyring = nullptr, int timeoutMs = 3000)
    {
        return std::make_unique<Backend>(config(timeoutMs), std::move(keyring));
    }

    // Leaves the client with a1 and r1. ASSERT_TRUE needs a function that returns void and, when
    // it fails, leaves this helper only; the calling test goes on.
    void signIn(Backend &b)
    {
        const auto r = await<VerifyAnswer>([&](auto cb) {
            b.auth().verifyOtp(QStringLiteral("me@example.com"), QStringLiteral("123456"), nullptr, cb);
        });
        ASSERT_TRUE(r && r->ok());
    }

    // Compares the bare path, without the query, and keeps the order of arrival. Refused websocket
    // upgrades are counted this way too, under /realtime/v1/websocket.
    QList<fake::Request> requestsTo(const QByteArray &path) const
    {
        QList<fake::Request> out;
        for (const auto &r : http.requests)
            if (r.path == path)
                out.append(r);
        return out;
    }

    QTemporaryDir dir;
    // Declared before http, which holds a pointer to it. Members are destroyed in reverse order,
    // so the server goes first and the pointer stays valid for as long as it is held.
    fake::PhoenixServer phoenix;
    fake::HttpServer http;
    FakeAuth auth;
    // The test's own routes, asked after FakeAuth. While it is empty, a request that reaches it
    // gets a 404.
    std::function<fake::Response(const fake::Request &)> rest;
};

} // namespace

// ---- auth --------------------------------------------------------------------------------

TEST_F(BackendClient, CodeSignInStoresThePrivateSessionAndReadsItBackAtStart)
{
    auto b = make();
    // The spy is set up before the first call, so that a signal sent during the sign-in cannot be
    // missed.
    QSignalSpy changed(&b->auth(), &Auth::sessionChanged);

    auto sent = await<void>([&](auto cb) { b->auth().sendOtp(QStringLiteral("me@example.com"), nullptr, cb); });
    ASSERT_TRUE(sent && sent->ok());
    const auto otp = requestsTo("/auth/v1/otp");
    // A fatal check, because the lines below index the list: without a request, otp[0] would be
    // out of range.
    ASSERT_EQ(otp.size(), 1);
    EXPECT_EQ(otp[0].method, "POST");
    EXPECT_EQ(otp[0].headers.value("apikey"), kKey.toUtf8());
    const QJsonObject body = otp[0].json();
    EXPECT_EQ(body.value(QStringLiteral("email")).toString(), QStringLiteral("me@example.com"));
    EXPECT_TRUE(body.value(QStringLiteral("create_user")).toBool());
    // The call gave no redirect address, so the key has to be absent and not present with an empty
    // value.
    EXPECT_FALSE(body.contains(QStringLiteral("email_redirect_to")));

    auto wrong = await<VerifyAnswer>([&](auto cb) {
        b->auth().verifyOtp(QStringLiteral("me@example.com"), QStringLiteral("000000"), nullptr, cb);
    });
    ASSERT_TRUE(wrong && !wrong->ok());
    // The sign-in sheet tells "wrong code" from "no connection" by these words.
    EXPECT_TRUE(wrong->error().description().contains(u"expired"));
    EXPECT_TRUE(wrong->error().description().contains(u"otp"));
    // A wrong code must leave nothing behind that a later start could take for a session.
    EXPECT_FALSE(b->auth().storedSession());

    auto right = await<VerifyAnswer>([&](auto cb) {
        b->auth().verifyOtp(QStringLiteral("me@example.com"), QStringLiteral("123456"), nullptr, cb);
    });
    ASSERT_TRUE(right && right->ok());
    ASSERT_TRUE(right->value().session);
    EXPECT_EQ(right->value().user.email, QStringLiteral("me@example.com"));
    EXPECT_EQ(requestsTo("/auth/v1/verify").last().json().value(QStringLiteral("type")).toString(), QStringLiteral("email"));
    EXPECT_GE(changed.count(), 1);

    const QString file = dir.filePath(QStringLiteral("varno-auth-test.json"));
    // Asks the system for the permission bits directly. The mask 0777 drops the file type from
    // st_mode; 0600 then means that the owner can read and write and nobody else can do either.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Another start reads it synchronously: no event loop turn needed.
    auto again = make();
    const auto stored = again->auth().storedSession();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->user.id, QUuid::fromString(kUser));
    EXPECT_EQ(stored->refreshToken, QStringLiteral("r1"));
}

TEST_F(BackendClient, RefreshRotatesTokensOnceForConcurrentCallersAndSavesTheNewPair)
{
    auth.expiresIn = 3600;
    auto b = make();
    signIn(*b);
    // Pretend the token is nearly spent.
    b->auth().setClock([] { return QDateTime::currentDateTimeUtc().addSecs(3590); });
    QSignalSpy tokens(&b->auth(), &Auth::accessTokenChanged);

    // Not done with await, which would finish the first call before the second begins. Both have
    // to be open at once to show that they share a refresh.
    std::optional<Result<Session>> first, second;
    b->auth().currentSession(nullptr, [&](Result<Session> r) { first = r; });
    b->auth().currentSession(nullptr, [&](Result<Session> r) { second = r; });
    ASSERT_TRUE(waitFor([&] { return first && second; }, 5000));
    ASSERT_TRUE(first && first->ok() && second && second->ok());
    // Had each caller sent its own request, the second would have sent r1 again when the server
    // already wanted r2, and got a 400. One request serving both is what keeps the session alive
    // here.
    EXPECT_EQ(auth.refreshes, 1);
    EXPECT_EQ(first->value().accessToken, QStringLiteral("a2"));
    EXPECT_EQ(second->value().refreshToken, QStringLiteral("r2"));
    ASSERT_GE(tokens.count(), 1);
    EXPECT_EQ(tokens.last().at(0).toString(), QStringLiteral("a2"));

    // The rotated pair is what a restart finds; the old refresh token is dead on the server.
    auto again = make();
    // The session is read back by a client that took no part in the refresh, so r2 can only come
    // from what was saved.
    ASSERT_TRUE(again->auth().storedSession());
    EXPECT_EQ(again->auth().storedSession()->refreshToken, QStringLiteral("r2"));
    // The server stands at generation 2 and accepts r2, which gives a3. Had the file still held
    // r1, this would be refused.
    auto refreshed = await<Session>([&](auto cb) { again->auth().refreshSession(nullptr, cb); });
    ASSERT_TRUE(refreshed && refreshed->ok());
    EXPECT_EQ(refreshed->value().accessToken, QStringLiteral("a3"));
}

TEST_F(BackendClient, AutomaticRefreshBeforeExpiry)
{
    // A quarter of 4 s is 1 s, so the refresh is due about 3 s after the sign-in. The 6000 ms wait
    // below leaves room on a slow machine.
    auth.expiresIn = 4; // refreshed a quarter of the lifetime before it ends
    auto b = make();
    signIn(*b);
    QSignalSpy tokens(&b->auth(), &Auth::accessTokenChanged);
    EXPECT_TRUE(waitFor([&] { return auth.refreshes >= 1; }, 6000));
    // The server counts the request before the client has read the answer, so a second wait is
    // needed before the new token can be checked.
    EXPECT_TRUE(waitFor([&] { return tokens.count() >= 1; }, 1000));
    EXPECT_EQ(b->auth().storedSession()->accessToken, QStringLiteral("a2"));
}

TEST_F(BackendClient, RefusedRefreshSignsOutAndKeepsTheServersText)
{
    auto b = make();
    signIn(*b);
    // Set after the sign-in just to show the order of events; the verify route does not read it.
    auth.refuseRefresh = true;
    auto r = await<Session>([&](auto cb) { b->auth().refreshSession(nullptr, cb); });
    ASSERT_TRUE(r && !r->ok());
    EXPECT_EQ(r->error().kind, Error::Kind::Http);
    EXPECT_TRUE(r->error().message.contains(u"Already Used"));
    EXPECT_FALSE(b->auth().storedSession());
    // The file has to go along with the session in memory, or the next start would read the dead
    // tokens again.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("varno-auth-test.json"))));
    auto cur = await<Session>([&](auto cb) { b->auth().currentSession(nullptr, cb); });
    ASSERT_TRUE(cur && !cur->ok());
    // The second call reports that there is no session, not the HTTP error again: the refusal is
    // told once, to the caller whose refresh failed.
    EXPECT_EQ(cur->error().kind, Error::Kind::NoSession);
}

// Only the auth service saying the refresh token or its session is dead signs out; rate limits,
// time-outs and server faults keep the session for a later try, as when offline.
TEST_F(BackendClient, OnlyARefusedRefreshTokenSignsOut)
{
    // The status alone does not decide: 400 and 403 occur with both outcomes, depending on the
    // body. The 500 row even has "Invalid Refresh Token" in its text and must still keep the
    // session, so the text alone does not decide either.
    const struct {
        int status;
        QByteArray body;
        bool signsOut;
    } cases[] = {
        {400, R"({"code":400,"error_code":"refresh_token_not_found","msg":"Invalid Refresh Token: Refresh Token Not Found"})", true},
        {400, R"({"code":400,"error_code":"session_expired","msg":"Invalid Refresh Token: Session Expired"})", true},
        {400, R"({"error":"invalid_grant","error_description":"Invalid Refresh Token: Already Used"})", true},
        {401, R"({"msg":"Token has expired or is invalid"})", true},
        {403, R"({"code":403,"error_code":"session_not_found","msg":"Session from session_id claim in JWT does not exist"})", true},
        {429, R"({"code":429,"error_code":"over_request_rate_limit","msg":"Request rate limit reached"})", false},
        {408, R"({"msg":"Request Timeout"})", false},
        {500, R"({"code":500,"error_code":"unexpected_failure","msg":"Invalid Refresh Token? database unavailable"})", false},
        {502, "<html>Bad Gateway</html>", false},
        {503, {}, false},
        {504, R"({"message":"upstream request timeout"})", false},
        {400, R"({"code":400,"error_code":"validation_failed","msg":"Something else entirely"})", false},
        {403, R"({"code":403,"error_code":"over_email_send_rate_limit","msg":"For security purposes, you can only request this after 4 seconds."})", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        SCOPED_TRACE(c.body.toStdString());
        // Drops the last round's answer before a new client starts. The fixed answers never raise
        // generation, so r1 from each new sign-in remains the token the server would accept.
        auth.refreshAnswer.reset();
        auto b = make();
        signIn(*b);
        auth.refreshAnswer = fake::Response{c.status, c.body};
        auto r = await<Session>([&](auto cb) { b->auth().refreshSession(nullptr, cb); });
        // Checks just that an answer came. Where the session is kept, the call may succeed with
        // the token that is still valid, so success or failure is not tested for those rows.
        ASSERT_TRUE(r);
        // Memory and file are checked side by side: if they disagreed, the client would change its
        // mind about being signed in at the next start.
        EXPECT_EQ(!b->auth().storedSession(), c.signsOut);
        EXPECT_EQ(QFile::exists(dir.filePath(QStringLiteral("varno-auth-test.json"))), !c.signsOut);
        auto cur = await<Session>([&](auto cb) { b->auth().currentSession(nullptr, cb); });
        ASSERT_TRUE(cur);
        if (c.signsOut) {
            ASSERT_TRUE(r && !r->ok());
            EXPECT_EQ(cur->error().kind, Error::Kind::NoSession);
        } else {
            // The access token still has an hour: callers keep working with it.
            ASSERT_TRUE(cur->ok()) << cur->error().description().toStdString();
            EXPECT_EQ(cur->value().accessToken, QStringLiteral("a1"));
        }
        // Ends the round signed out, so that the next client does not find this session file. Only
        // the arrival of an answer matters here, not whether the sign-out succeeded, since some
        // rows are signed out already.
        EXPECT_TRUE(await<void>([&](auto cb) { b->auth().signOut(nullptr, cb); }));
    }
}

TEST_F(BackendClient, RefreshWithoutConnectionKeepsTheSession)
{
    // A request time-out of 300 ms, because the server below never answers and the test has to sit
    // through the whole time-out.
    auto b = make(nullptr, 300);
    signIn(*b);
    // The last field set to true keeps the request open. This replaces the whole handler, auth
    // included, so it has to come after the sign-in.
    http.setHandler([](const fake::Request &) { return fake::Response{200, {}, {}, true}; }); // hangs
    auto r = await<Session>([&](auto cb) { b->auth().refreshSession(nullptr, cb); });
    ASSERT_TRUE(r);
    // The access token still has an hour: the caller gets it, and the session stays.
    ASSERT_TRUE(r->ok());
    EXPECT_EQ(r->value().accessToken, QStringLiteral("a1"));
    EXPECT_TRUE(b->auth().storedSession());
}

TEST_F(BackendClient, SignOutIsGlobalAndLocalWhateverTheServerSays)
{
    auto b = make();
    signIn(*b);
    QSignalSpy tokens(&b->auth(), &Auth::accessTokenChanged);
    auto r = await<void>([&](auto cb) { b->auth().signOut(nullptr, cb); });
    ASSERT_TRUE(r && r->ok());
    const auto out = requestsTo("/auth/v1/logout");
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0].queryItem(QStringLiteral("scope")), QStringLiteral("global"));
    // The request has to carry the user's token, although the same call drops the session: the
    // token must be taken before it is cleared.
    EXPECT_EQ(out[0].headers.value("authorization"), QByteArray("Bearer a1"));
    EXPECT_FALSE(b->auth().storedSession());
    ASSERT_GE(tokens.count(), 1);
    // An empty string in this signal is how listeners learn that there is no user token any more.
    EXPECT_EQ(tokens.last().at(0).toString(), QString());

    // A server that fails the sign-out still leaves this copy signed out.
    signIn(*b);
    // Installed after the second sign-in, which still needs the verify route of the usual handler.
    http.setHandler([](const fake::Request &r) {
        if (r.path == "/auth/v1/logout")
            return fake::Response{500, R"({"msg":"boom"})"};
        return fake::Response{404, {}};
    });
    // The caller gets the server's failure, yet the session is gone all the same: the result tells
    // about the server and not about the local state.
    auto failed = await<void>([&](auto cb) { b->auth().signOut(nullptr, cb); });
    ASSERT_TRUE(failed && !failed->ok());
    EXPECT_EQ(failed->error().message, QStringLiteral("boom"));
    EXPECT_FALSE(b->auth().storedSession());
}

TEST_F(BackendClient, CallbackUrlExchangesTheCodeWithTheStoredVerifier)
{
    auto b = make();
    ASSERT_TRUE(await<void>([&](auto cb) { b->auth().sendOtp(QStringLiteral("me@example.com"), nullptr, cb); })->ok());
    // Sending the code also starts a PKCE exchange: the request holds a hash of a secret that the
    // client keeps, and the link's code is worth nothing without that secret.
    const QString challenge = requestsTo("/auth/v1/otp").last().json().value(QStringLiteral("code_challenge")).toString();
    ASSERT_FALSE(challenge.isEmpty());
    rest = [&](const fake::Request &r) {
        if (r.path == "/auth/v1/token" && r.queryItem(QStringLiteral("grant_type")) == u"pkce") {
            const QByteArray verifier = r.json().value(QStringLiteral("code_verifier")).toString().toLatin1();
            // The S256 method: the challenge is the SHA-256 of the verifier in URL-safe base64
            // without padding. Recomputing it proves that the verifier sent now belongs to the
            // challenge sent before the restart.
            const QByteArray expected = QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
            if (expected != challenge.toLatin1() || r.json().value(QStringLiteral("auth_code")).toString() != u"xyz")
                return fake::Response{400, R"({"msg":"code challenge does not match"})"};
            return fake::Response{200, sessionJson(QStringLiteral("a9"), QStringLiteral("r9"))};
        }
        return fake::Response{404, {}};
    };
    // The verifier survives a restart: the link may be opened later.
    b.reset();
    b = make();
    auto s = await<Session>([&](auto cb) { b->auth().sessionFromUrl(QUrl(QStringLiteral("varno://auth-callback?code=xyz")), nullptr, cb); });
    // The message is built only on failure: error() is read just when there is a result and it is
    // not ok.
    ASSERT_TRUE(s && s->ok()) << (s && !s->ok() ? s->error().description().toStdString() : "");
    EXPECT_EQ(b->auth().storedSession()->accessToken, QStringLiteral("a9"));

    // A link can bring an error in place of a code. The user should see its text, so the
    // description has to contain words from error_description, where "+" stands for a space.
    auto bad = await<Session>([&](auto cb) {
        b->auth().sessionFromUrl(QUrl(QStringLiteral("varno://auth-callback?error=access_denied&error_code=otp_expired&error_description=Email+link+is+invalid+or+has+expired")),
                                 nullptr, cb);
    });
    ASSERT_TRUE(bad && !bad->ok());
    EXPECT_TRUE(bad->error().description().contains(u"expired"));
    // With neither a code nor an error in the link, the caller still gets an answer, and it is a
    // failure.
    auto none = await<Session>([&](auto cb) { b->auth().sessionFromUrl(QUrl(QStringLiteral("varno://auth-callback")), nullptr, cb); });
    ASSERT_TRUE(none && !none->ok());
}

TEST_F(BackendClient, KeyringHoldsTheTokensAndStartDoesNotWaitForIt)
{
    QHash<QString, QByteArray> keyring;
    {
        auto b = make(std::make_unique<FakeKeyring>(&keyring));
        signIn(*b);
        // The write is finished by a timer. Leaving the block earlier could destroy the client
        // with the write still waiting, and the second half of the test would find no tokens.
        ASSERT_TRUE(waitFor([&] { return keyring.contains(QStringLiteral("varno-auth-test")); }, 2000));
    }
    ASSERT_TRUE(keyring.contains(QStringLiteral("varno-auth-test")));
    QFile f(dir.filePath(QStringLiteral("varno-auth-test.json")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray onDisk = f.readAll();
    // Searches the raw text of the file, so the refresh token is found under whatever name it
    // might be stored. The user id stays in the file, because the next start needs it before the
    // keyring answers.
    EXPECT_FALSE(onDisk.contains("r1")) << onDisk.constData();
    EXPECT_TRUE(onDisk.contains(kUser.toLatin1()));

    auto slow = std::make_unique<FakeKeyring>(&keyring);
    // Long enough that the checks right after the start run before the keyring has answered.
    slow->delayMs = 300;
    auto b = make(std::move(slow));
    // At once: the user is known (for "my id"), the tokens are not yet.
    ASSERT_TRUE(b->auth().storedSession());
    EXPECT_EQ(b->auth().storedSession()->user.id, QUuid::fromString(kUser));
    EXPECT_FALSE(b->auth().storedSession()->hasTokens());
    // The current session waits for the keyring instead of reporting "signed out".
    auto s = await<Session>([&](auto cb) { b->auth().currentSession(nullptr, cb); });
    ASSERT_TRUE(s && s->ok());
    EXPECT_EQ(s->value().refreshToken, QStringLiteral("r1"));
}

TEST_F(BackendClient, ASignInBeforeTheKeyringAnswersIsNotUndoneByIt)
{
    QHash<QString, QByteArray> keyring;
    {
        auto b = make(std::make_unique<FakeKeyring>(&keyring));
        signIn(*b);
        ASSERT_TRUE(waitFor([&] { return keyring.contains(QStringLiteral("varno-auth-test")); }, 2000));
    }
    // The old entry is still being read when a new sign-in lands.
    auth.generation = 5;
    // Gives the new sign-in names unlike a1 and r1, so the last check can tell the new session
    // from the old one in the keyring. Other requests still go to FakeAuth.
    http.setHandler([this](const fake::Request &r) {
        if (r.path == "/auth/v1/verify")
            return fake::Response{200, sessionJson(QStringLiteral("a-new"), QStringLiteral("r-new"))};
        return *auth.handle(r);
    });
    auto slow = std::make_unique<FakeKeyring>(&keyring);
    // The read begins at the start and takes 400 ms, which leaves the sign-in time to finish
    // first. That order, old answer after new session, is the case under test.
    slow->delayMs = 400;
    auto b = make(std::move(slow));
    signIn(*b);
    ASSERT_TRUE(testwait::pastTimers(400)); // the slow keyring has answered the read and the write
    ASSERT_TRUE(b->auth().storedSession());
    EXPECT_EQ(b->auth().storedSession()->accessToken, QStringLiteral("a-new"));
}

TEST_F(BackendClient, WithoutAKeyringTheFileKeepsTheSession)
{
    QHash<QString, QByteArray> keyring;
    auto broken = std::make_unique<FakeKeyring>(&keyring);
    broken->available = false;
    {
        auto b = make(std::move(broken));
        signIn(*b);
        // The client learns that the keyring is unusable from its answer, which takes a turn of
        // the event loop. The block must not end before that.
        ASSERT_TRUE(testwait::pastTimers(0)); // the keyring has answered
    }
    // Made without a keyring, and the hash stayed empty because the unavailable one stores
    // nothing. The refresh token can therefore only come from the file.
    auto b = make(nullptr);
    ASSERT_TRUE(b->auth().storedSession());
    EXPECT_EQ(b->auth().storedSession()->refreshToken, QStringLiteral("r1"));
}

// ---- REST --------------------------------------------------------------------------------

TEST_F(BackendClient, SelectPutsFiltersAndOrdersOnTheWireAndAsksAsTheUser)
{
    // The delimiter ~ is needed because the data contains a bracket followed by a quote, which
    // would end a plain raw string.
    rest = [](const fake::Request &) { return fake::Response{200, R"~([{"name":"A, (1)"}])~"}; };
    auto b = make();
    Query q(QStringLiteral("team_folders"));
    // The two names hold a comma, brackets and quotes, all of which have a meaning inside an
    // in.(...) list. Unquoted, "A, (1)" would be read as two values.
    q.select(QStringLiteral("team_id,name,position"))
        .eq(QStringLiteral("team_id"), QStringLiteral("0a1b2c3d-0000-4000-8000-00000000000a"))
        .isNull(QStringLiteral("deleted_at"))
        .in(QStringLiteral("name"), {QStringLiteral("A, (1)"), QStringLiteral("say \"hi\"")})
        .order(QStringLiteral("position"))
        .order(QStringLiteral("name"));

    auto anon = await<QJsonArray>([&](auto cb) { b->rest().select(q, nullptr, cb); });
    ASSERT_TRUE(anon && anon->ok());
    EXPECT_EQ(anon->value().at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("A, (1)"));
    // A copy, since http.requests grows with the requests that follow and a reference into it
    // could become invalid.
    const fake::Request r = http.requests.last();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, "/rest/v1/team_folders");
    EXPECT_EQ(r.queryItem(QStringLiteral("select")), QStringLiteral("team_id,name,position"));
    EXPECT_EQ(r.queryItem(QStringLiteral("team_id")), QStringLiteral("eq.0a1b2c3d-0000-4000-8000-00000000000a"));
    EXPECT_EQ(r.queryItem(QStringLiteral("deleted_at")), QStringLiteral("is.null"));
    // Each value is wrapped in quotes and a quote inside it gets a backslash, so say "hi" goes out
    // as "say \"hi\"".
    const QString expectedIn = QString::fromUtf8(R"~(in.("A, (1)","say \"hi\""))~");
    EXPECT_EQ(r.queryItem(QStringLiteral("name")), expectedIn);
    // Two calls to order() end up in one parameter, in the order of the calls: by position first,
    // then by name among equal positions.
    EXPECT_EQ(r.queryItem(QStringLiteral("order")), QStringLiteral("position.asc.nullslast,name.asc.nullslast"));
    EXPECT_EQ(r.headers.value("apikey"), kKey.toUtf8());
    EXPECT_EQ(r.headers.value("authorization"), "Bearer " + kKey.toUtf8()); // nobody signed in

    // The same client and the same query now go out with the user's token: the bearer is chosen
    // for each request and not fixed when the client is made.
    signIn(*b);
    ASSERT_TRUE(await<QJsonArray>([&](auto cb) { b->rest().select(q, nullptr, cb); })->ok());
    EXPECT_EQ(http.requests.last().headers.value("authorization"), QByteArray("Bearer a1"));
}

TEST_F(BackendClient, BadRepliesAreErrorsNotCrashes)
{
    auto b = make();
    struct Case {
        fake::Response response;
        Error::Kind kind;
        const char *text;
    };
    // The first three replies have status 200 and fail on their content, the second of them being
    // valid JSON but an object where rows are expected. The last two fail on their status and must
    // keep the server's words, whether they come as JSON or as plain text.
    const Case cases[] = {
        {{200, "not json at all"}, Error::Kind::BadReply, "not JSON"},
        {{200, R"({"rows":[]})"}, Error::Kind::BadReply, "array"},
        {{200, "[1,2"}, Error::Kind::BadReply, "not JSON"},
        {{400, R"({"code":"42703","message":"column team_cards.nope does not exist"})"}, Error::Kind::Http, "does not exist"},
        {{503, "upstream down", "text/plain"}, Error::Kind::Http, "upstream down"},
    };
    for (const Case &c : cases) {
        // Captures the loop variable by reference, which holds because each round waits for its
        // reply before the next one starts.
        rest = [&](const fake::Request &) { return c.response; };
        auto r = await<QJsonArray>([&](auto cb) { b->rest().select(Query(QStringLiteral("t")), nullptr, cb); });
        ASSERT_TRUE(r && !r->ok()) << c.text;
        EXPECT_EQ(r->error().kind, c.kind) << c.text;
        EXPECT_TRUE(r->error().description().contains(QString::fromUtf8(c.text))) << r->error().description().toStdString();
    }
}

TEST_F(BackendClient, UpsertMergesOnTheConflictColumns)
{
    // An empty body with status 201 counts as success here: a write does not need JSON in return.
    rest = [](const fake::Request &) { return fake::Response{201, {}, {}}; };
    auto b = make();
    // deleted_at is an explicit null, and the body is compared as a whole below. Leaving the key
    // out would not be the same, since merging then would not clear the column of an existing row.
    const QJsonArray rows{QJsonObject{{QStringLiteral("team_id"), QStringLiteral("T")}, {QStringLiteral("name"), QStringLiteral("A")},
                                      {QStringLiteral("deleted_at"), QJsonValue::Null}}};
    auto r = await<void>([&](auto cb) { b->rest().upsert(QStringLiteral("team_folders"), rows, QStringLiteral("team_id,name"), nullptr, cb); });
    ASSERT_TRUE(r && r->ok());
    const fake::Request req = http.requests.last();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.path, "/rest/v1/team_folders");
    EXPECT_EQ(req.queryItem(QStringLiteral("on_conflict")), QStringLiteral("team_id,name"));
    EXPECT_TRUE(req.headers.value("prefer").contains("resolution=merge-duplicates"));
    EXPECT_EQ(QJsonDocument::fromJson(req.body).array(), rows);
    // An insert of new rows only: the same request, a row with a taken key left as it is.
    ASSERT_TRUE(await<void>([&](auto cb) { b->rest().insertNew(QStringLiteral("team_cards"), rows, QStringLiteral("id"), nullptr, cb); })->ok());
    const fake::Request insert = http.requests.last();
    EXPECT_EQ(insert.method, "POST");
    EXPECT_EQ(insert.queryItem(QStringLiteral("on_conflict")), QStringLiteral("id"));
    EXPECT_TRUE(insert.headers.value("prefer").contains("resolution=ignore-duplicates"));
    EXPECT_FALSE(insert.headers.value("prefer").contains("merge-duplicates"));
    // Nothing to write: no request at all.
    const int before = int(http.requests.size());
    ASSERT_TRUE(await<void>([&](auto cb) { b->rest().upsert(QStringLiteral("t"), {}, {}, nullptr, cb); })->ok());
    EXPECT_EQ(http.requests.size(), before);
}

TEST_F(BackendClient, UpdateAndDeleteNeedAFilter)
{
    rest = [](const fake::Request &) { return fake::Response{204, {}, {}}; };
    auto b = make();
    // Without a filter a PATCH or DELETE applies to the whole table, so the client refuses it by
    // itself.
    auto unfiltered = await<void>([&](auto cb) {
        b->rest().update(Query(QStringLiteral("team_cards")), QJsonObject{{QStringLiteral("deleted_at"), QStringLiteral("x")}}, nullptr, cb);
    });
    ASSERT_TRUE(unfiltered && !unfiltered->ok());
    EXPECT_EQ(unfiltered->error().kind, Error::Kind::Invalid);
    auto unfilteredDelete = await<void>([&](auto cb) { b->rest().remove(Query(QStringLiteral("members")), nullptr, cb); });
    ASSERT_TRUE(unfilteredDelete && !unfilteredDelete->ok());
    // Nobody signs in before this line, so an empty list proves that both refusals happened
    // without reaching the server.
    EXPECT_TRUE(http.requests.isEmpty());

    Query where(QStringLiteral("team_cards"));
    where.in(QStringLiteral("id"), {QStringLiteral("A"), QStringLiteral("B")});
    ASSERT_TRUE(await<void>([&](auto cb) {
        b->rest().update(where, QJsonObject{{QStringLiteral("deleted_at"), QStringLiteral("2025-03-14T09:26:53.589")}}, nullptr, cb);
    })->ok());
    EXPECT_EQ(http.requests.last().method, "PATCH");
    const QString expectedIds = QString::fromUtf8(R"~(in.("A","B"))~");
    EXPECT_EQ(http.requests.last().queryItem(QStringLiteral("id")), expectedIds);
    // No select parameter goes out, as the update does not ask for the changed rows.
    EXPECT_TRUE(http.requests.last().queryItem(QStringLiteral("select")).isEmpty());

    // Both conditions go on the wire as separate parameters and must hold together: this removes
    // one user from one team.
    Query mine(QStringLiteral("members"));
    mine.eq(QStringLiteral("team_id"), QStringLiteral("T")).eq(QStringLiteral("user_id"), QStringLiteral("U"));
    ASSERT_TRUE(await<void>([&](auto cb) { b->rest().remove(mine, nullptr, cb); })->ok());
    EXPECT_EQ(http.requests.last().method, "DELETE");
    EXPECT_EQ(http.requests.last().queryItem(QStringLiteral("user_id")), QStringLiteral("eq.U"));
}

TEST_F(BackendClient, ProceduresReturnObjectsNullsAndTheirErrors)
{
    auto b = make();
    rest = [](const fake::Request &r) {
        if (r.path == "/rest/v1/rpc/create_team")
            return fake::Response{200, R"({"id":"T","name":"n","description":"","invite_code":"c"})"};
        // JSON null is a valid answer to a procedure, so it has to arrive as a success with a null
        // value and not as a broken reply.
        if (r.path == "/rest/v1/rpc/invite_preview")
            return fake::Response{200, "null"};
        if (r.path == "/rest/v1/rpc/join_team")
            return fake::Response{400, R"({"code":"P0001","details":null,"hint":null,"message":"invite not found"})"};
        return fake::Response{200, "[]"};
    };
    auto created = await<QJsonValue>([&](auto cb) {
        b->rest().rpc(QStringLiteral("create_team"), QJsonObject{{QStringLiteral("p_name"), QStringLiteral("n")}}, Rest::Reply::SingleObject, nullptr, cb);
    });
    ASSERT_TRUE(created && created->ok());
    EXPECT_EQ(created->value().toObject().value(QStringLiteral("invite_code")).toString(), QStringLiteral("c"));
    // This Accept value asks PostgREST for the one row itself and not for an array around it.
    EXPECT_EQ(http.requests.last().headers.value("accept"), QByteArray("application/vnd.pgrst.object+json"));
    EXPECT_EQ(http.requests.last().json().value(QStringLiteral("p_name")).toString(), QStringLiteral("n"));

    auto preview = await<QJsonValue>([&](auto cb) {
        b->rest().rpc(QStringLiteral("invite_preview"), QJsonObject{{QStringLiteral("p_code"), QStringLiteral("x")}}, Rest::Reply::Any, nullptr, cb);
    });
    ASSERT_TRUE(preview && preview->ok());
    EXPECT_TRUE(preview->value().isNull());

    auto join = await<QJsonValue>([&](auto cb) {
        b->rest().rpc(QStringLiteral("join_team"), {}, Rest::Reply::SingleObject, nullptr, cb);
    });
    ASSERT_TRUE(join && !join->ok());
    EXPECT_TRUE(join->error().description().contains(u"invite not found"));

    // The fallback route answers "[]" with status 200. Since a single object was asked for, an
    // array is a broken reply even though it is valid JSON.
    auto notObject = await<QJsonValue>([&](auto cb) { b->rest().rpc(QStringLiteral("other"), {}, Rest::Reply::SingleObject, nullptr, cb); });
    ASSERT_TRUE(notObject && !notObject->ok());
    EXPECT_EQ(notObject->error().kind, Error::Kind::BadReply);
}

TEST_F(BackendClient, EveryRequestTimesOut)
{
    rest = [](const fake::Request &) { return fake::Response{200, {}, {}, true}; };
    // The request gives up after 300 ms and await after 3000 ms, so the error seen is the client's
    // own and not the end of the test's patience.
    auto b = make(nullptr, 300);
    auto r = await<QJsonArray>([&](auto cb) { b->rest().select(Query(QStringLiteral("t")), nullptr, cb); }, 3000);
    ASSERT_TRUE(r && !r->ok());
    EXPECT_EQ(r->error().kind, Error::Kind::Timeout);
    // A time-out counts as being offline, like a lost connection, so callers can treat both in the
    // same way.
    EXPECT_TRUE(r->error().isOffline());
}

TEST_F(BackendClient, LateRepliesForAGoneCallerAreDropped)
{
    rest = [](const fake::Request &) { return fake::Response{200, "[]"}; };
    auto b = make();
    int calls = 0;
    {
        // Destroyed at the end of the block, before the event loop has turned, so the reply cannot
        // have come while the caller was still there.
        QObject caller;
        b->rest().select(Query(QStringLiteral("t")), &caller, [&](Result<QJsonArray>) { ++calls; });
    }
    // The backend itself going away mid-request is just as safe.
    auto b2 = make();
    // Has no caller object, so only the end of the backend can keep this callback from running.
    b2->rest().select(Query(QStringLiteral("t")), nullptr, [&](Result<QJsonArray>) { ++calls; });
    b2.reset();
    // Without this wait a count of 0 would prove little, since it would also hold if no request
    // had reached the server yet.
    ASSERT_TRUE(waitFor([&] { return !http.requests.isEmpty(); }, 10000));
    ASSERT_TRUE(testwait::pastTimers(100)); // the answer is back
    EXPECT_EQ(calls, 0);
}

TEST_F(BackendClient, UnconfiguredMeansUnavailable)
{
    // Just the directory is set; the address and the key are not. Both calls below still report
    // through their callbacks, so callers need no separate path for a client without a server.
    Config c;
    c.sessionDir = dir.path();
    Backend b(c, nullptr);
    EXPECT_FALSE(b.configured());
    auto r = await<QJsonArray>([&](auto cb) { b.rest().select(Query(QStringLiteral("t")), nullptr, cb); });
    ASSERT_TRUE(r && !r->ok());
    EXPECT_EQ(r->error().kind, Error::Kind::NotConfigured);
    auto s = await<void>([&](auto cb) { b.auth().sendOtp(QStringLiteral("a@b.c"), nullptr, cb); });
    ASSERT_TRUE(s && !s->ok());
    EXPECT_EQ(s->error().kind, Error::Kind::NotConfigured);
}

// ---- storage -----------------------------------------------------------------------------

TEST_F(BackendClient, StorageUploadDownloadRemove)
{
    // Plays the part of the bucket: the upload fills it, the removal clears it, and a download
    // while it is empty gets a 404.
    QByteArray stored;
    rest = [&](const fake::Request &r) {
        if (r.method == "POST" && r.path.startsWith("/storage/v1/object/avatars/")) {
            stored = r.body;
            return fake::Response{200, R"({"Key":"avatars/x.png"})"};
        }
        if (r.method == "GET" && r.path == "/storage/v1/object/avatars/x.png")
            return stored.isEmpty() ? fake::Response{404, R"({"statusCode":"404","error":"not_found","message":"Object not found"})"}
                                    : fake::Response{200, stored, "image/png"};
        if (r.method == "DELETE" && r.path == "/storage/v1/object/avatars") {
            stored.clear();
            return fake::Response{200, "[]"};
        }
        return fake::Response{404, {}};
    };
    auto b = make();
    signIn(*b);
    // The length is given because the data contains zero bytes: 8 bytes before them, the 2 zeros
    // and 6 letters make 16. Without it the array would end after the first 8, and the test would
    // not notice data cut at a zero.
    const QByteArray png("\x89PNG\r\n\x1a\n\0\0binary", 16);
    UploadOptions opts;
    opts.contentType = QStringLiteral("image/png");
    // Given as bare seconds; on the wire "60" becomes "max-age=60".
    opts.cacheControl = QStringLiteral("60");
    opts.upsert = true;
    ASSERT_TRUE(await<void>([&](auto cb) { b->storage().upload(QStringLiteral("avatars"), QStringLiteral("x.png"), png, opts, nullptr, cb); })->ok());
    const fake::Request up = http.requests.last();
    EXPECT_EQ(up.headers.value("x-upsert"), QByteArray("true"));
    EXPECT_EQ(up.headers.value("cache-control"), QByteArray("max-age=60"));
    EXPECT_EQ(up.headers.value("content-type"), QByteArray("image/png"));
    EXPECT_EQ(up.headers.value("authorization"), QByteArray("Bearer a1"));
    EXPECT_EQ(stored, png);

    auto got = await<QByteArray>([&](auto cb) { b->storage().download(QStringLiteral("avatars"), QStringLiteral("x.png"), nullptr, cb); });
    ASSERT_TRUE(got && got->ok());
    EXPECT_EQ(got->value(), png);

    // The path names just the bucket. The objects to remove are listed in the body under
    // "prefixes", so one request can take several.
    ASSERT_TRUE(await<void>([&](auto cb) { b->storage().remove(QStringLiteral("avatars"), {QStringLiteral("x.png")}, nullptr, cb); })->ok());
    EXPECT_EQ(http.requests.last().json().value(QStringLiteral("prefixes")).toArray(), QJsonArray{QStringLiteral("x.png")});

    // The same download as before now fails, and the error has to keep both the status and the
    // message from the JSON body.
    auto gone = await<QByteArray>([&](auto cb) { b->storage().download(QStringLiteral("avatars"), QStringLiteral("x.png"), nullptr, cb); });
    ASSERT_TRUE(gone && !gone->ok());
    EXPECT_EQ(gone->error().httpStatus, 404);
    EXPECT_EQ(gone->error().message, QStringLiteral("Object not found"));
}

// ---- realtime ----------------------------------------------------------------------------

namespace {

// Builds a change as the server pushes it. The entry in "ids" is what selects the listener; the
// table name is data for the event. The ref is null because the message answers no request. The
// topic has to be the full one, with "realtime:" in front of the channel name.
QJsonObject change(const QString &topic, qint64 id, const QString &table)
{
    return QJsonObject{{QStringLiteral("topic"), topic},
                       {QStringLiteral("event"), QStringLiteral("postgres_changes")},
                       {QStringLiteral("ref"), QJsonValue::Null},
                       {QStringLiteral("payload"),
                        QJsonObject{{QStringLiteral("ids"), QJsonArray{id}},
                                    {QStringLiteral("data"),
                                     QJsonObject{{QStringLiteral("type"), QStringLiteral("UPDATE")},
                                                 {QStringLiteral("schema"), QStringLiteral("public")},
                                                 {QStringLiteral("table"), table},
                                                 {QStringLiteral("commit_timestamp"), QStringLiteral("2025-01-01T00:00:00Z")},
                                                 {QStringLiteral("record"), QJsonObject{{QStringLiteral("name"), QStringLiteral("n")}}},
                                                 {QStringLiteral("old_record"), QJsonObject{}}}}}}};
}

// Makes a channel with four listeners and leaves it to the test to subscribe. The listeners are
// registered first because the join request carries them. The list behind seen is written through
// a pointer, so it must be there while events can arrive.
Channel *teamChannel(Realtime &rt, const QString &team, QList<QPair<int, QString>> *seen)
{
    Channel *c = rt.channel(QStringLiteral("team-") + team);
    // The order matters: tests address the listeners by their place, with 1 for members, 2 for
    // presence, 3 for team_folders and 4 for team_cards.
    for (const char *table : {"members", "presence", "team_folders", "team_cards"}) {
        ChangeFilter f;
        f.table = QString::fromLatin1(table);
        f.filter = QStringLiteral("team_id=eq.") + team;
        // Records the name the listener was registered with, not the one in the event, so an entry
        // such as "team_cards:UPDATE" shows which listener was called. Capturing the pointer is
        // fine, as string literals last for the whole run.
        c->onPostgresChange(f, [seen, table](const ChangeEvent &e) { seen->append({0, QString::fromLatin1(table) + u':' + e.type}); });
    }
    return c;
}

} // namespace

TEST_F(BackendClient, RealtimeJoinsWithPostgresChangesAndRoutesEventsByServerId)
{
    auto b = make();
    signIn(*b);
    QList<QPair<int, QString>> seen;
    Channel *c = teamChannel(b->realtime(), QStringLiteral("0a1b"), &seen);
    auto r = await<void>([&](auto cb) { c->subscribe(nullptr, cb); });
    ASSERT_TRUE(r && r->ok()) << (r && !r->ok() ? r->error().description().toStdString() : "");
    EXPECT_EQ(c->state(), Channel::State::Joined);

    ASSERT_EQ(phoenix.connectUrls.size(), 1);
    EXPECT_EQ(phoenix.connectUrls[0].path(), QStringLiteral("/realtime/v1/websocket"));
    EXPECT_EQ(QUrlQuery(phoenix.connectUrls[0]).queryItemValue(QStringLiteral("vsn")), QStringLiteral("1.0.0"));
    EXPECT_EQ(QUrlQuery(phoenix.connectUrls[0]).queryItemValue(QStringLiteral("apikey")), kKey);

    const auto joins = phoenix.receivedEvents(QStringLiteral("phx_join"));
    ASSERT_EQ(joins.size(), 1);
    EXPECT_EQ(joins[0].value(QStringLiteral("topic")).toString(), QStringLiteral("realtime:team-0a1b"));
    const QJsonObject payload = joins[0].value(QStringLiteral("payload")).toObject();
    // The join carries the user's token in its payload, while the URL of the socket has just the
    // public key.
    EXPECT_EQ(payload.value(QStringLiteral("access_token")).toString(), QStringLiteral("a1"));
    const QJsonArray pc = payload.value(QStringLiteral("config")).toObject().value(QStringLiteral("postgres_changes")).toArray();
    ASSERT_EQ(pc.size(), 4);
    // The outer brackets keep the macro from taking the commas inside the braces for further
    // arguments.
    EXPECT_EQ(pc[3].toObject(), (QJsonObject{{QStringLiteral("event"), QStringLiteral("*")}, {QStringLiteral("schema"), QStringLiteral("public")},
                                             {QStringLiteral("table"), QStringLiteral("team_cards")},
                                             {QStringLiteral("filter"), QStringLiteral("team_id=eq.0a1b")}}));

    // Server id 4 is the fourth listener (team_cards); garbage in between is ignored.
    phoenix.send(QJsonObject{{QStringLiteral("garbage"), true}});
    phoenix.send(change(QStringLiteral("realtime:team-0a1b"), 4, QStringLiteral("team_cards")));
    phoenix.send(change(QStringLiteral("realtime:team-other"), 1, QStringLiteral("members")));
    // One socket keeps its order: once a later change has arrived, the one before it would have.
    phoenix.send(change(QStringLiteral("realtime:team-0a1b"), 4, QStringLiteral("team_cards")));
    ASSERT_TRUE(waitFor([&] { return seen.size() >= 2; }, 20000));
    // The exact count shows that neither the garbage nor the message for the other topic reached a
    // listener: the latter would have added a "members" entry between the two.
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].second, QStringLiteral("team_cards:UPDATE"));
    EXPECT_EQ(seen[1].second, QStringLiteral("team_cards:UPDATE"));
}

TEST_F(BackendClient, RealtimeRefusedJoinKeepsTheReason)
{
    auto b = make();
    phoenix.refuseJoinWith = QStringLiteral("Unauthorized: You do not have permissions to read from this Channel topic");
    QList<QPair<int, QString>> seen;
    Channel *c = teamChannel(b->realtime(), QStringLiteral("0a1b"), &seen);
    auto r = await<void>([&](auto cb) { c->subscribe(nullptr, cb); });
    ASSERT_TRUE(r && !r->ok());
    EXPECT_EQ(r->error().kind, Error::Kind::Channel);
    EXPECT_TRUE(r->error().message.contains(u"Unauthorized"));
    // A first join that is refused leaves the channel Closed. A channel that was joined before and
    // is then refused again and again becomes Ended instead.
    EXPECT_EQ(c->state(), Channel::State::Closed);
}

TEST_F(BackendClient, RealtimeJoinAnswersThatDoNotMatchTheListenersFailClearly)
{
    auto b = make();
    // A correct answer for the first listener. The faulty answers below are made from it by
    // changing one thing at a time.
    const QJsonObject members{{QStringLiteral("event"), QStringLiteral("*")}, {QStringLiteral("schema"), QStringLiteral("public")},
                              {QStringLiteral("table"), QStringLiteral("members")}, {QStringLiteral("filter"), QStringLiteral("team_id=eq.0a1b")},
                              {QStringLiteral("id"), 1}};
    QJsonObject wrongTable = members;
    wrongTable.insert(QStringLiteral("table"), QStringLiteral("teams"));
    QJsonObject noId = members;
    noId.remove(QStringLiteral("id"));
    // Four bindings are expected, one for each listener and in the same order. The third answer
    // has the right number but a wrong table first, and the fourth lacks the id, without which
    // events could not be matched to a listener.
    const QJsonObject answers[] = {
        {},                                                                        // no bindings at all
        {{QStringLiteral("postgres_changes"), QJsonArray{members}}},               // fewer than asked
        {{QStringLiteral("postgres_changes"), QJsonArray{wrongTable, members, members, members}}},
        {{QStringLiteral("postgres_changes"), QJsonArray{noId, members, members, members}}},
        {{QStringLiteral("postgres_changes"), QStringLiteral("nonsense")}},
    };
    for (const QJsonObject &answer : answers) {
        phoenix.joinResponse = answer;
        QList<QPair<int, QString>> seen;
        Channel *c = teamChannel(b->realtime(), QStringLiteral("0a1b"), &seen);
        auto r = await<void>([&](auto cb) { c->subscribe(nullptr, cb); });
        ASSERT_TRUE(r && !r->ok()) << QJsonDocument(answer).toJson().constData();
        EXPECT_EQ(r->error().kind, Error::Kind::Channel);
        EXPECT_TRUE(r->error().message.contains(u"mismatch"));
        // Takes the channel away before its list goes out of scope, and lets the next round set up
        // the same name with new listeners.
        b->realtime().removeChannel(c, nullptr);
    }
}

TEST_F(BackendClient, RealtimeHeartbeatsAndReconnectsWhenTheyGoUnanswered)
{
    auto b = make();
    QList<QPair<int, QString>> seen;
    Channel *c = teamChannel(b->realtime(), QStringLiteral("0a1b"), &seen);
    QSignalSpy errors(c, &Channel::errorOccurred);
    ASSERT_TRUE(await<void>([&](auto cb) { c->subscribe(nullptr, cb); })->ok());
    ASSERT_TRUE(waitFor([&] { return phoenix.receivedEvents(QStringLiteral("heartbeat")).size() >= 2; }, 2000));
    const QJsonObject hb = phoenix.receivedEvents(QStringLiteral("heartbeat")).first();
    EXPECT_EQ(hb.value(QStringLiteral("topic")).toString(), QStringLiteral("phoenix"));

    phoenix.answerHeartbeats = false;
    // Waits for both a second connection and a second join: a new socket alone would not bring any
    // changes.
    ASSERT_TRUE(waitFor([&] { return phoenix.connectUrls.size() >= 2 && phoenix.joins >= 2; }, 3000));
    // Has to be switched on again, or the new connection would be given up for the same reason.
    phoenix.answerHeartbeats = true;
    // The server counts a join when it receives it; the client is joined only once the reply is
    // back.
    ASSERT_TRUE(waitFor([&] { return c->state() == Channel::State::Joined; }, 2000));
    EXPECT_GE(errors.count(), 1);

    // Proves that the listeners still work after the reconnect, without the test registering them
    // again.
    phoenix.send(change(QStringLiteral("realtime:team-0a1b"), 1, QStringLiteral("members")));
    EXPECT_TRUE(waitFor([&] { return !seen.isEmpty(); }, 2000));
}

TEST_F(BackendClient, RealtimeRejoinsAfterDropsForAsLongAsItTakes)
{
    auto b = make();
    QList<QPair<int, QString>> seen;
    Channel *c = teamChannel(b->realtime(), QStringLiteral("0a1b"), &seen);
    QSignalSpy ended(c, &Channel::ended);
    QSignalSpy errors(c, &Channel::errorOccurred);
    QSignalSpy rejoined(c, &Channel::rejoined);
    ASSERT_TRUE(await<void>([&](auto cb) { c->subscribe(nullptr, cb); })->ok());

    phoenix.dropClients();
    ASSERT_TRUE(waitFor([&] { return rejoined.count() == 1 && c->state() == Channel::State::Joined; }, 3000));
    // The first join and one rejoin: a single drop must not lead to more.
    EXPECT_EQ(phoenix.joins, 2);

    // The server stays away for many more attempts than there are delays: no end, one error.
    http.websocket = nullptr; // upgrades now fail
    // Refused upgrades are ordinary requests to the HTTP server, so their number shows how often
    // the client has tried.
    const qsizetype tries = requestsTo("/realtime/v1/websocket").size();
    phoenix.dropClients();
    // Waits for 3 + 3 = 6 more attempts, more than the list of delays has entries. Running out of
    // delays must not end the channel.
    ASSERT_TRUE(waitFor([&] {
        return requestsTo("/realtime/v1/websocket").size() >= tries + qsizetype(config().reconnectDelaysMs.size()) + 3;
    }, 20000));
    EXPECT_EQ(ended.count(), 0);
    EXPECT_EQ(c->state(), Channel::State::Errored);
    // The first drop gave one error and the long outage one more, however many attempts failed
    // during it.
    EXPECT_EQ(errors.count(), 2); // one per outage
    EXPECT_TRUE(errors.last().at(0).value<Error>().isOffline());

    http.websocket = &phoenix;
    ASSERT_TRUE(waitFor([&] { return rejoined.count() == 2 && c->state() == Channel::State::Joined; }, 3000));
    phoenix.send(change(QStringLiteral("realtime:team-0a1b"), 2, QStringLiteral("presence")));
    EXPECT_TRUE(waitFor([&] { return !seen.isEmpty(); }, 2000));
    EXPECT_EQ(ended.count(), 0);
}

TEST_F(BackendClient, RealtimeChannelEndsWhenTheServerKeepsRefusingTheRejoin)
{
    auto b = make();
    QList<QPair<int, QString>> seen;
    Channel *c = teamChannel(b->realtime(), QStringLiteral("0a1b"), &seen);
    QSignalSpy ended(c, &Channel::ended);
    ASSERT_TRUE(await<void>([&](auto cb) { c->subscribe(nullptr, cb); })->ok());
    // Set before the drop, so that the first rejoin already meets the refusal.
    phoenix.refuseJoinWith = QStringLiteral("Unauthorized: token has expired");
    phoenix.dropClients();
    ASSERT_TRUE(waitFor([&] { return ended.count() == 1; }, 5000));
    EXPECT_EQ(c->state(), Channel::State::Ended);
    EXPECT_TRUE(ended.first().at(0).value<Error>().message.contains(u"token has expired"));
    // The first join, the first rejoin and one more for each of the three delays: 1 + 1 + 3 = 5.
    // Refusals use up the delays, unlike a lost connection, which is retried without end.
    EXPECT_EQ(phoenix.joins, 1 + 1 + int(config().reconnectDelaysMs.size()));
}

TEST_F(BackendClient, RealtimeGetsTheRefreshedTokenOnJoinedChannels)
{
    // With 4 s the refresh comes about 3 s after the sign-in, while the channel is joined, and
    // within the 6000 ms wait below.
    auth.expiresIn = 4;
    auto b = make();
    signIn(*b);
    QList<QPair<int, QString>> seen;
    Channel *c = teamChannel(b->realtime(), QStringLiteral("0a1b"), &seen);
    ASSERT_TRUE(await<void>([&](auto cb) { c->subscribe(nullptr, cb); })->ok());
    ASSERT_TRUE(waitFor([&] { return !phoenix.receivedEvents(QStringLiteral("access_token")).isEmpty(); }, 6000));
    const QJsonObject pushed = phoenix.receivedEvents(QStringLiteral("access_token")).first();
    // The new token goes out on the channel's own topic, so the channel stays joined and does not
    // have to join again with a2.
    EXPECT_EQ(pushed.value(QStringLiteral("topic")).toString(), QStringLiteral("realtime:team-0a1b"));
    EXPECT_EQ(pushed.value(QStringLiteral("payload")).toObject().value(QStringLiteral("access_token")).toString(), QStringLiteral("a2"));
}

TEST_F(BackendClient, RemovingAChannelLeavesAndEndsIt)
{
    auto b = make();
    QList<QPair<int, QString>> seen;
    Channel *c = teamChannel(b->realtime(), QStringLiteral("0a1b"), &seen);
    QSignalSpy ended(c, &Channel::ended);
    ASSERT_TRUE(await<void>([&](auto cb) { c->subscribe(nullptr, cb); })->ok());
    bool done = false;
    // The callback runs when the removal is complete, which is why the checks below wait for it.
    b->realtime().removeChannel(c, nullptr, [&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }, 2000));
    EXPECT_EQ(ended.count(), 1);
    ASSERT_EQ(phoenix.receivedEvents(QStringLiteral("phx_leave")).size(), 1);
    EXPECT_TRUE(b->realtime().channels().isEmpty());
    // The socket closes a while after the last channel went.
    EXPECT_TRUE(waitFor([&] { return !b->realtime().isConnected(); }, 2000));
}

TEST_F(BackendClient, RemovingAChannelWhoseJoinIsUnansweredStillLeaves)
{
    auto b = make();
    phoenix.autoJoin = false; // joins go unanswered
    QList<QPair<int, QString>> seen;
    Channel *c = teamChannel(b->realtime(), QStringLiteral("0a1b"), &seen);
    std::optional<Result<void>> outcome;
    // Not done with await, because this subscribe gets no answer until the channel is removed.
    c->subscribe(nullptr, [&](Result<void> r) { outcome = r; });
    // The join has to have reached the server first. Otherwise the test would cover a channel that
    // never asked to join.
    ASSERT_TRUE(waitFor([&] { return phoenix.joins == 1; }, 2000));
    bool done = false;
    b->realtime().removeChannel(c, nullptr, [&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }, 3000));
    // The open subscribe still gets its answer when the channel is removed, so its caller is not
    // left waiting.
    ASSERT_TRUE(outcome && !outcome->ok());
    EXPECT_EQ(outcome->error().kind, Error::Kind::Aborted);
    // The leave is sent even though no reply to the join has come, because the server may already
    // count the client as joined.
    EXPECT_EQ(phoenix.receivedEvents(QStringLiteral("phx_leave")).size(), 1);
}

TEST_F(BackendClient, SignOutEndsEveryChannel)
{
    auto b = make();
    signIn(*b);
    QList<QPair<int, QString>> seen;
    Channel *c = teamChannel(b->realtime(), QStringLiteral("0a1b"), &seen);
    QSignalSpy ended(c, &Channel::ended);
    ASSERT_TRUE(await<void>([&](auto cb) { c->subscribe(nullptr, cb); })->ok());
    ASSERT_TRUE(await<void>([&](auto cb) { b->auth().signOut(nullptr, cb); })->ok());
    // The sign-out callback and the end of the channel are separate events, so the test does not
    // rely on which comes first.
    ASSERT_TRUE(waitFor([&] { return ended.count() == 1; }, 2000));
    EXPECT_EQ(ended.first().at(0).value<Error>().kind, Error::Kind::NoSession);
}
