/*
 * Converts dates between instants, display text and two stored forms, RFC 3339 text and seconds
 * since 2001. The stored forms rest on integer arithmetic in UTC, so locale and time zone do not
 * affect them; display text comes from ICU formatters cached behind one lock. Both readers and the
 * RFC 3339 writer apply the same range test, writable(). The day functions at the end use the
 * local calendar instead.
 */
#include "model/Dates.h"

#include <map>
#include <QTimeZone>

#include <unicode/udat.h>
#include <unicode/uloc.h>

#include <cmath>
#include <memory>
#include <mutex>

namespace {

struct FormatterDeleter
{
    void operator()(UDateFormat *f) const { udat_close(f); }
};
using Formatter = std::unique_ptr<UDateFormat, FormatterDeleter>;

std::mutex g_lock;
std::map<QString, Formatter> &cache()
{
    static std::map<QString, Formatter> c;
    return c;
}

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
constexpr qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // Years run from March here, which puts the leap day last; January and February belong to the
    // year before. 1970-01-01 becomes year 1969, era 4, year 369 of the era, day 306: 4 * 146097 +
    // 135080 - 719468 = 0.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted by 399 first to round down;
    // year -1 falls in era -1.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // March counts as month 0 and February as 11. Adding -3 to an unsigned m wraps around to the
    // right small number.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

struct Civil {
    qint64 y;
    unsigned m, d;
};

// The proleptic Gregorian date of a day counted from 1970-01-01 (the inverse of the above).
constexpr Civil civilFromDays(qint64 z)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    // Months 0 to 9 are March to December, 10 and 11 are January and February, which get back the
    // year taken off above.
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {qint64(yoe) + era * 400 + (m <= 2), m, d};
}

// Reads n ASCII digits, or gives -1 at the first other character. The caller must have made sure
// that at + n lies within s.
int digits(QStringView s, qsizetype at, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t c = s[at + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

constexpr qint64 kReferenceMSecs = 978307200000LL; // 2001-01-01T00:00:00Z

// The instants with a four-digit UTC year, 0001 to 9999.
constexpr qint64 kFirstMSecs = daysFromCivil(1, 1, 1) * 86400000LL;
constexpr qint64 kEndMSecs = daysFromCivil(10000, 1, 1) * 86400000LL;
// Pins the calendar arithmetic to known values at compile time.
static_assert(kFirstMSecs == -62135596800000LL && kEndMSecs == 253402300800000LL);

bool writable(qint64 msecs)
{
    // The end is exclusive: the last millisecond of 9999 passes, the next one does not.
    return msecs >= kFirstMSecs && msecs < kEndMSecs;
}

} // namespace

QString Dates::string(const QDateTime &date, const QString &format, bool korean)
{
    // Held to the end of the function, so it covers the use of a shared formatter as well as the
    // lookup.
    std::lock_guard<std::mutex> guard(g_lock);
    // The keys look like "ko|HH:mm" and "|HH:mm", so one pattern can have a formatter for each
    // flag.
    const QString key = (korean ? QStringLiteral("ko|") : QStringLiteral("|")) + format;
    auto &c = cache();
    auto it = c.find(key);
    if (it == c.end()) {
        UErrorCode status = U_ZERO_ERROR;
        UDateFormat *f = udat_open(UDAT_PATTERN, UDAT_PATTERN, korean ? "ko_KR" : uloc_getDefault(), nullptr, 0,
                                   reinterpret_cast<const UChar *>(format.utf16()), int32_t(format.size()),
                                   &status);
        // Nothing is cached on failure, so the next call with this pattern tries again.
        if (U_FAILURE(status) || !f)
            return QString();
        it = c.emplace(key, Formatter(f)).first;
    }
    UChar buf[256];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = udat_format(it->second.get(), UDate(date.toMSecsSinceEpoch()), buf, 256, nullptr, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        // On overflow n is the full length needed. The second call fills exactly n characters; the
        // missing terminator is only a warning to ICU, and QString keeps its own.
        QString out(n, Qt::Uninitialized);
        status = U_ZERO_ERROR;
        udat_format(it->second.get(), UDate(date.toMSecsSinceEpoch()), reinterpret_cast<UChar *>(out.data()), n, nullptr,
                    &status);
        return U_SUCCESS(status) ? out : QString();
    }
    if (U_FAILURE(status))
        return QString();
    return QString(reinterpret_cast<const QChar *>(buf), n);
}

qsizetype Dates::formatterCount()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return cache().size();
}

bool Dates::writeRfc3339(const QDateTime &t, char out[20])
{
    if (!t.isValid())
        return false;
    const qint64 ms = t.toMSecsSinceEpoch();
    if (!writable(ms))
        return false;
    // Whole seconds, rounded down also before 1970; then the day and the time of day.
    const qint64 secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    // Rounds down as well: second -1 gives day -1 and inDay 86399, which is 1969-12-31T23:59:59.
    const qint64 days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    const qint64 inDay = secs - days * 86400;
    const Civil c = civilFromDays(days);
    const auto two = [](char *at, unsigned v) {
        at[0] = char('0' + v / 10);
        at[1] = char('0' + v % 10);
    };
    // writable() has limited the year to 1 to 9999, so four digits are enough.
    const unsigned y = unsigned(c.y);
    out[0] = char('0' + y / 1000);
    out[1] = char('0' + y / 100 % 10);
    out[2] = char('0' + y / 10 % 10);
    out[3] = char('0' + y % 10);
    out[4] = '-';
    two(out + 5, c.m);
    out[7] = '-';
    two(out + 8, c.d);
    out[10] = 'T';
    two(out + 11, unsigned(inDay / 3600));
    out[13] = ':';
    two(out + 14, unsigned(inDay / 60 % 60));
    out[16] = ':';
    two(out + 17, unsigned(inDay % 60));
    out[19] = 'Z';
    return true;
}

QString Dates::toRfc3339(const QDateTime &t)
{
    char buf[20];
    if (!writeRfc3339(t, buf))
        return QString();
    // buf has no terminating zero, so the length must be passed.
    return QString::fromLatin1(buf, 20);
}

std::optional<QDateTime> Dates::fromRfc3339(QStringView s)
{
    // YYYY-MM-DDTHH:MM:SS then Z or +HH:MM / -HH:MM
    if (s.size() != 20 && s.size() != 25)
        return std::nullopt;
    // The length test comes first, which keeps these indexes and those given to digits() in range.
    if (s[4] != u'-' || s[7] != u'-' || s[10] != u'T' || s[13] != u':' || s[16] != u':')
        return std::nullopt;
    const int y = digits(s, 0, 4), mo = digits(s, 5, 2), d = digits(s, 8, 2);
    const int h = digits(s, 11, 2), mi = digits(s, 14, 2), se = digits(s, 17, 2);
    // The -1 from digits() fails these tests too. Year 0 passes for now, since an offset can move
    // it into range: 0000-12-31T23:30:00-01:00 is 0001-01-01T00:30:00Z.
    if (y < 0 || mo < 1 || mo > 12 || d < 1 || h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 || se > 59)
        return std::nullopt;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // February gets its 29th only in a leap year: 2000-02-29 passes, 1900-02-29 does not.
    if (d > kDays[mo - 1] + (mo == 2 && leap ? 1 : 0))
        return std::nullopt;
    qint64 offset = 0;
    if (s.size() == 20) {
        if (s[19] != u'Z')
            return std::nullopt;
    } else {
        const char16_t sign = s[19].unicode();
        if ((sign != u'+' && sign != u'-') || s[22] != u':')
            return std::nullopt;
        const int oh = digits(s, 20, 2), om = digits(s, 23, 2);
        if (oh < 0 || oh > 23 || om < 0 || om > 59)
            return std::nullopt;
        offset = (oh * 3600 + om * 60) * (sign == u'-' ? -1 : 1);
    }
    // The offset is subtracted to reach UTC: 14:05 at +09:00 is 05:05Z.
    const qint64 secs = daysFromCivil(y, unsigned(mo), unsigned(d)) * 86400 + h * 3600 + mi * 60 + se - offset;
    if (!writable(secs * 1000))
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(secs * 1000, Qt::UTC);
}

double Dates::toReferenceSeconds(const QDateTime &t)
{
    return double(t.toMSecsSinceEpoch() - kReferenceMSecs) / 1000.0;
}

QDateTime Dates::fromReferenceSeconds(double seconds)
{
    // The bound comes first so the conversion to whole milliseconds cannot overflow.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e12)
        return QDateTime();
    // Rounding to the nearest millisecond undoes the small error of the division in
    // toReferenceSeconds.
    const qint64 msecs = kReferenceMSecs + qint64(std::llround(seconds * 1000.0));
    if (!writable(msecs))
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

QDateTime Dates::startOfDay(const QDateTime &t)
{
    // Asks the date for its first moment, because a clock change can leave a local day without
    // 00:00.
    return t.toLocalTime().date().startOfDay();
}

qint64 Dates::calendarDays(const QDateTime &from, const QDateTime &to)
{
    // Counts dates, not spans of 24 hours: 23:59 to 00:01 is one day.
    return from.toLocalTime().date().daysTo(to.toLocalTime().date());
}

bool Dates::isSameDay(const QDateTime &a, const QDateTime &b)
{
    return a.toLocalTime().date() == b.toLocalTime().date();
}
