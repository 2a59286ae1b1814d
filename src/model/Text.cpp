/*
 * Trims, cleans, normalizes, compares and measures Unicode text. Trimming works on whole code
 * points, while control removal works on UTF-16 units. Normalization first checks whether the text
 * is already composed, which spares most plain Latin text the ICU call. titleForm and cleanName
 * chain these steps, and their order matters because removing a control can expose a space or join
 * a letter to its accent.
 */
#include "model/Text.h"
#include "model/NameText.h"

#include <QTextBoundaryFinder>

#include <algorithm>

#include <unicode/unorm2.h>
#include <unicode/uchar.h>

namespace {

// Moves b and e inward until each meets a code point that isTrim rejects, joining surrogate pairs
// so the predicate sees the real character. An unpaired surrogate is tested by itself. For "  a "
// b stops at 2 and e at 3, leaving "a"; text that is all trimmed ends with b == e and gives an
// empty string.
template <typename Pred>
QString trimmed(QStringView s, Pred isTrim)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e) {
        char32_t c = s[b].unicode();
        qsizetype n = 1;
        if (QChar::isHighSurrogate(c) && b + 1 < e && s[b + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(s[b], s[b + 1]);
            n = 2;
        }
        if (!isTrim(c))
            break;
        b += n;
    }
    while (e > b) {
        char32_t c = s[e - 1].unicode();
        qsizetype n = 1;
        if (QChar::isLowSurrogate(c) && e - 2 >= b && s[e - 2].isHighSurrogate()) {
            c = QChar::surrogateToUcs4(s[e - 2], s[e - 1]);
            n = 2;
        }
        if (!isTrim(c))
            break;
        e -= n;
    }
    return s.mid(b, e - b).toString();
}

// Every code point below U+0300 is already composed and stays so next to any
// other such code point.
bool belowCombining(QStringView s)
{
    // Surrogates are above 0x300 too, so text outside the BMP goes to the full check.
    for (QChar c : s)
        if (c.unicode() >= 0x300)
            return false;
    return true;
}

const UNormalizer2 *nfcInstance()
{
    // Fetched once; the instance belongs to ICU and must not be closed.
    static const UNormalizer2 *n = [] {
        UErrorCode status = U_ZERO_ERROR;
        return unorm2_getNFCInstance(&status);
    }();
    return n;
}

bool isBidiControl(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

} // namespace

bool Text::isSpace(char32_t c)
{
    // Tab is a control character, not a space separator, so it needs its own test. The no-break
    // space U+00A0 is a separator and counts.
    return c == U'\t' || u_charType(UChar32(c)) == U_SPACE_SEPARATOR;
}

bool Text::isSpaceOrNewline(char32_t c)
{
    switch (c) {
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return isSpace(c);
    }
}

QString Text::trimSpaces(QStringView s)
{
    return trimmed(s, isSpace);
}

QString Text::trimSpacesAndNewlines(QStringView s)
{
    return trimmed(s, isSpaceOrNewline);
}

bool Text::isNfc(QStringView s)
{
    if (belowCombining(s))
        return true;
    UErrorCode status = U_ZERO_ERROR;
    const UBool yes = unorm2_isNormalized(nfcInstance(), reinterpret_cast<const UChar *>(s.utf16()),
                                          int32_t(s.size()), &status);
    // An ICU error counts as not normalized, so nfc() and equivalent() then normalize the text
    // themselves.
    return U_SUCCESS(status) && yes;
}

QString Text::nfc(const QString &s)
{
    if (isNfc(s))
        return s;
    return s.normalized(QString::NormalizationForm_C);
}

bool Text::equivalent(QStringView a, QStringView b)
{
    if (a == b)
        return true;
    const bool na = isNfc(a);
    const bool nb = isNfc(b);
    // Canonically equivalent texts share one NFC form, so two composed texts that differ cannot be
    // equivalent. With U+00E9 against "e" plus U+0301 only the first is composed; the second is
    // normalized to U+00E9 and they match.
    if (na && nb)
        return false;
    const QString ca = na ? a.toString() : a.toString().normalized(QString::NormalizationForm_C);
    const QString cb = nb ? b.toString() : b.toString().normalized(QString::NormalizationForm_C);
    return ca == cb;
}

qsizetype Text::graphemeCount(const QString &s)
{
    if (s.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype n = 0;
    // The finder starts at 0 and returns -1 past the end. "e" plus U+0301 gives boundary 2, then
    // -1, so it counts as 1.
    while (finder.toNextBoundary() > 0)
        ++n;
    return n;
}

namespace Text {

QString dropControls(const QString &s, Keep keep)
{
    // Every character tested here is a single UTF-16 unit and none is a surrogate, so pairs pass
    // through whole.
    const auto bad = [keep](QChar c) {
        const char16_t u = c.unicode();
        if (keep == Keep::memo && (u == u'\t' || u == u'\n'))
            return false;
        return isControl(u) || isBidiControl(u) || u == 0x2029 || (keep == Keep::oneLine && u == 0x2028);
    };
    // Nothing to change in almost every text: hand it back without a copy.
    if (std::none_of(s.cbegin(), s.cend(), bad))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (!bad(c)) {
            out.append(c);
            continue;
        }
        // With oneLine, "a\r\nb" skips the \r and turns the \n into a space, giving "a b"; with
        // memo the \n is kept and a lone \r becomes one. Bad characters matching neither branch
        // below are dropped.
        const char16_t u = c.unicode();
        if (u == u'\r' && i + 1 < s.size() && s.at(i + 1) == u'\n')
            continue; // one break, one space or line feed
        const bool breaks = u == u'\n' || u == u'\r' || u == 0x0B || u == 0x0C || u == 0x85 || u == 0x2028
                            || u == 0x2029;
        if (keep == Keep::memo && breaks)
            out.append(u'\n');
        else if (keep == Keep::oneLine && (breaks || u == u'\t'))
            out.append(u' ');
    }
    return out;
}

QString memoForm(const QString &s)
{
    return dropControls(s, Keep::memo);
}

QString titleForm(const QString &s)
{
    // Trim last: in U+0007 followed by " a" the control would stop the trim, and the space would
    // be left in front.
    return trimSpacesAndNewlines(dropControls(s));
}

QString cleanName(const QString &raw)
{
    // Compose last, since dropping a control between "e" and U+0301 brings them together, and only
    // then can they become U+00E9.
    return nfc(trimSpacesAndNewlines(dropControls(raw)));
}

} // namespace Text
