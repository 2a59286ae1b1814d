/*
 * Picks Korean particles by how a word ends, and cuts text without splitting a grapheme. Each
 * particle function asks finalOf for the class of the word's last code point and maps it to one of
 * two spellings, returning the particle alone and not the word with it. The cutting side is
 * layered the same way: shortened calls cut and compares sizes. Nothing here keeps state between
 * calls.
 */
#include "model/Korean.h"

#include "model/Text.h"

#include <QTextBoundaryFinder>

namespace Korean {

namespace {

constexpr char32_t hangulFirst = 0xAC00, hangulLast = 0xD7A3;
constexpr int rieulIndex = 8; // ㄹ among the 28 final-consonant slots

} // namespace

Final finalOf(const QString &word)
{
    const QString composed = Text::nfc(word);
    if (composed.isEmpty())
        return Final::None;
    char32_t last = composed.back().unicode();
    if (composed.back().isLowSurrogate() && composed.size() > 1)
        last = QChar::surrogateToUcs4(composed[composed.size() - 2], composed.back());
    if (last >= hangulFirst && last <= hangulLast) {
        // Syllables lie in runs of 28, one for each final, the open one first: 가 (0xAC00) gives 0,
        // 각 (0xAC01) gives 1 and so Other, 갈 (0xAC08) gives 8 and so Rieul.
        const int jong = int((last - hangulFirst) % 28);
        return jong == 0 ? Final::None : jong == rieulIndex ? Final::Rieul : Final::Other;
    }
    // Digits, Latin letters, jamo and symbols take the open forms (가, 를, 로), as every
    // screen's texts are written: the particle does not guess how a name is read aloud.
    return Final::None;
}

QString subjectParticle(const QString &after)
{
    return finalOf(after) == Final::None ? QStringLiteral("가") : QStringLiteral("이");
}

QString objectParticle(const QString &after)
{
    return finalOf(after) == Final::None ? QStringLiteral("를") : QStringLiteral("을");
}

QString topicParticle(const QString &after)
{
    return finalOf(after) == Final::None ? QStringLiteral("는") : QStringLiteral("은");
}

QString withParticle(const QString &after)
{
    return finalOf(after) == Final::None ? QStringLiteral("와") : QStringLiteral("과");
}

QString directionParticle(const QString &after)
{
    // The one particle for which Rieul counts as open: 서울 takes 로, while 집 takes 으로.
    return finalOf(after) == Final::Other ? QStringLiteral("으로") : QStringLiteral("로");
}

QString teamPhrase(const QString &name)
{
    const QString n = Text::nfc(name);
    // Trimming and composing serve the test only; the caller's own spelling comes back.
    if (Text::trimSpacesAndNewlines(n).endsWith(QChar(0xD300))) // 팀
        return name;
    return name + QStringLiteral(" 팀");
}

QString initials(const QString &text)
{
    const QString t = Text::nfc(Text::trimSpacesAndNewlines(text));
    if (t.isEmpty())
        return {};
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, t);
    const qsizetype end = f.toNextBoundary();
    const QString first = t.left(end > 0 ? end : t.size());
    // Upper-casing may lengthen a letter (ß → SS); the initial stays one character's worth.
    const QString upper = first.toUpper();
    return Text::graphemeCount(upper) == 1 ? upper : first;
}

QString cut(const QString &text, int n)
{
    if (n <= 0)
        return {};
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < n; ++i) {
        const qsizetype next = f.toNextBoundary();
        // No boundary is left, so the text has fewer than n graphemes and comes back whole.
        if (next < 0)
            return text;
        end = next;
    }
    return text.left(end);
}

QString shortened(const QString &text, int n)
{
    const QString head = cut(text, n);
    // cut returns a prefix, so equal sizes mean nothing was cut off. For "abc" and n = 2 the head
    // is "ab", and the result is "a…".
    if (head.size() == text.size())
        return text;
    QString kept = cut(text, n - 1);
    while (kept.endsWith(QLatin1Char(' ')))
        kept.chop(1);
    return kept + QStringLiteral("…");
}

} // namespace Korean
