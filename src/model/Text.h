#pragma once

#include <QString>
#include <QStringView>

namespace Text {

// Space separators of Unicode (Zs) and the tab.
bool isSpace(char32_t c);
// isSpace plus the line breaks LF, VT, FF, CR, NEL, LS and PS.
bool isSpaceOrNewline(char32_t c);

// Names of folders, team folders and the user are trimmed of spaces only.
QString trimSpaces(QStringView s);
// Card texts, captures and titles are trimmed of spaces and line breaks.
QString trimSpacesAndNewlines(QStringView s);

// The composed (NFC) form; returns the input unchanged when it already is.
QString nfc(const QString &s);
bool isNfc(QStringView s);
// Canonical equivalence: composed and decomposed Hangul compare equal. Case-sensitive.
bool equivalent(QStringView a, QStringView b);

// User-perceived characters (extended grapheme clusters).
qsizetype graphemeCount(const QString &s);

} // namespace Text
