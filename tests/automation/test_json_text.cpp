// Our JSON writer gives the bytes QJsonDocument gives, only faster.

#include "automation/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

QJsonObject sample()
{
    QString controls;
    for (char16_t c = 0; c < 0x20; ++c)
        controls.append(QChar(c));
    return QJsonObject {
        {QStringLiteral("zeta"), 1},
        {QStringLiteral("alpha"), QJsonArray {1.5, -2, 1e21, 0.1, true, false, QJsonValue::Null}},
        {QStringLiteral("한글 키"), QStringLiteral("지금 하는 일 — \"따옴표\" \\ / 😀")},
        {QStringLiteral("controls"), controls + QStringLiteral("\x7f")},
        {QStringLiteral("empty"), QJsonObject {}},
        {QStringLiteral("emptyList"), QJsonArray {}},
        {QStringLiteral("nested"),
         QJsonObject {{QStringLiteral("b"), QJsonArray {QJsonObject {{QStringLiteral("x"), QString()}}}},
                      {QStringLiteral("a"), 9007199254740991.0}}},
    };
}

} // namespace

TEST(JsonText, CompactMatchesQJsonDocument)
{
    const QJsonObject o = sample();
    EXPECT_EQ(JsonText::compact(o), QJsonDocument(o).toJson(QJsonDocument::Compact));
}

TEST(JsonText, IndentedParsesBackAndKeepsKeysSorted)
{
    const QJsonObject o = sample();
    const QByteArray text = JsonText::indented(o);
    EXPECT_EQ(QJsonDocument::fromJson(text).object(), o);
    EXPECT_LT(text.indexOf("\"alpha\""), text.indexOf("\"controls\""));
    EXPECT_LT(text.indexOf("\"nested\""), text.indexOf("\"zeta\""));
    EXPECT_TRUE(text.contains("\n  \"alpha\": [\n    1.5,"));
}

TEST(JsonText, Utf8StringEscapesOnlyWhatJsonRequires)
{
    QByteArray out;
    JsonText::appendUtf8String(out, "a\"b\\c\nd\x01 한");
    EXPECT_EQ(out, QByteArray("\"a\\\"b\\\\c\\nd\\u0001 한\""));
}

TEST(JsonText, LoneSurrogateBecomesReplacementCharacter)
{
    QByteArray out;
    JsonText::appendString(out, QStringView(u"a\xD800z"));
    EXPECT_EQ(out, QByteArray("\"a\xEF\xBF\xBDz\""));
}

TEST(JsonTextReindent, MatchesIndentedAndLeavesOutTheSkippedKey)
{
    QJsonObject o = sample();
    o.remove(QStringLiteral("한글 키")); // non-ASCII keys take the slow path
    o.insert(QStringLiteral("ok"), true);
    const QByteArray compactText = JsonText::compact(o);
    QByteArray pretty, skipped;
    ASSERT_TRUE(JsonText::reindentObject(compactText, "ok", pretty, skipped));
    EXPECT_EQ(skipped, QByteArray("true"));
    QJsonObject without = o;
    without.remove(QStringLiteral("ok"));
    EXPECT_EQ(pretty, JsonText::indented(without));

    // Whitespace between tokens is fine; nothing to skip leaves `skipped` empty.
    ASSERT_TRUE(JsonText::reindentObject("{ \"a\" : [ 1 , {\"b\":null} ] }", "ok", pretty, skipped));
    EXPECT_TRUE(skipped.isEmpty());
    EXPECT_EQ(pretty, QByteArray("{\n  \"a\": [\n    1,\n    {\n      \"b\": null\n    }\n  ]\n}"));
}

TEST(JsonTextReindent, RefusesWhatItCannotVouchFor)
{
    const char *cases[] = {
        "",
        "[]",
        "{\"a\":1",
        "{\"a\":1}x",
        "{\"b\":1,\"a\":2}",        // not sorted: the caller parses and sorts
        "{\"a\":1,\"a\":2}",        // duplicate
        "{\"é\":1}",                // non-ASCII key
        "{\"a\":01}",
        "{\"a\":1.}",
        "{\"a\":tru}",
        "{\"a\":\"\x01\"}",         // raw control character
        "{\"a\":\"\\x\"}",
        "{\"a\":\"\xff\"}",         // invalid UTF-8
        "{\"a\":[1,]}",
        "{\"a\":{\"c\":1,\"b\":2}}", // nested order counts too
    };
    for (const char *c : cases) {
        QByteArray pretty, skipped;
        EXPECT_FALSE(JsonText::reindentObject(c, "ok", pretty, skipped)) << c;
        QByteArray literal("kept");
        EXPECT_FALSE(JsonText::appendReindentedLiteral(literal, c, "ok", skipped)) << c;
        EXPECT_EQ(literal, QByteArray("kept")) << c;
    }
    // Invalid UTF-8 in the skipped member is refused too, as a whole-text check would.
    QByteArray literal, skipped;
    EXPECT_FALSE(JsonText::appendReindentedLiteral(literal, "{\"a\":1,\"ok\":\"\xed\xa0\x80\"}", "ok", skipped));
}

// The one-pass literal is exactly the two-step one: re-indent, then quote with
// only ASCII. Strings long enough to cross the writer's chunks, every escape
// kind in the input, characters of two, three and four bytes.
TEST(JsonTextReindent, LiteralMatchesReindentThenQuote)
{
    QString longText;
    for (int i = 0; i < 700; ++i)
        longText += QStringLiteral("가a\"😀\\\n/é");
    const QList<QJsonObject> objects = {
        [] {
            QJsonObject o = sample();
            o.remove(QStringLiteral("한글 키"));
            return o;
        }(),
        QJsonObject {{QStringLiteral("long"), longText},
                     {QStringLiteral("list"), QJsonArray {longText, QJsonObject {{QStringLiteral("x"), longText}}}},
                     {QStringLiteral("ok"), true}},
        QJsonObject {},
    };
    QList<QByteArray> texts;
    for (const QJsonObject &o : objects)
        texts.append(JsonText::compact(o));
    // Escapes QJsonDocument never writes but a reply may hold.
    texts.append("{\"a\":\"\\u00e9\\/\\b\\f\\r\\t\",\"ok\":false}");
    for (const QByteArray &text : texts) {
        QByteArray pretty, skipped, expected("x=");
        ASSERT_TRUE(JsonText::reindentObject(text, "ok", pretty, skipped)) << text.left(80).constData();
        JsonText::appendUtf8String(expected, pretty, true);
        QByteArray literal("x="), skipped2;
        ASSERT_TRUE(JsonText::appendReindentedLiteral(literal, text, "ok", skipped2));
        EXPECT_EQ(literal, expected);
        EXPECT_EQ(skipped2, skipped);
    }
}

TEST(JsonTextAscii, EscapesEverythingPastAsciiAndKeepsTheValue)
{
    const QJsonObject o = sample();
    const QByteArray ascii = JsonText::asciiOnly(JsonText::compact(o));
    EXPECT_TRUE(std::all_of(ascii.begin(), ascii.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    EXPECT_EQ(QJsonDocument::fromJson(ascii).object(), o);
    EXPECT_TRUE(ascii.contains("\\ud55c")); // 한
    EXPECT_TRUE(ascii.contains("\\ud83d\\ude00")); // 😀 as a surrogate pair

    QByteArray out;
    JsonText::appendUtf8String(out, "한 \"😀\"\n", true);
    EXPECT_EQ(out, QByteArray("\"\\ud55c \\\"\\ud83d\\ude00\\\"\\n\""));
    // Already ASCII: the same bytes come back.
    EXPECT_EQ(JsonText::asciiOnly("{\"a\":\"b\"}"), QByteArray("{\"a\":\"b\"}"));
}
