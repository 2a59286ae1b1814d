#pragma once
// A change from elsewhere that met the person's own at the same words: the person's text stays
// in the editor, the other text becomes a card in the inbox (whole, in its memo, to copy back
// from) and a toast says where it went.
#include <QString>

class Store;

namespace varno::doc {

enum class ClashOf { TeamCardTitle, TeamCardMemo, TeamDesc, Memo };

// `subject` names what was being edited (the card's or the team's name), for the card's title.
// The same clash again within seconds, its words still in the card it made, files nothing more:
// it is logged instead.
// The card and the toast name an assistant when the store has `theirs` as an assistant's text,
// else a team-mate (a team's text) or elsewhere (one's own memo).
void keepTheirs(Store &store, ClashOf what, const QString &subject, const QString &theirs);
// Whether an inbox card of that title made in the last seconds holds those words already.
bool keptJustNow(const Store &store, const QString &title, const QString &theirs);

// The inbox card's title and the toast, as the person reads them.
QString clashCardTitle(ClashOf what, const QString &subject, bool byAssistant = false);
QString clashToast(ClashOf what, bool byAssistant = false);

} // namespace varno::doc
