#include "model/StateReader.h"

#include "model/Dates.h"
#include "model/StartHeap.h"
#include "model/Uuid.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Whether eight bytes are plain text: printable ASCII without quote or backslash. Whole words
// of it are taken at once; the rest byte by byte.
bool plainWord(const char *p)
{
    quint64 w;
    std::memcpy(&w, p, 8);
    constexpr quint64 ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    const auto hasZero = [](quint64 x) { return (x - ones) & ~x & highs; };
    const quint64 below20 = (w - 0x20 * ones) & ~w & highs;
    return !((w & highs) | below20 | hasZero(w ^ ('"' * ones)) | hasZero(w ^ ('\\' * ones)));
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

    // The bytes between a string's quotes, escapes as they stand.
    struct Span {
        const char *b = nullptr;
        qsizetype n = 0;
        bool is(const char *word) const
        {
            return qsizetype(std::strlen(word)) == n && std::memcmp(b, word, size_t(n)) == 0;
        }
    };

    void ws()
    {
        while (p < m_end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
            ++p;
    }
    bool at(char c)
    {
        ws();
        return p < m_end && *p == c;
    }
    bool eat(char c)
    {
        if (!at(c))
            return false;
        ++p;
        return true;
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

    bool span(Span &s)
    {
        ws();
        if (p >= m_end || *p != '"')
            return false;
        s.b = p + 1;
        if (!skipString())
            return false;
        s.n = p - 1 - s.b;
        return true;
    }

    // Steps over a string; the reading of its chunk looks at it closely later.
    bool skipString()
    {
        ++p;
        for (;;) {
            const auto *q = static_cast<const char *>(std::memchr(p, '"', size_t(m_end - p)));
            if (!q)
                return false;
            // A quote after an odd number of backslashes is part of the text.
            const char *b = q;
            while (b > p && b[-1] == '\\')
                --b;
            p = q + 1;
            if ((q - b) % 2 == 0)
                return true;
        }
    }

    // Well-formed UTF-8 only (no overlong forms, encoded surrogates or anything past U+10FFFF):
    // the general parser refuses the same. One pass: checks the UTF-8, resolves escapes and
    // writes UTF-16, never longer than the bytes. Raw control characters are legal for some
    // parsers and not others: they are left to the general one.
    static bool decode(const Span &s, QString &out)
    {
        // A text may begin with U+FEFF (written raw by earlier versions): it is the person's, and
        // kept here, where the general parser would drop it.
        out = QString(s.n, Qt::Uninitialized);
        char16_t *const begin = reinterpret_cast<char16_t *>(out.data());
        char16_t *d = begin;
        char16_t *const dEnd = d + s.n;
        const auto *q = reinterpret_cast<const uchar *>(s.b);
        const auto *const e = q + s.n;
        const auto cont = [&](qsizetype k) { return q + k < e && (q[k] & 0xC0) == 0x80; };
        while (q < e) {
            if (e - q >= 8 && dEnd - d >= 8 && plainWord(reinterpret_cast<const char *>(q))) {
                for (int i = 0; i < 8; ++i)
                    d[i] = q[i];
                d += 8;
                q += 8;
                continue;
            }
            if (d >= dEnd)
                return false;
            const uchar c = *q;
            if (c < 0x80 && c != '\\') {
                if (c < 0x20)
                    return false;
                *d++ = c;
                ++q;
            } else if (c == '\\') {
                if (e - q < 2)
                    return false;
                const uchar x = q[1];
                q += 2;
                switch (x) {
                case '"': *d++ = u'"'; break;
                case '\\': *d++ = u'\\'; break;
                case '/': *d++ = u'/'; break;
                case 'b': *d++ = u'\b'; break;
                case 'f': *d++ = u'\f'; break;
                case 'n': *d++ = u'\n'; break;
                case 'r': *d++ = u'\r'; break;
                case 't': *d++ = u'\t'; break;
                case 'u': {
                    if (e - q < 4)
                        return false;
                    int v = 0;
                    for (int i = 0; i < 4; ++i) {
                        const int h = hexDigit(char(q[i]));
                        if (h < 0)
                            return false;
                        v = v << 4 | h;
                    }
                    q += 4;
                    *d++ = char16_t(v);
                    break;
                }
                default:
                    return false;
                }
            } else if (c >= 0xC2 && c <= 0xDF) {
                if (!cont(1))
                    return false;
                *d++ = char16_t((c & 0x1F) << 6 | (q[1] & 0x3F));
                q += 2;
            } else if (c >= 0xE0 && c <= 0xEF) {
                if (q + 1 >= e || (c == 0xE0 && q[1] < 0xA0) || (c == 0xED && q[1] > 0x9F) || !cont(1) || !cont(2))
                    return false;
                *d++ = char16_t((c & 0x0F) << 12 | (q[1] & 0x3F) << 6 | (q[2] & 0x3F));
                q += 3;
            } else if (c >= 0xF0 && c <= 0xF4) {
                if (q + 1 >= e || (c == 0xF0 && q[1] < 0x90) || (c == 0xF4 && q[1] > 0x8F) || !cont(1) || !cont(2)
                    || !cont(3) || dEnd - d < 2)
                    return false;
                const char32_t u = char32_t(c & 0x07) << 18 | char32_t(q[1] & 0x3F) << 12 | char32_t(q[2] & 0x3F) << 6
                                   | char32_t(q[3] & 0x3F);
                *d++ = QChar::highSurrogate(u);
                *d++ = QChar::lowSurrogate(u);
                q += 4;
            } else {
                return false;
            }
        }
        if (d != dEnd) {
            out.truncate(d - begin);
            out.squeeze();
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
        if (!span(s) || s.n > Max)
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
                if (!skipString())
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

namespace {

// A run of whole elements of one list, read on its own (possibly on another thread).
constexpr int kPerChunk = 500;

struct Chunk {
    const char *b = nullptr, *e = nullptr;
    bool history = false;
    QList<Card> cards;
    QList<HistoryItem> entries;

    bool read()
    {
        // A chunk holds at most kPerChunk elements: the list never grows, so no card is moved.
        if (history)
            entries.reserve(kPerChunk);
        else
            cards.reserve(kPerChunk);
        Reader r(b, e);
        do {
            if (history) {
                HistoryItem h;
                if (!r.historyItem(h))
                    return false;
                entries.append(std::move(h));
            } else {
                Card c;
                if (!r.card(c))
                    return false;
                cards.append(std::move(c));
            }
        } while (r.eat(','));
        return r.atEnd();
    }
};

// One list of the file: where its chunks start in the chunk table and how many there are.
struct ListAt {
    size_t first = 0, count = 0;
};

// Steps over one array of records, cutting it into chunks of whole elements.
bool cutList(Reader &r, bool history, std::vector<Chunk> &chunks, ListAt &at)
{
    at.first = chunks.size();
    at.count = 0;
    if (!r.eat('['))
        return false;
    if (r.eat(']'))
        return true;
    int inChunk = 0;
    const char *begin = nullptr;
    do {
        r.ws();
        if (inChunk == 0)
            begin = r.p;
        if (!r.skip())
            return false;
        if (++inChunk == kPerChunk) {
            chunks.push_back(Chunk{begin, r.p, history, {}, {}});
            ++at.count;
            inChunk = 0;
        }
    } while (r.eat(','));
    if (inChunk > 0) {
        chunks.push_back(Chunk{begin, r.p, history, {}, {}});
        ++at.count;
    }
    return r.eat(']');
}

// One element of the teams list, read by the general reader on its own: a team is a small
// document of its own, and the teams together are the largest part the general reader has.
struct TeamAt {
    const char *b = nullptr, *e = nullptr;
    Team team;

    bool read()
    {
        Result<QJsonDocument> doc = parseJson(QByteArray::fromRawData(b, e - b));
        if (!doc || !doc->isObject())
            return false;
        Result<Team> read = decodeJson<Team>(doc->object());
        if (!read)
            return false;
        team = std::move(*read);
        return true;
    }
};

// Steps over the teams array, noting where each team is.
bool cutTeams(Reader &r, std::vector<TeamAt> &teams)
{
    if (!r.eat('['))
        return false;
    if (r.eat(']'))
        return true;
    do {
        r.ws();
        const char *begin = r.p;
        if (!r.skip())
            return false;
        teams.push_back(TeamAt{begin, r.p, {}});
    } while (r.eat(','));
    return r.eat(']');
}

template <typename T>
QList<T> joined(std::vector<Chunk> &chunks, const ListAt &at, QList<T> Chunk::*part)
{
    if (at.count == 1)
        return std::move(chunks[at.first].*part);
    qsizetype n = 0;
    for (size_t i = 0; i < at.count; ++i)
        n += (chunks[at.first + i].*part).size();
    QList<T> out;
    out.reserve(n);
    for (size_t i = 0; i < at.count; ++i)
        for (T &item : chunks[at.first + i].*part)
            out.append(std::move(item));
    return out;
}

} // namespace

std::optional<AppState> readStateDirect(const QByteArray &bytes)
{
    Reader r(bytes.constData(), bytes.constData() + bytes.size());
    if (!r.eat('{'))
        return std::nullopt;

    // First the file is cut: the long lists into chunks of elements, every other member copied
    // as it stands into a small document for the general reader. Then the pieces are read at once.
    QByteArray rest;
    rest.reserve(4096);
    rest += '{';
    std::vector<Chunk> chunks;
    ListAt inbox, trash, history;
    std::vector<std::pair<QString, ListAt>> folders;
    std::vector<TeamAt> teams;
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
            else if (key == QLatin1StringView("teams") && r.at('[')) // null or worse: the general reader's
                which = 4;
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
            case 0: ok = cutList(r, false, chunks, inbox); break;
            case 1: ok = cutList(r, false, chunks, trash); break;
            case 2: ok = cutList(r, true, chunks, history); break;
            case 3:
                ok = r.eat('{');
                if (ok && !r.eat('}')) {
                    do {
                        QString name;
                        ListAt at;
                        ok = r.string(name) && r.eat(':') && cutList(r, false, chunks, at);
                        if (ok)
                            folders.emplace_back(std::move(name), at);
                    } while (ok && r.eat(','));
                    ok = ok && r.eat('}');
                }
                break;
            case 4: ok = cutTeams(r, teams); break;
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

    // The general reader's part and then the teams are the largest single pieces: they go first.
    std::optional<AppState> out;
    std::atomic<bool> failed = false;
    std::atomic<size_t> next = 0;
    const size_t tasks = 1 + teams.size() + chunks.size();
    const auto work = [&] {
        for (size_t i = next++; i < tasks && !failed; i = next++) {
            if (i == 0) {
                Result<QJsonDocument> doc = parseJson(rest);
                Result<AppState> read = doc && doc->isObject() ? readState(doc->object())
                                                               : Result<AppState>::failure(QString());
                if (read)
                    out = std::move(*read);
                else
                    failed = true;
            } else if (i <= teams.size()) {
                if (!teams[i - 1].read())
                    failed = true;
            } else if (!chunks[i - 1 - teams.size()].read()) {
                failed = true;
            }
        }
    };
    // Small files are not worth a thread.
    const size_t helpers = bytes.size() < (256 << 10)
                               ? 0
                               : std::min<size_t>({tasks - 1, 3, size_t(std::max(1u, std::thread::hardware_concurrency()) - 1)});
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    // Each helper makes its records in a heap of its own; the thread that reads the state ahead
    // makes room in its own before it reads the file.
    constexpr size_t kStretch = 8 << 20;
    for (size_t i = 0; i < helpers; ++i)
        threads.emplace_back([&] {
            varno::heap::stretchThisThread(kStretch);
            work();
        });
    work();
    for (std::thread &t : threads)
        t.join();
    if (failed || !out)
        return std::nullopt;

    // Cut from the file, the teams are not in the general reader's part: theirs is the only list.
    out->teams.reserve(qsizetype(teams.size()));
    for (TeamAt &t : teams)
        out->teams.append(std::move(t.team));
    out->inbox = joined(chunks, inbox, &Chunk::cards);
    out->trash = joined(chunks, trash, &Chunk::cards);
    out->history = joined(chunks, history, &Chunk::entries);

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
        const auto &[name, at] = folders[o.second];
        QList<Card> cards = joined(chunks, at, &Chunk::cards);
        if (QList<Card> *same = out->folders.find(name))
            same->append(std::move(cards));
        else
            out->folders.insert(name, std::move(cards));
    }
    return out;
}
