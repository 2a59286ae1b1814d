#include "model/StateReader.h"

#include "model/Dates.h"
#include "model/Uuid.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Well-formed UTF-8 only: no overlong forms, no encoded surrogates, nothing past U+10FFFF.
// The JSON parser refuses the same, so a text accepted here reads the same there.
bool validUtf8(const uchar *s, qsizetype n)
{
    qsizetype i = 0;
    const auto cont = [&](qsizetype k) { return i + k < n && (s[i + k] & 0xC0) == 0x80; };
    while (i < n) {
        const uchar c = s[i];
        if (c < 0x80) {
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (!cont(1))
                return false;
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (i + 1 >= n)
                return false;
            const uchar d = s[i + 1];
            if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d > 0x9F) || !cont(1) || !cont(2))
                return false;
            i += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (i + 1 >= n)
                return false;
            const uchar d = s[i + 1];
            if ((c == 0xF0 && d < 0x90) || (c == 0xF4 && d > 0x8F) || !cont(1) || !cont(2) || !cont(3))
                return false;
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

class Reader
{
public:
    Reader(const char *begin, const char *end) : p(begin), m_end(end) {}

    const char *p;

    // The bytes between a string's quotes, scanned once.
    struct Span {
        const char *b = nullptr;
        qsizetype n = 0;
        bool escaped = false;
        bool ascii = true;
        bool is(const char *word) const
        {
            return !escaped && qsizetype(std::strlen(word)) == n && std::memcmp(b, word, size_t(n)) == 0;
        }
    };

    void ws()
    {
        while (p < m_end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
            ++p;
    }
    bool eat(char c)
    {
        ws();
        if (p < m_end && *p == c) {
            ++p;
            return true;
        }
        return false;
    }
    bool atEnd()
    {
        ws();
        return p == m_end;
    }
    bool null()
    {
        ws();
        if (m_end - p >= 4 && std::memcmp(p, "null", 4) == 0) {
            p += 4;
            return true;
        }
        return false;
    }

    // Raw control characters are legal for some parsers and not others: leave them to the general one.
    bool span(Span &s)
    {
        ws();
        if (p >= m_end || *p != '"')
            return false;
        s.b = ++p;
        s.escaped = false;
        s.ascii = true;
        while (p < m_end) {
            const uchar c = uchar(*p);
            if (c == '"') {
                s.n = p - s.b;
                ++p;
                return true;
            }
            if (c == '\\') {
                s.escaped = true;
                p += 2;
                continue;
            }
            if (c < 0x20)
                return false;
            if (c >= 0x80)
                s.ascii = false;
            ++p;
        }
        return false;
    }

    static bool appendUtf8(QString &out, const char *b, qsizetype n)
    {
        if (!validUtf8(reinterpret_cast<const uchar *>(b), n))
            return false;
        out += QString::fromUtf8(b, n);
        return true;
    }

    static bool decode(const Span &s, QString &out)
    {
        // A leading byte order mark is dropped by some decoders: not worth the doubt.
        if (!s.ascii && s.n >= 3 && std::memcmp(s.b, "\xEF\xBB\xBF", 3) == 0)
            return false;
        if (!s.escaped) {
            if (s.ascii) {
                out = QString::fromLatin1(s.b, s.n);
                return true;
            }
            if (!validUtf8(reinterpret_cast<const uchar *>(s.b), s.n))
                return false;
            out = QString::fromUtf8(s.b, s.n);
            return true;
        }
        out.clear();
        out.reserve(s.n);
        const char *q = s.b;
        const char *e = s.b + s.n;
        while (q < e) {
            const char *run = q;
            while (q < e && *q != '\\')
                ++q;
            if (q > run && !appendUtf8(out, run, q - run))
                return false;
            if (q >= e)
                break;
            const char c = q[1];
            q += 2;
            switch (c) {
            case '"': out += u'"'; break;
            case '\\': out += u'\\'; break;
            case '/': out += u'/'; break;
            case 'b': out += u'\b'; break;
            case 'f': out += u'\f'; break;
            case 'n': out += u'\n'; break;
            case 'r': out += u'\r'; break;
            case 't': out += u'\t'; break;
            case 'u': {
                if (e - q < 4)
                    return false;
                int v = 0;
                for (int i = 0; i < 4; ++i) {
                    const int d = hexDigit(q[i]);
                    if (d < 0)
                        return false;
                    v = v << 4 | d;
                }
                q += 4;
                out += QChar(char16_t(v));
                break;
            }
            default:
                return false;
            }
        }
        return true;
    }

    bool string(QString &out)
    {
        Span s;
        return span(s) && decode(s, out);
    }
    bool optString(std::optional<QString> &out)
    {
        if (null()) {
            out.reset();
            return true;
        }
        QString v;
        if (!string(v))
            return false;
        out = std::move(v);
        return true;
    }

    // Ids and dates are plain ASCII in every file we write; anything else takes the long road.
    template <qsizetype Max>
    bool shortAscii(char16_t (&buf)[Max], qsizetype &n)
    {
        Span s;
        if (!span(s) || s.escaped || !s.ascii || s.n > Max)
            return false;
        for (qsizetype i = 0; i < s.n; ++i)
            buf[i] = char16_t(uchar(s.b[i]));
        n = s.n;
        return true;
    }
    bool uuid(QUuid &out)
    {
        char16_t buf[36];
        qsizetype n = 0;
        if (!shortAscii(buf, n))
            return false;
        const std::optional<QUuid> id = Uuid::parse(QStringView(buf, n));
        if (!id)
            return false;
        out = *id;
        return true;
    }
    bool optUuid(std::optional<QUuid> &out)
    {
        if (null()) {
            out.reset();
            return true;
        }
        QUuid v;
        if (!uuid(v))
            return false;
        out = v;
        return true;
    }
    bool date(QDateTime &out)
    {
        char16_t buf[25];
        qsizetype n = 0;
        if (!shortAscii(buf, n))
            return false;
        std::optional<QDateTime> t = Dates::fromRfc3339(QStringView(buf, n));
        if (!t)
            return false;
        out = std::move(*t);
        return true;
    }
    bool optDate(std::optional<QDateTime> &out)
    {
        if (null()) {
            out.reset();
            return true;
        }
        QDateTime v;
        if (!date(v))
            return false;
        out = std::move(v);
        return true;
    }

    // One object of known fields: `field(index, reader)` reads the value of the key at `index`
    // in `keys`; unknown and repeated keys give up, and so does a missing required one.
    template <size_t N, typename F>
    bool record(const char *const (&keys)[N], unsigned required, F field)
    {
        if (!eat('{'))
            return false;
        unsigned seen = 0;
        if (!eat('}')) {
            do {
                Span k;
                if (!span(k) || !eat(':'))
                    return false;
                size_t i = 0;
                while (i < N && !k.is(keys[i]))
                    ++i;
                if (i == N || (seen & (1u << i)) || !field(i))
                    return false;
                seen |= 1u << i;
            } while (eat(','));
            if (!eat('}'))
                return false;
        }
        return (seen & required) == required;
    }

    bool card(Card &c)
    {
        // teamCard is left to the general reader: it is rare and has records of its own.
        static const char *const keys[] = {"id", "text", "createdAt", "filedAt", "lastReadAt", "note", "teamID",
                                           "teamFolder"};
        return record(keys, 0b100111, [&](size_t i) {
            switch (i) {
            case 0: return !null() && uuid(c.id);
            case 1: return !null() && string(c.text);
            case 2: return !null() && date(c.createdAt);
            case 3: return optDate(c.filedAt);
            case 4: return optDate(c.lastReadAt);
            case 5: return !null() && string(c.note);
            case 6: return optUuid(c.teamID);
            case 7: return optString(c.teamFolder);
            }
            return false;
        });
    }

    bool historyItem(HistoryItem &h)
    {
        static const char *const keys[] = {"id", "folder", "title", "at", "endedAt", "state", "context", "cardID",
                                           "teamID", "teamCardID"};
        return record(keys, 0b1111111, [&](size_t i) {
            switch (i) {
            case 0: return !null() && uuid(h.id);
            case 1: return !null() && string(h.folder);
            case 2: return !null() && string(h.title);
            case 3: return !null() && date(h.at);
            case 4: return !null() && date(h.endedAt);
            case 5: {
                QString text;
                if (null() || !string(text))
                    return false;
                const std::optional<HistoryState> st = historyStateFromText(text);
                if (!st)
                    return false;
                h.state = *st;
                return true;
            }
            case 6: return !null() && string(h.context);
            case 7: return optUuid(h.cardID);
            case 8: return optUuid(h.teamID);
            case 9: return optUuid(h.teamCardID);
            }
            return false;
        });
    }

    template <typename T, typename F>
    bool list(QList<T> &out, F one)
    {
        if (!eat('['))
            return false;
        out.clear();
        if (eat(']'))
            return true;
        do {
            T item;
            if (!(this->*one)(item))
                return false;
            out.append(std::move(item));
        } while (eat(','));
        return eat(']');
    }

    // Steps over one value of any kind without reading it; the general parser checks it later.
    bool skip()
    {
        int depth = 0;
        do {
            ws();
            if (p >= m_end)
                return false;
            const char c = *p;
            if (c == '"') {
                Span s;
                if (!span(s))
                    return false;
            } else if (c == '{' || c == '[') {
                ++depth;
                ++p;
            } else if (c == '}' || c == ']') {
                if (depth == 0)
                    return false;
                --depth;
                ++p;
            } else if (c == ',' || c == ':') {
                if (depth == 0)
                    return false;
                ++p;
            } else {
                const char *b = p;
                while (p < m_end && *p && !std::strchr(",:[]{}\" \t\r\n", *p))
                    ++p;
                if (p == b)
                    return false;
            }
        } while (depth > 0);
        return true;
    }

private:
    const char *m_end;
};

bool hasLoneSurrogate(const QString &s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

} // namespace

std::optional<AppState> readStateDirect(const QByteArray &bytes)
{
    Reader r(bytes.constData(), bytes.constData() + bytes.size());
    if (!r.eat('{'))
        return std::nullopt;

    // Members other than the four long lists, copied as they stand into a small document.
    QByteArray rest;
    rest.reserve(4096);
    rest += '{';
    QList<Card> inbox, trash;
    QList<HistoryItem> history;
    std::vector<std::pair<QString, QList<Card>>> folders;
    unsigned seen = 0;

    if (!r.eat('}')) {
        do {
            r.ws();
            const char *keyBegin = r.p;
            QString key;
            if (!r.string(key))
                return std::nullopt;
            const char *keyEnd = r.p;
            if (!r.eat(':'))
                return std::nullopt;
            int which = -1;
            if (key == QLatin1StringView("inbox"))
                which = 0;
            else if (key == QLatin1StringView("trash"))
                which = 1;
            else if (key == QLatin1StringView("history"))
                which = 2;
            else if (key == QLatin1StringView("folders"))
                which = 3;
            if (which < 0) {
                r.ws();
                const char *valueBegin = r.p;
                if (!r.skip())
                    return std::nullopt;
                if (rest.size() > 1)
                    rest += ',';
                rest.append(keyBegin, keyEnd - keyBegin);
                rest += ':';
                rest.append(valueBegin, r.p - valueBegin);
                continue;
            }
            if (seen & (1u << which))
                return std::nullopt;
            seen |= 1u << which;
            bool ok = false;
            switch (which) {
            case 0: ok = r.list(inbox, &Reader::card); break;
            case 1: ok = r.list(trash, &Reader::card); break;
            case 2: ok = r.list(history, &Reader::historyItem); break;
            case 3:
                ok = r.eat('{');
                if (ok && !r.eat('}')) {
                    do {
                        QString name;
                        QList<Card> cards;
                        ok = r.string(name) && r.eat(':') && r.list(cards, &Reader::card);
                        if (ok)
                            folders.emplace_back(std::move(name), std::move(cards));
                    } while (ok && r.eat(','));
                    ok = ok && r.eat('}');
                }
                break;
            }
            if (!ok)
                return std::nullopt;
        } while (r.eat(','));
        if (!r.eat('}'))
            return std::nullopt;
    }
    if (!r.atEnd())
        return std::nullopt;
    rest += '}';

    Result<QJsonDocument> doc = parseJson(rest);
    if (!doc || !doc->isObject())
        return std::nullopt;
    Result<AppState> read = readState(doc->object());
    if (!read)
        return std::nullopt;
    AppState out = std::move(*read);
    out.inbox = std::move(inbox);
    out.trash = std::move(trash);
    out.history = std::move(history);

    // The general reader meets folder keys sorted by code point, and joins equivalent spellings
    // in that order; a repeated key keeps only its last value there. Do the same or give up.
    for (const auto &f : folders)
        if (hasLoneSurrogate(f.first))
            return std::nullopt;
    std::vector<std::pair<QList<uint>, size_t>> order;
    order.reserve(folders.size());
    for (size_t i = 0; i < folders.size(); ++i)
        order.emplace_back(folders[i].first.toUcs4(), i);
    std::sort(order.begin(), order.end());
    for (size_t i = 1; i < order.size(); ++i)
        if (order[i].first == order[i - 1].first)
            return std::nullopt;
    for (const auto &o : order) {
        auto &[name, cards] = folders[o.second];
        if (QList<Card> *same = out.folders.find(name))
            same->append(std::move(cards));
        else
            out.folders.insert(name, std::move(cards));
    }
    return out;
}
