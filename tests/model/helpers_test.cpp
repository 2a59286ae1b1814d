/*
 * Checks the model's small helpers for text, UUIDs, dates, JSON scalars, the accent colour and the
 * folder map. Tables pair an input with its expected result, and loops feed each row to the helper
 * and print the input when a check fails. Dates and UUIDs are tested in both directions, so that
 * text which is accepted can be written again in one fixed form. The JSON writer is compared with
 * reference text built by Qt. The accent is the one value that outlives a test, so the test that
 * changes it starts from the default and ends on it.
 */
#include "Fixtures.h"

#include "model/Accent.h"
#include "model/Dates.h"
#include "model/Json.h"
#include "model/Text.h"
#include "model/Uuid.h"

#include <QTimeZone>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

TEST(TextTrim, TwoSets)
{
    // Each row holds one input and its result under both trims. The narrower trim stops at a line
    // break, so "\n a \n" comes back whole, inner spaces included, while the wider one reduces it
    // to "a". Carriage return, U+0085 and U+2028 count as breaks too.
    const struct
    {
        QString in;
        QString spaces;
        QString spacesAndNewlines;
    } cases[] = {
        {u"  a b \t"_s, u"a b"_s, u"a b"_s},
        {u"\u3000\u00a0이름\u2003"_s, u"이름"_s, u"이름"_s}, // ideographic, no-break and em spaces
        {u"\n a \n"_s, u"\n a \n"_s, u"a"_s},
        {u"\u2028a\r\n\u0085"_s, u"\u2028a\r\n\u0085"_s, u"a"_s},
        {u" \t "_s, u""_s, u""_s},
        {u"\u200ba\u200b"_s, u"\u200ba\u200b"_s, u"\u200ba\u200b"_s}, // zero-width space is no space
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Text::trimSpaces(c.in), c.spaces) << c.in.toStdString();
        EXPECT_EQ(Text::trimSpacesAndNewlines(c.in), c.spacesAndNewlines) << c.in.toStdString();
    }
}

// The one-line form turns each tab or break into one space, and CR LF counts as a single break:
// "a\r\r\nb" is a lone CR and then a pair, hence two spaces or two line feeds. Of an escape
// sequence only the escape character goes, so "[31m" stays behind as plain text.
TEST(TextControls, TitlesLoseControlsMemosKeepTabsAndBreaks)
{
    struct Case {
        QString in, oneLine, memo;
    };
    const Case cases[] = {
        {u"보고서"_s, u"보고서"_s, u"보고서"_s},
        {u"a\u0001b\u001bc\u007fd"_s, u"abcd"_s, u"abcd"_s},
        {u"x\u202Eabc"_s, u"xabc"_s, u"xabc"_s},
        {u"\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069왼쪽"_s, u"왼쪽"_s, u"왼쪽"_s},
        {u"a\tb"_s, u"a b"_s, u"a\tb"_s},
        // A memo's line breaks are line feeds, as its editor holds them.
        {u"a\nb\r\nc\rd"_s, u"a b c d"_s, u"a\nb\nc\nd"_s},
        {u"a\r\r\nb"_s, u"a  b"_s, u"a\n\nb"_s},
        {u"a\u000bb\u000cc\u0085d"_s, u"a b c d"_s, u"a\nb\nc\nd"_s},
        // The paragraph separator breaks a memo's line; the line separator stays inside one.
        {u"a\u2028b\u2029c"_s, u"a b c"_s, u"a\u2028b\nc"_s},
        {u"a\u0000b\u0090c\u0007d"_s, u"abcd"_s, u"abcd"_s},
        {u"\u001b[31mred\u001b[0m"_s, u"[31mred[0m"_s, u"[31mred[0m"_s},
        // Joiners, marks and the direction marks are text, not controls.
        {u"👩\u200D💻 e\u0301 \u200F\u200E"_s, u"👩\u200D💻 e\u0301 \u200F\u200E"_s,
         u"👩\u200D💻 e\u0301 \u200F\u200E"_s},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Text::dropControls(c.in), c.oneLine) << c.in.toStdString();
        EXPECT_EQ(Text::dropControls(c.in, Text::Keep::memo), c.memo) << c.in.toStdString();
        // The forms the store and the editors share: applying one twice changes nothing more.
        EXPECT_EQ(Text::memoForm(c.in), c.memo);
        EXPECT_EQ(Text::memoForm(c.memo), c.memo);
        // A title is its one-line form with the ends trimmed afterwards, so a break at either end,
        // once turned into a space, does not survive.
        EXPECT_EQ(Text::titleForm(c.in), Text::trimSpacesAndNewlines(c.oneLine));
        EXPECT_EQ(Text::titleForm(Text::titleForm(c.in)), Text::titleForm(c.in));
    }
}

TEST(TextEquivalence, CanonicalNotCompatibility)
{
    // The literals must be stored composed in the source, because the decomposed copy is expected
    // to normalize back to exactly this string.
    const QString composed = u"한글 café"_s;
    const QString decomposed = composed.normalized(QString::NormalizationForm_D);
    EXPECT_TRUE(Text::equivalent(composed, decomposed));
    EXPECT_TRUE(Text::equivalent(decomposed, composed));
    EXPECT_EQ(Text::nfc(decomposed), composed);
    EXPECT_FALSE(Text::equivalent(u"a"_s, u"A"_s));         // case-sensitive
    EXPECT_FALSE(Text::equivalent(u"ﬁ"_s, u"fi"_s));        // compatibility forms differ
    EXPECT_TRUE(Text::equivalent(u"\u212b"_s, u"\u00c5"_s)); // Angstrom sign is canonically Å
    // Decomposed, the first syllable is a prefix of the second, which only adds a final consonant.
    // A comparison that stopped at the shorter text would wrongly call them equal.
    EXPECT_FALSE(Text::equivalent(u"가"_s, u"각"_s));
}

TEST(TextGraphemes, UserPerceivedCharacters)
{
    EXPECT_EQ(Text::graphemeCount(u""_s), 0);
    EXPECT_EQ(Text::graphemeCount(u"abc"_s), 3);
    // Six separate jamo make up these two syllables, so counting code units or code points would
    // give 6.
    EXPECT_EQ(Text::graphemeCount(u"한글"_s.normalized(QString::NormalizationForm_D)), 2);
    // The thumb and its skin tone are two code points in four UTF-16 units, yet one character to
    // the reader.
    EXPECT_EQ(Text::graphemeCount(u"👍🏽"_s), 1);
    EXPECT_EQ(Text::graphemeCount(u"e\u0301"_s), 1);
}

// Parsing ignores the case of the digits, but text() writes upper case and lowerText() lower case,
// so one id has a single spelling per writer.
TEST(UuidText, StrictThirtySixCharacters)
{
    const QString upper = QString::fromLatin1(kId1);
    EXPECT_TRUE(Uuid::parse(upper));
    EXPECT_EQ(Uuid::parse(upper.toLower()), Uuid::parse(upper));
    EXPECT_EQ(Uuid::text(*Uuid::parse(upper.toLower())), upper);
    EXPECT_EQ(Uuid::lowerText(*Uuid::parse(upper)), upper.toLower());
    // Every digit value in both cases lands in its place.
    const QString all = u"01234567-89ab-cdef-ABCD-EF0123456789"_s;
    EXPECT_EQ(Uuid::parse(all), QUuid::fromString(all));
    EXPECT_EQ(Uuid::text(*Uuid::parse(all)), all.toUpper());
    // Several of these keep the length at 36, so a length check alone would pass them: a leading
    // space shifts every character, a digit stands where a hyphen belongs, and a fullwidth zero is
    // a digit to Unicode but not to this format.
    for (const QString &bad : {u"{"_s + upper + u"}"_s, upper.left(35), upper + u" "_s, u" "_s + upper.left(35),
                               QString(upper).replace(8, 1, u"x"_s), QString(upper).replace(0, 1, u"g"_s),
                               QString(upper).replace(35, 1, u"\uff10"_s), QString(upper).replace(8, 1, u"0"_s),
                               QString(upper).remove(u'-'), u""_s})
        EXPECT_FALSE(Uuid::parse(bad)) << bad.toStdString();
}

TEST(Rfc3339, WholeSecondsInUtc)
{
    // The fraction is dropped, not rounded: 0.999 s past the second still writes :00.
    EXPECT_EQ(Dates::toRfc3339(utc("2026-03-03T05:05:00.999Z")), u"2026-03-03T05:05:00Z"_s);
    // 14:05 at nine hours ahead of UTC is 05:05 UTC, and the output carries Z rather than the
    // original offset.
    EXPECT_EQ(Dates::toRfc3339(QDateTime(QDate(2026, 3, 3), QTime(14, 5), QTimeZone(9 * 3600))),
              u"2026-03-03T05:05:00Z"_s);
    // An invalid date writes as an empty string, the same answer as for a year outside the range
    // further down.
    EXPECT_EQ(Dates::toRfc3339(QDateTime()), QString());
    EXPECT_EQ(Dates::fromRfc3339(u"2024-02-29T23:59:59Z"), utc("2024-02-29T23:59:59Z"));
    // The offset is subtracted: 00:30 minus -01:30 gives 02:00 UTC.
    EXPECT_EQ(Dates::fromRfc3339(u"2026-03-03T00:30:00-01:30"), utc("2026-03-03T02:00:00Z"));
    EXPECT_EQ(Dates::fromRfc3339(u"1969-12-31T23:59:59Z"), QDateTime::fromSecsSinceEpoch(-1, Qt::UTC));
    // The ends of the range read and are written back unchanged.
    for (const QString &edge : {u"0001-01-01T00:00:00Z"_s, u"9999-12-31T23:59:59Z"_s}) {
        const auto t = Dates::fromRfc3339(edge);
        // Stops the test here on failure, since the next line dereferences the optional.
        ASSERT_TRUE(t) << edge.toStdString();
        EXPECT_EQ(Dates::toRfc3339(*t), edge);
    }
    // The range is judged on the instant after the offset is applied: 00:30 less 30 minutes is
    // exactly the first allowed second.
    EXPECT_EQ(Dates::toRfc3339(*Dates::fromRfc3339(u"0001-01-01T00:30:00+00:30")), u"0001-01-01T00:00:00Z"_s);
    // Anything that could not be written back is refused at reading, the year 0000 and
    // offsets that move the instant out of 0001-9999 included.
    for (const char16_t *bad : {u"2026-03-03T05:05:00", u"2026-03-03T05:05:00.000Z", u"2026-03-03 05:05:00Z",
                                u"2023-02-29T00:00:00Z", u"2026-13-01T00:00:00Z", u"2026-03-03T24:00:00Z",
                                u"2026-03-03T05:05:00+0900", u"26-03-03T05:05:00Z", u"2026-03-03", u"",
                                u"0000-01-01T00:00:00Z", u"0000-12-31T23:59:59Z", u"0001-01-01T00:00:00+00:01",
                                u"9999-12-31T23:59:59-00:01", u"9999-12-31T23:00:00-23:59"})
        EXPECT_FALSE(Dates::fromRfc3339(QStringView(bad))) << QString::fromUtf16(bad).toStdString();
    // Years on either side of the four-digit range yield no text, so the writer cannot produce a
    // date that the reader would refuse.
    EXPECT_EQ(Dates::toRfc3339(QDateTime(QDate(-1, 12, 31), QTime(12, 0), Qt::UTC)), QString());
    EXPECT_EQ(Dates::toRfc3339(QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC)), QString());
}

TEST(ReferenceSeconds, SameRangeAsTheTextForm)
{
    // 9999-12-31T23:59:59Z and 0001-01-01T00:00:00Z in seconds since 2001.
    const double last = 252423993599, first = -63113904000;
    EXPECT_EQ(Dates::toRfc3339(Dates::fromReferenceSeconds(last)), u"9999-12-31T23:59:59Z"_s);
    EXPECT_EQ(Dates::toRfc3339(Dates::fromReferenceSeconds(first)), u"0001-01-01T00:00:00Z"_s);
    // One second past either end is already refused. NaN and infinity matter because converting
    // them to an integer is undefined, so they have to be caught before any cast.
    for (const double bad : {last + 1, first - 1, 1e15, -1e300, std::nan(""), HUGE_VAL})
        EXPECT_FALSE(Dates::fromReferenceSeconds(bad).isValid()) << bad;
}

TEST(JsonScalars, StrictTypes)
{
    JsonIn in;
    qint64 n = 0;
    double d = 0;
    bool b = false;
    QString s;
    // Reads go into the same variables throughout, so each successful read is followed by a check
    // of the value it left where the exact number matters.
    EXPECT_TRUE(readValue(QJsonValue(qint64(1) << 53), n, in));
    EXPECT_EQ(n, qint64(1) << 53);
    // The largest qint64 has no exact double. Going through a double would round it up to 2^63, so
    // the reader has to take the integer as it was parsed.
    EXPECT_TRUE(readValue(objectOf(R"({"v":9223372036854775807})").value("v"_L1), n, in));
    EXPECT_EQ(n, std::numeric_limits<qint64>::max());
    // One more than the maximum no longer fits and is refused rather than clamped.
    EXPECT_FALSE(readValue(objectOf(R"({"v":9223372036854775808})").value("v"_L1), n, in));
    // Integers take no fraction, no digits in a string and no boolean; nothing is converted on the
    // way in.
    EXPECT_FALSE(readValue(QJsonValue(2.5), n, in));
    EXPECT_FALSE(readValue(QJsonValue(u"3"_s), n, in));
    EXPECT_FALSE(readValue(QJsonValue(true), n, in));
    EXPECT_TRUE(readValue(QJsonValue(2.5), d, in));
    EXPECT_FALSE(readValue(QJsonValue(u"2.5"_s), d, in));
    EXPECT_FALSE(readValue(QJsonValue(1), b, in));
    // A default QJsonValue is itself null, and null does not read as an empty string. Keys that
    // may be null need handling above this level.
    EXPECT_FALSE(readValue(QJsonValue(), s, in));
    EXPECT_FALSE(readValue(QJsonValue(QJsonValue::Null), s, in));
}

// The writer formats its scalars itself; each agrees with Qt's own forms of the same value,
// which is what the files were written with before.
TEST(JsonWriting, ScalarsAgreeWithQtsOwnForms)
{
    // A new writer for each value, so the bytes hold that value alone with no separators or
    // earlier output.
    const auto written = [](const auto &v) {
        JsonOut out;
        out.value(v);
        return out.bytes();
    };
    // The reference form pads the year by hand so that year 1 gives "0001", and its time pattern
    // leaves out the milliseconds, which is the truncation the writer must match.
    const auto qtDate = [](const QDateTime &t) {
        const QDateTime u = t.toUTC();
        return QByteArray("\"") + QByteArray::number(u.date().year()).rightJustified(4, '0') + '-'
            + QByteArray::number(u.date().month()).rightJustified(2, '0') + '-'
            + QByteArray::number(u.date().day()).rightJustified(2, '0') + 'T'
            + u.time().toString(u"HH:mm:ss"_s).toLatin1() + "Z\"";
    };
    // Dates: the ends of the range, either side of 1970 with a fraction, leap days, other zones.
    QList<QDateTime> dates = {QDateTime::fromMSecsSinceEpoch(-62135596800000LL, Qt::UTC),
                              QDateTime::fromMSecsSinceEpoch(253402300799999LL, Qt::UTC),
                              QDateTime::fromMSecsSinceEpoch(-1, Qt::UTC),
                              QDateTime::fromMSecsSinceEpoch(-999, Qt::UTC),
                              QDateTime::fromMSecsSinceEpoch(-1000, Qt::UTC),
                              QDateTime::fromMSecsSinceEpoch(-86400001, Qt::UTC),
                              QDateTime::fromMSecsSinceEpoch(0, Qt::UTC),
                              utc("2024-02-29T23:59:59Z"),
                              utc("1600-02-29T12:00:00Z"),
                              utc("1900-03-01T00:00:00Z"),
                              QDateTime(QDate(2026, 3, 3), QTime(14, 5, 7, 500), QTimeZone(9 * 3600))};
    // A fixed seed keeps the sequence the same on every run, so a failing date can be reproduced.
    // It must not be zero, since the shifts and XORs below would then stay at zero.
    quint64 seed = 88172645463325252ULL;
    for (int i = 0; i < 2000; ++i) { // spread over the whole range
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        // The modulus is the number of milliseconds from the first instant to the last, both
        // included: 253402300799999 + 62135596800000 + 1. The remainder is taken unsigned and then
        // fits a qint64.
        dates << QDateTime::fromMSecsSinceEpoch(-62135596800000LL + qint64(seed % 315537897600000ULL), Qt::UTC);
    }
    for (const QDateTime &t : dates)
        EXPECT_EQ(written(t), qtDate(t)) << t.toMSecsSinceEpoch();
    // An invalid date still gives a JSON string, though an empty one.
    EXPECT_EQ(written(QDateTime()), QByteArray("\"\""));

    // The null UUID is written out as zeros like any other value, not as an empty string or null.
    for (const QUuid &id : {QUuid::createUuid(), QUuid(u"6f9619ff-8b86-d011-b42d-00c04fc964ff"_s), QUuid(),
                            QUuid(u"ffffffff-ffff-ffff-ffff-ffffffffffff"_s)})
        EXPECT_EQ(written(id), '"' + id.toByteArray(QUuid::WithoutBraces).toUpper() + '"');

    // The smallest qint64 has no positive counterpart, so formatting it by negating first would
    // overflow.
    for (const qint64 n : {qint64(0), qint64(-1), qint64(42), std::numeric_limits<qint64>::max(),
                           std::numeric_limits<qint64>::min()})
        EXPECT_EQ(written(n), QByteArray::number(n));
    // A whole double is written without a decimal point.
    EXPECT_EQ(written(-3.0), "-3");
    EXPECT_EQ(written(0.25), "0.25");

    // Texts: Hangul, four-byte characters, two-byte ones, escapes, and lone surrogates, which
    // have no UTF-8 form and are written escaped.
    const struct {
        QString text;
        QByteArray json;
    } texts[] = {
        {u"보고서 쓰기"_s, "\"" + u"보고서 쓰기"_s.toUtf8() + "\""},
        {u"é ü ©"_s, "\"" + u"é ü ©"_s.toUtf8() + "\""},
        {QString::fromUcs4(U"\U0001F600 끝"), "\"" + QString::fromUcs4(U"\U0001F600 끝").toUtf8() + "\""},
        {u"a\"b\\c\nd\te\x01"_s, R"("a\"b\\c\nd\te\u0001")"},
        {QString(QChar(0xD800)) + u"가"_s + QChar(0xDC00), "\"\\ud800" + u"가"_s.toUtf8() + "\\udc00\""},
        {u"가"_s + QChar(0xD83D), "\"" + u"가"_s.toUtf8() + "\\ud83d\""},
        {QString(), "\"\""},
    };
    for (const auto &c : texts)
        EXPECT_EQ(written(c.text), c.json) << c.text.toStdString();
}

TEST(JsonErrors, MessageNamesThePath)
{
    // Every other field of the member has the right type, so the error can only come from "now".
    // List positions in the path count from 0.
    const Result<AppState> r = decodeState(R"({"teams":[{"name":"A","members":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF",
        "name":"m","folder":"","now":3}]}]})");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), u"teams[0].members[0].now: expected a string, found a number"_s);
}

TEST(Accent, ParseTable)
{
    // Spaces and tabs around the text are dropped, then one optional # and an optional plus sign.
    // The rest is read as a plain hexadecimal number: "fff" is 0x000fff and not the CSS shorthand,
    // leading zeros are free, and the limit is 32 bits, which "1ffffffff" exceeds. A trailing line
    // feed is not trimmed and makes the text invalid.
    const struct
    {
        const char16_t *text;
        std::optional<quint32> value;
    } cases[] = {
        {u"  #3f7d5e  ", 0x3f7d5e}, {u"3f7d5e", 0x3f7d5e},     {u"\t#A2581F", 0xa2581f},
        {u"fff", 0x000fff},         {u"#ff3f7d5e", 0xff3f7d5e}, {u"+12", 0x12},
        {u"#+12", 0x12},            {u"0000000000ff", 0xff},     {u"", std::nullopt},
        {u"#", std::nullopt},       {u"##3f7d5e", std::nullopt}, {u"#3f7d5g", std::nullopt},
        {u"1ffffffff", std::nullopt}, {u"3f7d5e\n", std::nullopt}, {u"-1", std::nullopt},
        {u"+", std::nullopt},       {u"#3f 7d5e", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseAccent(QStringView(c.text)), c.value) << QString::fromUtf16(c.text).toStdString();
}

TEST(Accent, SetKeepsThePreviousValueOnBadText)
{
    // Holds only while nothing run earlier in the same process has left another accent set.
    EXPECT_EQ(accentValue(), kDefaultAccentValue);
    setAccent(u" #3f7d5e ");
    EXPECT_EQ(accentValue(), 0x3f7d5eu);
    for (const char16_t *bad : {u"", u"#", u"##3f7d5e", u"zz", u"1ffffffff", u"3f7d5e\n"}) {
        setAccent(QStringView(bad));
        EXPECT_EQ(accentValue(), 0x3f7d5eu);
    }
    // This text is the default colour, so the shared value is put back for whatever runs next.
    setAccent(u"#a2581f");
    EXPECT_EQ(accentValue(), kDefaultAccentValue);
}

TEST(FolderMapTest, EquivalentKeysAreOneKey)
{
    FolderMap<int> m;
    const QString nfc = u"회의"_s;
    const QString nfd = nfc.normalized(QString::NormalizationForm_D);
    m[nfd] = 1;
    m[nfc] = 2; // same key: replaces, keeps the first spelling
    EXPECT_EQ(m.size(), 1);
    // Assigning through an equivalent key changes the value but not the stored spelling, so the
    // key remains decomposed.
    EXPECT_EQ(m.keys().at(0), nfd);
    EXPECT_EQ(m.value(nfc), 2);
    m.insert(u"b"_s, 3);
    EXPECT_TRUE(m.rename(nfc, u"c"_s));
    // Renaming keeps the entry's place and value: "c" still comes before "b", which sorted keys
    // would not show.
    EXPECT_EQ(m.keys(), QStringList({u"c"_s, u"b"_s}));
    // A refused rename leaves both entries alone, as the lookup of "c" at the end confirms.
    EXPECT_FALSE(m.rename(u"c"_s, u"b"_s)); // taken
    EXPECT_TRUE(m.remove(u"b"_s));
    EXPECT_FALSE(m.contains(u"b"_s));
    EXPECT_EQ(m.value(u"c"_s), 2);
}
