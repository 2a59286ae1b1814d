#pragma once
// Bringing a change made elsewhere into text that is being edited, word by word: both sides'
// changes since the text they last agreed on land in place, each once; where both changed the
// same words, the person's own words stay and the merge says so.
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

// Words are whitespace runs with the word that follows them (a grapheme cluster is never
// split). Where only one side changed words, that change lands; where both made the same
// change, it lands once; where both only added words at one place, theirs go before mine (a
// person typing at the end stays at the end); any other change of the same words by both is a
// clash. With `mine` equal to `base` the result is `theirs`, and the other way round.
TextMerge mergeWords(const QString &base, const QString &mine, const QString &theirs);
QString applyEdits(const QString &text, const QList<TextEdit> &edits);

} // namespace varno::text
