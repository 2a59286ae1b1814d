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
// reverse the rest of a row. Marks (LRM, RLM), joiners and combining marks are text and stay.
// A title or name keeps one line: tab, every line break (CR LF as one) and the line and paragraph
// separators turn into a space. A memo keeps its tabs, and its line breaks as line feeds: CR LF,
// CR, VT, FF, NEL and the paragraph separator each become one line feed.
enum class Keep { oneLine, memo };
QString dropControls(const QString &s, Keep keep = Keep::oneLine);

// The one form a memo is kept in. The store writes only this, and a memo editor holds only this
// of what is typed or pasted, so the two never disagree over characters the store would drop.
QString memoForm(const QString &s);
// The one form a title is kept in: one line (dropControls), trimmed of spaces and line breaks.
// An editor holds the untrimmed dropControls form while typing and commits this.
QString titleForm(const QString &s);

// The composed (NFC) form; returns the input unchanged when it already is.
QString nfc(const QString &s);
bool isNfc(QStringView s);
// Canonical equivalence: composed and decomposed Hangul compare equal. Case-sensitive.
bool equivalent(QStringView a, QStringView b);

// User-perceived characters (extended grapheme clusters).
qsizetype graphemeCount(const QString &s);

} // namespace Text
