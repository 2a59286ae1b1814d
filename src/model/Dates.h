#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

namespace Dates {

// The date as text in a Unicode date pattern ("HH:mm", "M/d", "M월 d일", "EEEE",
// "M월 d일 EEE", "M월 d일 (E) a h:mm"). With `korean` the locale is ko_KR whatever
// the environment says; otherwise the user's locale. Time zone and calendar are
// the system's. One cached formatter per (pattern, flag); safe from any thread.
QString string(const QDateTime &date, const QString &format, bool korean);
// Number of cached formatters (for tests).
qsizetype formatterCount();

// Dates the model keeps lie within 0001-01-01T00:00:00Z..9999-12-31T23:59:59.999Z, the
// instants state.json can hold. Both readers refuse anything outside, so a date that
// was read can always be saved again.

// state.json's date form: "2026-03-03T05:05:00Z". The fraction of a second is
// dropped; empty for an invalid date or a UTC year outside 0001-9999.
QString toRfc3339(const QDateTime &t);
// The same 20 characters written into `out`, without a QString; false (out untouched) where
// toRfc3339 gives nothing.
bool writeRfc3339(const QDateTime &t, char out[20]);
// Reads "YYYY-MM-DDTHH:MM:SS" followed by "Z" or a "+HH:MM"/"-HH:MM" offset;
// no fraction of a second. Returns a UTC date; none when the instant is out of range.
std::optional<QDateTime> fromRfc3339(QStringView text);

// team-sync.json's date form: seconds since 2001-01-01T00:00:00Z.
double toReferenceSeconds(const QDateTime &t);
// Invalid when not finite or out of range.
QDateTime fromReferenceSeconds(double seconds);

// The local calendar at the moment of the call.
QDateTime startOfDay(const QDateTime &t);
// Whole calendar days from the day of `from` to the day of `to` (negative when `to` is earlier).
qint64 calendarDays(const QDateTime &from, const QDateTime &to);
bool isSameDay(const QDateTime &a, const QDateTime &b);

} // namespace Dates
