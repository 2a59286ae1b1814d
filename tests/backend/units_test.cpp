// The stand-in's parsers on their own: HTTP framing, PostgREST grammar, tokens, realtime filters.
#include "Http.h"
#include "Jwt.h"
#include "Realtime.h"
#include "RestQuery.h"

#include <gtest/gtest.h>

using namespace devbackend;

namespace {

// Takes the bytes by value because feed() removes what it has parsed from the buffer it is given,
// and the const table entries that come through here must not change.
HttpParser::State feedAll(HttpParser& p, QByteArray data)
{
    return p.feed(data);
}

} // namespace

TEST(DevHttpParser, ParsesRequestsInPiecesAndBackToBack)
{
    HttpParser p(HttpParser::Limits{});
    // Content-Length promises four bytes but only "ab" has arrived, so the first feed has to wait
    // for more. The %20 in the query must come out of queryValue() as a space.
    QByteArray buf = "POST /rest/v1/team_cards?select=id&team_id=eq.A%20B HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\nab";
    EXPECT_EQ(p.feed(buf), HttpParser::State::Incomplete);
    // "cd" completes the four-byte body. The GET behind it belongs to the next request, so it must
    // stay in buf and not leak into the first body.
    buf += "cdGET / HTTP/1.1\r\n\r\n";
    ASSERT_EQ(p.feed(buf), HttpParser::State::Done);
    HttpRequest r = p.take();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, QStringLiteral("/rest/v1/team_cards"));
    EXPECT_EQ(r.queryValue(QStringLiteral("team_id")), QStringLiteral("eq.A B"));
    EXPECT_EQ(r.body, "abcd");
    // Nothing was appended since the last feed: the second request is parsed purely from what the
    // first one left in buf, after take() has handed over the first.
    ASSERT_EQ(p.feed(buf), HttpParser::State::Done);
    EXPECT_EQ(p.take().method, "GET");
    EXPECT_TRUE(buf.isEmpty());
}

TEST(DevHttpParser, DecodesChunkedBodies)
{
    HttpParser p(HttpParser::Limits{});
    // A chunk of 3 bytes, then one of 2 whose ";x=y" extension has to be ignored, then the zero
    // chunk that ends the body: 3 + 2 gives the five bytes "abcde".
    QByteArray buf = "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2;x=y\r\nde\r\n0\r\n\r\n";
    ASSERT_EQ(p.feed(buf), HttpParser::State::Done);
    EXPECT_EQ(p.take().body, "abcde");
}

TEST(DevHttpParser, RefusesMalformedAndOversizedRequests)
{
    struct Case {
        const char* name;
        QByteArray data;
        int status;
    };
    HttpParser::Limits small;
    // Small limits keep the rows short: 11 is one past the body limit, chunk size ff is 255, and
    // the 300-byte header value passes 200 bytes of head.
    small.maxBodyBytes = 10;
    small.maxHeaderBytes = 200;
    // The two 413 rows send no body bytes, so the announced size alone must be enough to refuse.
    // The last row has no blank line, so the head limit must apply while the head is still
    // incomplete.
    const Case cases[] = {
        {"garbage request line", "HELLO\r\n\r\n", 400},
        {"lower-case method", "get / HTTP/1.1\r\n\r\n", 400},
        {"relative target", "GET x HTTP/1.1\r\n\r\n", 400},
        {"header without colon", "GET / HTTP/1.1\r\nnocolon\r\n\r\n", 400},
        {"negative length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
        {"non-numeric length", "POST / HTTP/1.1\r\nContent-Length: ten\r\n\r\n", 400},
        {"body over the limit", "POST / HTTP/1.1\r\nContent-Length: 11\r\n\r\n", 413},
        {"chunked body over the limit", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nff\r\n", 413},
        {"bad chunk size", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
        {"other transfer encoding", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", 501},
        {"endless head", "GET / HTTP/1.1\r\nX: " + QByteArray(300, 'a'), 431},
    };
    for (const Case& c : cases) {
        // A new parser for each row, so that none starts in the error state of the row before.
        HttpParser p(small);
        EXPECT_EQ(feedAll(p, c.data), HttpParser::State::Error) << c.name;
        EXPECT_EQ(p.errorStatus(), c.status) << c.name;
    }
}

TEST(DevRestGrammar, SelectListsWithEmbeddingAliasesAndCasts)
{
    QList<SelectItem> items;
    QString error;
    // Commas inside parentheses belong to the embedded table, so the top level has four items and
    // the first embed four children. One colon sets an alias and two set a cast: n:position::text
    // is column position, cast to text, returned as n.
    ASSERT_TRUE(RestQuery::parseSelectList(QStringLiteral("team_id,teams(id,name,description,invite_code),n:position::text,x:teams!inner(*)"), &items, &error)) << error.toStdString();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].name, QStringLiteral("team_id"));
    EXPECT_EQ(items[1].kind, SelectItem::Kind::Embed);
    EXPECT_EQ(items[1].children.size(), 4);
    EXPECT_EQ(items[2].alias, QStringLiteral("n"));
    EXPECT_EQ(items[2].cast, QStringLiteral("text"));
    EXPECT_TRUE(items[3].inner);
    EXPECT_EQ(items[3].children.first().kind, SelectItem::Kind::Star);

    for (const char* bad : {"a,,b", "teams(id", "id)", "a::text;drop table x", ""}) {
        QList<SelectItem> out;
        EXPECT_FALSE(RestQuery::parseSelectList(QString::fromUtf8(bad), &out, &error)) << bad;
    }
}

TEST(DevRestGrammar, InListsKeepQuotedCommasAndEscapes)
{
    QStringList out;
    // Unescaped, the list is (a, "b,c","d\"e", ). The space before a quoted item is dropped, a
    // quoted comma does not split, and the trailing comma adds a fourth, empty item.
    ASSERT_TRUE(RestQuery::parseInList(QStringLiteral("(a, \"b,c\",\"d\\\"e\", )"), &out));
    EXPECT_EQ(out, (QStringList{QStringLiteral("a"), QStringLiteral("b,c"), QStringLiteral("d\"e"), QString()}));
    // out still holds the four items from above, so the parser must clear it. Empty parentheses
    // mean no items, not one empty item.
    EXPECT_TRUE(RestQuery::parseInList(QStringLiteral("()"), &out));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_FALSE(RestQuery::parseInList(QStringLiteral("a,b"), &out));
    EXPECT_FALSE(RestQuery::parseInList(QStringLiteral("(\"open)"), &out));
}

TEST(DevJwt, AcceptsOwnTokensOnlyAndUntilTheyExpire)
{
    Jwt jwt("0123456789abcdef0123456789abcdef");
    const QByteArray t = jwt.sign(QJsonObject{{QStringLiteral("sub"), QStringLiteral("u")}, {QStringLiteral("exp"), 2000}});
    QJsonObject claims;
    // exp is the first second at which the token no longer counts: 1999 is valid, 2000 is already
    // expired.
    EXPECT_EQ(jwt.verify(t, &claims, 1999), Jwt::Check::Valid);
    EXPECT_EQ(claims.value(QStringLiteral("sub")).toString(), QStringLiteral("u"));
    EXPECT_EQ(jwt.verify(t, &claims, 2000), Jwt::Check::Expired);
    // The time 1000 lies well before exp, so the different secret is the one thing that can make
    // this fail.
    Jwt other("another secret that is long enough!!");
    EXPECT_EQ(other.verify(t, &claims, 1000), Jwt::Check::BadSignature);
    QByteArray tampered = t;
    // Changes the third character of the payload. Choosing B where an A stands, and A otherwise,
    // guarantees that the character really differs.
    tampered[tampered.indexOf('.') + 3] = tampered[tampered.indexOf('.') + 3] == 'A' ? 'B' : 'A';
    EXPECT_NE(jwt.verify(tampered, &claims, 1000), Jwt::Check::Valid);
    // "alg": "none" with the signature dropped.
    const QByteArray none = QByteArray(R"({"alg":"none"})").toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) + '.'
                            + t.split('.')[1] + '.';
    // The payload is the genuine one and has not expired, so this fails only if the header's own
    // choice of algorithm is not obeyed.
    EXPECT_NE(jwt.verify(none, &claims, 1000), Jwt::Check::Valid);
    // Two parts, four parts, and three parts with characters outside the base64url alphabet are
    // told apart from a well-formed token with a wrong signature.
    for (const char* bad : {"", "a.b", "a.b.c.d", "!!.??.**"})
        EXPECT_EQ(jwt.verify(bad, &claims, 1000), Jwt::Check::Malformed) << bad;
}

TEST(DevRealtimeFilter, MatchesTheRowsTheClientAskedFor)
{
    RealtimeBinding b;
    QString error;
    ASSERT_TRUE(Realtime::parseFilter(QStringLiteral("team_id=eq.4b22b165-e035-4c5d-aafb-b8e1077f4dd3"), &b, &error));
    b.event = QStringLiteral("*");
    // The id is upper case here and lower case in the filter, and the two must still match.
    const QJsonObject row{{QStringLiteral("team_id"), QStringLiteral("4B22B165-E035-4C5D-AAFB-B8E1077F4DD3")}, {QStringLiteral("position"), 3}};
    EXPECT_TRUE(Realtime::matches(b, QStringLiteral("INSERT"), row));
    EXPECT_FALSE(Realtime::matches(b, QStringLiteral("INSERT"), QJsonObject{{QStringLiteral("team_id"), QStringLiteral("other")}}));
    // A row that lacks the filtered column does not match.
    EXPECT_FALSE(Realtime::matches(b, QStringLiteral("INSERT"), QJsonObject{}));
    // The same row matched under "*", so only the event can refuse it now.
    b.event = QStringLiteral("UPDATE");
    EXPECT_FALSE(Realtime::matches(b, QStringLiteral("INSERT"), row));

    RealtimeBinding n;
    // The filter holds its bound as text and the row holds a number. 3 against gte.3 also pins the
    // bound as inclusive.
    ASSERT_TRUE(Realtime::parseFilter(QStringLiteral("position=gte.3"), &n, &error));
    n.event = QStringLiteral("*");
    EXPECT_TRUE(Realtime::matches(n, QStringLiteral("UPDATE"), row));
    // Parsed into the same binding, so the new condition must replace gte.3, which position 3
    // would still satisfy.
    ASSERT_TRUE(Realtime::parseFilter(QStringLiteral("position=in.(1,2)"), &n, &error));
    EXPECT_FALSE(Realtime::matches(n, QStringLiteral("UPDATE"), row));
    RealtimeBinding bad;
    // A column without operator and value is refused, and so is an operator the parser does not
    // support, such as like.
    EXPECT_FALSE(Realtime::parseFilter(QStringLiteral("team_id"), &bad, &error));
    EXPECT_FALSE(Realtime::parseFilter(QStringLiteral("team_id=like.x"), &bad, &error));
}
