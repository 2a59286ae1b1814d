#pragma once
// Bringing a change made elsewhere into a text being edited: both sides' changes since the text
// they last agreed on land in place, each once; where both changed the same words, the person's
// own words stay and the merge says so. The one merge of every text: the editors and the team
// sync both use it.
#include <QList>
#include <QString>

namespace varno::text {

// One replacement in the edited text: `removed` characters at `at` become `inserted`.
struct TextEdit {
    qsizetype at = 0;
    qsizetype removed = 0;
    QString inserted;
    bool isEmpty() const { return removed == 0 && inserted.isEmpty(); }
    bool operator==(const TextEdit &) const = default;
};

struct TextMerge {
    // Into `mine`, in order and apart from one another; applied from the last, each keeps the
    // places of the ones before it.
    QList<TextEdit> edits;
    QString text; // mine with the edits applied
    // Both changed the same words: mine stands there, and `theirs` did not fully land.
    bool clash = false;
};

// Lines first (a shortest line diff, whatever the length), then words inside the lines both
// changed. A line break and the two ends of the text are hard edges: words never join across
// them. Words are whitespace runs with the word that follows them (a grapheme cluster is never
// split).
// - A change only one side made lands; the same change made by both lands once.
// - Both added at one place: where one addition holds the other whole, it stands; otherwise both
//   stand whole, each as its writer wrote it, mine first: the person goes on typing after their
//   own words, so a person typing at the end keeps their words together. Added lines stay lines;
//   added words are kept apart by a space where neither brings its own, added lines by a break.
// - Changes that meet where applying both would run two lines, or two words, into one (a line
//   added beside a line break the other took out) are one change of the same words: where one
//   side only took out spaces or line breaks there, the other's words stand whole with their
//   breaks; otherwise it is a clash.
// - Any other change of the same words by both is a clash: mine stays there.
// With `mine` equal to `base` the result is `theirs`, and the other way round. A `oneLine` text (a
// title, a name) never gains a line break: additions there are kept apart by a space.
TextMerge mergeText(const QString &base, const QString &mine, const QString &theirs, bool oneLine = false);
QString applyEdits(const QString &text, const QList<TextEdit> &edits);

} // namespace varno::text
