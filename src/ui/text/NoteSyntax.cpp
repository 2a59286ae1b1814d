/*
 * Recognises the note's markup in plain strings and keeps no state beyond patterns compiled on
 * first use. classify skips leading spaces, while checkbox, stripLineMarker and listMarker test
 * from the first character, so an indent has to be removed before calling them. shortcuts only
 * computes edits; applying them is up to the caller. cardLink and cardTitle are a pair: one
 * escapes a title into a link, the other reads it back.
 */
#include "ui/text/NoteSyntax.h"

#include <QRegularExpression>
#include <QUrlQuery>
#include <algorithm>
#include <limits>

namespace varno::text {

namespace {

const QString kCardScheme = QStringLiteral("ormyn-card");

const QRegularExpression &re(int which)
{
    using O = QRegularExpression;
    // Indexed by the enum below, so both must keep the same order. The italic pattern refuses a
    // marker with a word character on its outer side, which leaves snake_case alone, and an
    // opening one beside another star, which leaves bold alone. The Unicode option makes accented
    // letters count as word characters.
    static const QRegularExpression all[] = {
        O(QStringLiteral("\\*\\*(.+?)\\*\\*")),
        O(QStringLiteral("(?<![\\w*])[_*](?![_*\\s])(.+?)(?<![\\s_*])[_*](?![\\w*])"), O::UseUnicodePropertiesOption),
        O(QStringLiteral("~~(.+?)~~")),
        O(QStringLiteral("==(.+?)==")),
        O(QStringLiteral("`([^`\\n]+?)`")),
        O(QStringLiteral("\\[\\[([^\\[\\]\\n]+?)\\]\\]")),
        O(QStringLiteral("^(\\d+)\\. ")),
        O(QStringLiteral("^#{1,3} ")),
        // web addresses and mail addresses
        O(QStringLiteral("\\b(?:https?://|www\\.)[^\\s<>\"]+|\\b[\\w.+-]+@[\\w-]+(?:\\.[\\w-]+)+"),
          O::UseUnicodePropertiesOption),
    };
    return all[which];
}
enum { Bold, Italic, Strike, Mark, Code, Card, Numbered, Heading, Link };

} // namespace

namespace NoteSyntax {

// markerLength counts from lead and includes the following space only for headings and quotes: "##
// a" gives level 2 and length 3, "12. a" gives length 3 for the digits and full stop. A box glyph
// may stand alone, but a bullet needs its space. Tabs do not count as indent.
LineInfo classify(QStringView line)
{
    LineInfo info;
    int s = 0;
    while (s < line.size() && line[s] == u' ')
        ++s;
    info.lead = s;
    const QStringView rest = line.mid(s);
    const auto h = re(Heading).match(rest);
    if (h.hasMatch()) {
        info.kind = Line::heading;
        info.level = int(h.capturedLength()) - 1;
        info.markerLength = int(h.capturedLength());
        return info;
    }
    if (rest == u"☐" || rest.startsWith(u"☐ ")) {
        info.kind = Line::uncheckedBox;
        info.markerLength = 1;
        return info;
    }
    if (rest == u"☑" || rest.startsWith(u"☑ ")) {
        info.kind = Line::checkedBox;
        info.markerLength = 1;
        return info;
    }
    if (rest.startsWith(u"• ")) {
        info.kind = Line::bullet;
        info.markerLength = 1;
        return info;
    }
    const auto n = re(Numbered).match(rest);
    if (n.hasMatch()) {
        info.kind = Line::numbered;
        info.markerLength = int(n.capturedLength()) - 1;
        return info;
    }
    if (rest.startsWith(u"> ")) {
        info.kind = Line::quote;
        info.markerLength = 2;
        return info;
    }
    if (rest == u"---") {
        info.kind = Line::rule;
        info.markerLength = 3;
    }
    return info;
}

std::optional<bool> checkbox(QStringView line)
{
    if (line == u"☐" || line.startsWith(u"☐ "))
        return false;
    if (line == u"☑" || line.startsWith(u"☑ "))
        return true;
    return std::nullopt;
}

// Takes off one marker at most: "☐ 1. a" becomes "1. a". A line that is only a glyph becomes
// empty, and a rule or an indented line comes back unchanged.
QString stripLineMarker(const QString &line)
{
    for (const QString &m : {QStringLiteral("☐"), QStringLiteral("☑"), QStringLiteral("•"), QStringLiteral(">")}) {
        if (line == m)
            return QString();
        if (line.startsWith(m + QLatin1Char(' ')))
            return line.mid(m.size() + 1);
    }
    const auto h = re(Heading).match(line);
    if (h.hasMatch())
        return line.mid(h.capturedLength());
    const auto n = re(Numbered).match(line);
    if (n.hasMatch())
        return line.mid(n.capturedLength());
    return line;
}

std::optional<ListMarker> listMarker(QStringView body)
{
    // A ticked item continues with an unticked box. The space is required, so a lone glyph is no
    // list item here, though classify accepts a lone box.
    for (const char16_t *m : {u"☐ ", u"☑ ", u"• "}) {
        const QStringView mv(m);
        if (body.startsWith(mv)) {
            const QString marker = mv.toString();
            return ListMarker{marker, marker == QStringLiteral("☑ ") ? QStringLiteral("☐ ") : marker};
        }
    }
    const auto n = re(Numbered).match(body);
    if (n.hasMatch()) {
        bool ok = false;
        const qint64 v = n.capturedView(1).toLongLong(&ok);
        // A number too large to read counts as 0; the largest one does not overflow when continued.
        const qint64 base = ok ? v : 0;
        const qint64 next = base == std::numeric_limits<qint64>::max() ? base : base + 1;
        // The number is written afresh: "9. " continues as "10. ", and "007. " as "8. ".
        return ListMarker{n.captured(0), QString::number(next) + QStringLiteral(". ")};
    }
    return std::nullopt;
}

// The indent is matched and put back with the glyph: "  - a" followed by a line "[x] b" gives (6,
// 4, "☑ ") and then (0, 4, "  • ").
QList<Replacement> shortcuts(const QString &text)
{
    static const std::pair<QRegularExpression, QString> rules[] = {
        {QRegularExpression(QStringLiteral("(?m)^( *)\\[ \\] ")), QStringLiteral("☐ ")},
        {QRegularExpression(QStringLiteral("(?m)^( *)\\[[xX]\\] ")), QStringLiteral("☑ ")},
        {QRegularExpression(QStringLiteral("(?m)^( *)- ")), QStringLiteral("• ")},
    };
    QList<Replacement> out;
    for (const auto &[rx, glyph] : rules) {
        auto it = rx.globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            out.push_back({int(m.capturedStart()), int(m.capturedLength()), m.captured(1) + glyph});
        }
    }
    // Applied in this order, an edit leaves the positions still to come valid. No two are equal,
    // since a line start can match only one rule.
    std::sort(out.begin(), out.end(), [](const Replacement &a, const Replacement &b) { return a.pos > b.pos; });
    return out;
}

QString cardLink(const QString &title)
{
    QString enc;
    for (int i = 0; i < title.size(); ++i) {
        // A surrogate pair is read as one character, so its category is right and toUtf8 gets both
        // halves; the index then skips the second.
        const char32_t c = title.at(i).isHighSurrogate() && i + 1 < title.size()
                               ? QChar::surrogateToUcs4(title.at(i), title.at(i + 1))
                               : title.at(i).unicode();
        const int len = c > 0xFFFF ? 2 : 1;
        const QString piece = title.mid(i, len);
        const auto cat = QChar::category(c);
        const bool keep = QChar::isLetter(c) || QChar::isDigit(c) || cat == QChar::Mark_NonSpacing ||
                          cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing;
        if (keep) {
            enc += piece;
        } else {
            // uchar keeps bytes above 0x7F from counting as negative. "A b&c" becomes "A%20b%26c",
            // so an & in a title cannot split the query.
            for (char b : piece.toUtf8())
                enc += QLatin1Char('%') + QString::number(uchar(b), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        }
        i += len - 1;
    }
    return kCardScheme + QStringLiteral("://open?name=") + enc;
}

QString cardTitle(const QString &link)
{
    // The first question mark is the link's own, as cardLink escapes those in the title. The
    // scheme is not checked here; isCardLink does that.
    const qsizetype q = link.indexOf(QStringLiteral("?"));
    if (q < 0)
        return QString();
    const QUrlQuery query(link.mid(q + 1));
    return query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
}

bool isCardLink(QStringView href)
{
    return href.startsWith(kCardScheme + QLatin1Char(':'));
}

const QRegularExpression &spanPattern(Span span)
{
    switch (span) {
    case Span::bold: return re(Bold);
    case Span::italic: return re(Italic);
    case Span::strike: return re(Strike);
    case Span::mark: return re(Mark);
    case Span::code: return re(Code);
    case Span::card: return re(Card);
    // Leaves for the final return; a new Span without a case would get the link pattern as well.
    case Span::link: break;
    }
    return re(Link);
}

bool safeToOpen(const QUrl &url)
{
    const QString s = url.scheme().toLower();
    return url.isValid() && (s == QLatin1String("http") || s == QLatin1String("https") || s == QLatin1String("mailto"));
}

} // namespace NoteSyntax

} // namespace varno::text
