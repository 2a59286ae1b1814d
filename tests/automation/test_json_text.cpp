// Our JSON writer gives the bytes QJsonDocument gives, only faster.

#include "automation/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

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
