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

// What pasted or sent text may not carry into the state: C0 and C1 controls, DEL and the bidi
// embeddings, overrides and isolates (U+202A–U+202E, U+2066–U+2069), which draw as boxes or
// reverse the rest of a row. A title or name keeps one line: tab, line feed, vertical tab, form
// feed, carriage return and NEL turn into a space. A memo keeps its tabs and line breaks.
enum class Keep { oneLine, memo };
QString dropControls(const QString &s, Keep keep = Keep::oneLine);

// The composed (NFC) form; returns the input unchanged when it already is.
QString nfc(const QString &s);
bool isNfc(QStringView s);
// Canonical equivalence: composed and decomposed Hangul compare equal. Case-sensitive.
bool equivalent(QStringView a, QStringView b);

// User-perceived characters (extended grapheme clusters).
qsizetype graphemeCount(const QString &s);

} // namespace Text
