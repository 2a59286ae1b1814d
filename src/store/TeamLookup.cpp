// Finding teams and team cards (first match in stored order) and changing a
// team card in place.

#include "model/Text.h"
#include "store/Store.h"
#include "store/UndoMerge.h"

// Trimmed on each read, so m_s.userName may hold outer spaces. The result can be empty.
QString Store::ownName() const
{
    return Text::trimSpaces(m_s.userName);
}

std::optional<Team> Store::team(const std::optional<QUuid> &id) const
{
    if (!id)
        return std::nullopt;
    for (const Team &t : m_s.teams)
        if (t.id == *id)
            return t;
    return std::nullopt;
}

// The index holds only while the team list keeps its order and length; look it up again after a
// change that adds, removes or moves teams.
std::optional<qsizetype> Store::ti(const QUuid &id) const
{
    for (qsizetype i = 0; i < m_s.teams.size(); ++i)
        if (m_s.teams.at(i).id == id)
            return i;
    return std::nullopt;
}

// Searches folders in stored order and gives the card together with its folder's name. An unknown
// team and an unknown card both give nullopt.
std::optional<Store::TeamCardRef> Store::teamCard(const QUuid &teamID, const QUuid &cardID) const
{
    const std::optional<qsizetype> t = ti(teamID);
    if (!t)
        return std::nullopt;
    for (const TeamFolder &f : m_s.teams.at(*t).folders)
        for (const TeamCard &c : f.cards)
            if (c.id == cardID)
                return TeamCardRef{f.name, c};
    return std::nullopt;
}

// Changes the state passed in and publishes nothing, so a caller can combine it with other edits.
// When no card matches, change is not called and the state stays as it was.
void Store::setTeamCard(AppState &state, const QUuid &teamID, const QUuid &cardID, const TeamCardChange &change)
{
    for (qsizetype t = 0; t < state.teams.size(); ++t) {
        if (state.teams.at(t).id != teamID)
            continue;
        const QList<TeamFolder> &folders = state.teams.at(t).folders;
        for (qsizetype f = 0; f < folders.size(); ++f) {
            const QList<TeamCard> &cards = folders.at(f).cards;
            for (qsizetype c = 0; c < cards.size(); ++c) {
                if (cards.at(c).id == cardID) {
                    // The search reads through at(), and only the match is reached through
                    // operator[], so lists without the card stay shared. That detach can leave the
                    // references above stale, so nothing may be read through them afterwards.
                    change(state.teams[t].folders[f].cards[c]);
                    return;
                }
            }
        }
        return; // other teams with the same id are never searched
    }
}

void Store::updateTeamCard(const QUuid &teamID, const QUuid &cardID, const TeamCardChange &change)
{
    AppState w = m_s;
    setTeamCard(w, teamID, cardID, change);
    // A missing card or a change that alters nothing ends here without a publish.
    if (!(w == m_s))
        setS(std::move(w));
}

void Store::markTeamCardDone(const QUuid &teamID, const QUuid &cardID)
{
    UndoScope scope(*this);
    const QString me = ownName();
    const QDateTime at = now();
    updateTeamCard(teamID, cardID, [&](TeamCard &c) {
        c.doneBy = me;
        c.doneByID = m_myUserID;
        c.doneAt = at;
        // Clearing the doer keeps a finished card from also counting as being worked on.
        c.doer.reset();
    });
}
