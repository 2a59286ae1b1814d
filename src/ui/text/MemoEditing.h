#pragma once
// The memo's editing rules on a document and a cursor, without the view: typed checklist
// shortcuts, numbering, Return continuing or ending a list, Backspace after a marker, the
// caret kept out of markers, the checklist badge. The document carries a MemoStyler, whose
// block states tell each line's kind. Each edit is an undo step of its own: joined to a
// keystroke, the next keystroke could merge into a closed group and leave the undo history
// with stale ranges.
#include "model/Memo.h"

#include <QTextCursor>
#include <optional>

class QTextDocument;

namespace varno::text::MemoEditing {

// Replaces a range as one undo step.
void replaceRange(QTextDocument *doc, int from, int len, const QString &with);

// "[] ", "[ ] " or "- [] " at the start of the caret's line becomes a checklist marker; false
// when the line has none.
bool convertShortcut(const QTextCursor &caret);

// Numbers every run of numbered lines from 1 as one undo step; the selection moved along with
// the edits, or none when every number was right.
std::optional<QTextCursor> renumber(QTextDocument *doc, const QTextCursor &selection);

// Return: a list item with text continues the list, an empty one ends it. The caret after.
QTextCursor newline(QTextCursor caret);

// Backspace right after a line's marker removes the marker; the caret after, or none when
// the caret is elsewhere (the key then deletes as usual).
std::optional<QTextCursor> deleteMarkerBackward(const QTextCursor &caret);

// Makes the caret's line of `kind`, or plain when it already is (or `kind` is text). The caret
// after.
QTextCursor toggleKind(const QTextCursor &caret, Memo::Kind kind);

// Ticks or unticks a checklist line; only the tick character changes.
void toggleTick(QTextDocument *doc, const QTextBlock &line);

// The selection accepted instead of `proposed`: the caret never enters a marker. Stepping left
// out of a line's text goes on to the line before.
QTextCursor clamp(const QTextCursor &proposed, int oldPos, int oldAnchor);

// The checklist badge: it stands above the first checklist line while some item has text.
struct Badge {
    int block = -1; // none
    Memo::Progress progress;
};
Badge badge(const QTextDocument *doc);

} // namespace varno::text::MemoEditing
