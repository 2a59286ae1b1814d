/*
 * Reads memo text line by line and derives short summaries from it. marker recognises the prefix
 * of one line, parse runs it over every line and strips the prefix, and progress, lead and preview
 * each walk the blocks that parse returns. fromLegacy works on the raw text instead, turning lines
 * that open with ☐, ☑ or • into the syntax marker knows, so it has to run before parse for those
 * lines to count as items.
 */
#include "model/Memo.h"

#include "model/Text.h"

using namespace Qt::Literals::StringLiterals;

namespace Memo {

namespace {

// One Unicode decimal digit (any script) at `at`; returns its length in UTF-16 units or 0.
qsizetype digitAt(QStringView s, qsizetype at)
{
    if (at >= s.size())
        return 0;
    const QChar c = s[at];
    // A digit outside the basic plane takes two UTF-16 units, and the caller must step over both.
    if (c.isHighSurrogate() && at + 1 < s.size() && s[at + 1].isLowSurrogate()) {
        const char32_t u = QChar::surrogateToUcs4(c, s[at + 1]);
        return QChar::isDigit(u) ? 2 : 0;
    }
    return c.isDigit() ? 1 : 0;
}

QString trimBlank(QStringView s)
{
    return Text::trimSpaces(s);
}

} // namespace

Marker marker(QStringView line)
{
    if (line.isEmpty())
        return {};
    // Tried before the bullet, since a checklist item also starts with "- ". A box with another
    // letter, as in "- [y] a", falls through and becomes a bullet with the text "[y] a".
    if (line.startsWith(u"- [")) {
        // "- [" then " ", "x" or "X", then "]", then an optional space.
        if (line.size() >= 5 && line[4] == u']') {
            const char16_t tick = line[3].unicode();
            if (tick == u' ' || tick == u'x' || tick == u'X') {
                // "- [x] a" gives 6 and "- [x]a" gives 5, so the text is "a" in both.
                const qsizetype len = line.size() >= 6 && line[5] == u' ' ? 6 : 5;
                return {Kind::check, tick != u' ', len};
            }
        }
    }
    if (line.startsWith(u"- ") || line.startsWith(u"* "))
        return {Kind::bullet, false, 2};
    const char16_t first = line[0].unicode();
    if (first >= u'0' && first <= u'9') {
        // One to three digits, a full stop and a space.
        qsizetype at = 1;
        // The first digit must be ASCII, the next two may be of any script. "12. a" leaves the
        // loop with at = 2 and a marker length of 4; "1234. a" stops at the fourth digit, finds no
        // full stop there and stays plain text.
        for (int n = 1; n < 3; ++n) {
            const qsizetype d = digitAt(line, at);
            if (!d)
                break;
            at += d;
        }
        if (at + 1 < line.size() && line[at] == u'.' && line[at + 1] == u' ')
            return {Kind::num, false, at + 2};
    }
    if (line.startsWith(u"### "))
        return {Kind::h3, false, 4};
    if (line.startsWith(u"## "))
        return {Kind::h2, false, 3};
    if (line.startsWith(u"# "))
        return {Kind::h1, false, 2};
    return {};
}

QList<Block> parse(QStringView text)
{
    QList<Block> out;
    qsizetype start = 0;
    // Leaves after the piece behind the last newline, so empty text gives one empty block and
    // "a\n" gives two.
    while (true) {
        const qsizetype nl = text.indexOf(u'\n', start);
        const QStringView line = text.mid(start, (nl < 0 ? text.size() : nl) - start);
        const Marker m = marker(line);
        out.append(Block{m.kind, m.checked, line.mid(m.length).toString()});
        if (nl < 0)
            break;
        start = nl + 1;
    }
    return out;
}

std::optional<Progress> progress(QStringView text)
{
    Progress p;
    for (const Block &b : parse(text)) {
        if (b.kind != Kind::check || trimBlank(b.text).isEmpty())
            continue;
        ++p.total;
        if (b.checked)
            ++p.done;
    }
    if (p.total == 0)
        return std::nullopt;
    return p;
}

QString fromLegacy(const QString &text)
{
    if (!text.contains(u"☐") && !text.contains(u"☑") && !text.contains(u"•"))
        return text;
    static const struct
    {
        char16_t symbol;
        QStringView replacement;
    } kRules[] = {{u'☐', u"- [ ] "}, {u'☑', u"- [x] "}, {u'•', u"- "}};
    QStringList lines = text.split(u'\n');
    for (QString &line : lines) {
        qsizetype lead = 0;
        while (lead < line.size() && line[lead] == u' ')
            ++lead;
        const QStringView t = QStringView(line).mid(lead);
        for (const auto &rule : kRules) {
            if (t.isEmpty() || t[0] != QChar(rule.symbol))
                continue;
            // A symbol alone on its line becomes a bare prefix. One followed by anything but a
            // space, as in "☐a", leaves the line untouched, leading spaces included.
            if (t.size() == 1)
                line = rule.replacement.toString();
            else if (t[1] == u' ')
                line = rule.replacement.toString() + t.mid(2).toString();
            break;
        }
    }
    return lines.join(u'\n');
}

QString lead(QStringView text)
{
    for (const Block &b : parse(text)) {
        const QString t = trimBlank(b.text);
        if (t.isEmpty())
            continue;
        switch (b.kind) {
        // The written number is dropped: "7. a" comes back as "1. a".
        case Kind::num: return u"1. "_s + t;
        case Kind::bullet: return u"· "_s + t;
        case Kind::check: return (b.checked ? u"☑ "_s : u"☐ "_s) + t;
        default: return t;
        }
    }
    return QString();
}

QStringList preview(QStringView text, int lines)
{
    QStringList out;
    for (const Block &b : parse(text)) {
        const QString t = trimBlank(b.text);
        if (t.isEmpty() || b.kind == Kind::h1 || b.kind == Kind::h2 || b.kind == Kind::h3)
            continue;
        switch (b.kind) {
        case Kind::bullet: out.append(u"· "_s + t); break;
        case Kind::check: out.append((b.checked ? u"☑ "_s : u"☐ "_s) + t); break;
        // Numbered items land here too and show their text without a number.
        default: out.append(t); break;
        }
        // Tested after an append, when the size is at least 1, so a limit of 0 or less never
        // matches and all lines are returned.
        if (out.size() == lines)
            break;
    }
    return out;
}

} // namespace Memo
