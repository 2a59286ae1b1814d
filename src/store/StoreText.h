#pragma once

// Text rules shared by the store's operations: names compare by canonical
// equivalence (composed and decomposed Hangul are equal), case-sensitive.

#include "model/Text.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace storetext {

inline const QString kTrashName = QStringLiteral("휴지통");

inline bool same(const QString &a, const QString &b)
{
    return Text::equivalent(a, b);
}

inline qsizetype indexIn(const QStringList &list, const QString &name)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (same(list.at(i), name))
            return i;
    return -1;
}

inline bool listed(const QStringList &list, const QString &name)
{
    return indexIn(list, name) >= 0;
}

// Folder names are stored composed (NFC): a name pasted in decomposed Hangul and the same name
// typed are one folder, and one spelling is what every later lookup meets.
inline QString composedName(const QString &name)
{
    return name.normalized(QString::NormalizationForm_C);
}

// A folder name must be one line of visible text: no line breaks, no control
// characters (tabs inside included). Format characters such as joiners stay allowed.
bool isCleanName(const QString &name);

// A card text or title as stored: Text::titleForm.
QString titleText(const QString &raw);
// A memo as stored: Text::memoForm, the form its editors hold too.
QString memoText(const QString &raw);
// A folder name as stored: trimmed of spaces and, when it is otherwise clean, without bidi
// controls, composed (NFC). A name with line breaks or controls stays as it is, for isCleanName
// to refuse.
QString nameText(const QString &raw);

// The last non-empty "/" piece of an invite code, or the whole code when there is none.
QString inviteCodePiece(const QString &inviteCode);

} // namespace storetext

namespace storetext {

// One local calendar day as a half-open range of instants. Working out the
// bounds once keeps the time-zone rules out of loops over thousands of items.
struct DayRange
{
    qint64 start = 0; // ms since the epoch
    qint64 end = 0;

    static DayRange of(const QDateTime &t, int daysFromThat = 0)
    {
        const QDate d = t.toLocalTime().date().addDays(daysFromThat);
        return DayRange{d.startOfDay().toMSecsSinceEpoch(), d.addDays(1).startOfDay().toMSecsSinceEpoch()};
    }
    bool contains(const QDateTime &t) const
    {
        const qint64 ms = t.toMSecsSinceEpoch();
        return ms >= start && ms < end;
    }
};

} // namespace storetext
