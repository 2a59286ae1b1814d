#pragma once
// Bringing a change made elsewhere into text that is being edited: both sides' changes since
// the text they last agreed on are kept.
#include <QString>

namespace varno::text {

// One replacement in the edited text: `removed` characters at `at` become `inserted`.
struct TextEdit {
    qsizetype at = 0;
    qsizetype removed = 0;
    QString inserted;
    bool isEmpty() const { return removed == 0 && inserted.isEmpty(); }
};

// The edit that brings `theirs`' change from `base` into `mine`. Each side's change is the one
// span where it differs from `base`. Apart, both apply; at the same place theirs goes after
// mine; overlapping, mine stays and what theirs added follows it, so neither side is dropped.
TextEdit mergeEdit(const QString &base, const QString &mine, const QString &theirs);
QString applyEdit(const QString &text, const TextEdit &edit);

} // namespace varno::text
