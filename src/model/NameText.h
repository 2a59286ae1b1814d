#pragma once
// Names the app keeps and shows to others: the user's and a team's.

#include <QString>

namespace Text {

// A name kept in the state and shown to others: one line without control or direction
// characters, no spaces or line breaks at either end, composed (NFC).
QString cleanName(const QString &raw);

// A team name holds at most this many user-perceived characters: the fields that take one stop
// there and say so, and creating a team sends no more.
inline constexpr int kTeamNameLimit = 60;

} // namespace Text
