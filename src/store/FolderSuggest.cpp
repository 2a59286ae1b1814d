// The folder a card's text fits best: a folder named in the text, else the one
// whose cards share the most meaningful words with it.

#include "model/Text.h"
#include "store/Store.h"

#include <QSet>

namespace {

const QSet<QString> &stopWords()
{
    static const QSet<QString> words{
        QStringLiteral("다시"), QStringLiteral("확인"), QStringLiteral("하기"), QStringLiteral("정리"),
        QStringLiteral("보기"), QStringLiteral("만들기"), QStringLiteral("찾기"), QStringLiteral("연락"),
        QStringLiteral("체크"), QStringLiteral("다음"), QStringLiteral("오늘"), QStringLiteral("내일"),
        QStringLiteral("이번"), QStringLiteral("관련"), QStringLiteral("준비"), QStringLiteral("정하기"),
        QStringLiteral("고민"),
    };
    return words;
}

// Pieces between characters that are neither letters nor numbers; composed so
// that decomposed Hangul compares equal.
QSet<QString> words(const QString &lowered)
{
    QSet<QString> out;
    QString cur;
    const auto flush = [&] {
        if (!cur.isEmpty())
            out.insert(Text::nfc(cur));
        cur.clear();
    };
    for (const char32_t c : QStringView(lowered).toUcs4()) {
        if (QChar::isLetterOrNumber(c) || QChar::isMark(c))
            cur.append(QString::fromUcs4(&c, 1));
        else
            flush();
    }
    flush();
    return out;
}

} // namespace

std::optional<QString> Store::suggestFolder(const QString &text) const
{
    const QString lowered = text.toLower();
    const QString haystack = Text::nfc(lowered);
    for (const QString &name : m_s.folderOrder)
        if (!name.isEmpty() && haystack.contains(Text::nfc(name.toLower())))
            return name;

    QSet<QString> query;
    for (const QString &w : words(lowered))
        if (Text::graphemeCount(w) >= 2 && !stopWords().contains(w))
            query.insert(w);
    if (query.isEmpty())
        return std::nullopt;

    std::optional<QString> best;
    qint64 bestScore = 0;
    for (const QString &name : m_s.folderOrder) {
        qint64 score = 0;
        for (const Card &c : cards(name))
            for (const QString &w : words(c.text.toLower()))
                if (query.contains(w))
                    ++score;
        if (score >= 1 && (!best || score > bestScore)) {
            best = name;
            bestScore = score;
        }
    }
    return best;
}
