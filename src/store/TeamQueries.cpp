// Read-only questions the team screens ask while they render.

#include "store/Store.h"
#include "store/StoreText.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

// A missing name is nobody's. The word "나" counts as me whatever the user is called.
bool Store::isMe(const std::optional<QString> &name) const
{
    if (!name)
        return false;
    return storetext::same(*name, ownName()) || storetext::same(*name, u"나"_s);
}

// Ids decide when both sides have one, so two members with the same name are told apart. With
// either id missing, the name is all there is to compare.
bool Store::isMe(const std::optional<QString> &name, const std::optional<QUuid> &id) const
{
    if (id && m_myUserID)
        return *id == *m_myUserID;
    return isMe(name);
}

bool Store::iAmDoing(const QUuid &teamCardID) const
{
    return m_s.now && m_s.now->teamCardID == teamCardID;
}

// Planned means assigned to me but not started: a card with a doer, or one that is my now item, is
// already under way.
bool Store::plannedByMe(const TeamCard &card) const
{
    if (iAmDoing(card.id) || card.doer)
        return false;
    return isMe(card.assignee, card.assigneeID);
}

bool Store::askPendingToMe(const TeamCard &card) const
{
    return isMe(card.askTo, card.askToID) && !card.doneAt && !iAmDoing(card.id) && !card.doer
        && (!card.assignee || !isMe(card.assignee, card.assigneeID));
}

qint64 Store::teamAskCount(const Team &team) const
{
    qint64 n = 0;
    for (const TeamFolder &f : team.folders)
        for (const TeamCard &c : f.cards)
            if (askPendingToMe(c))
                ++n;
    return n;
}

QList<TeamCard> Store::liveCards(const TeamFolder &folder)
{
    QList<TeamCard> out;
    for (const TeamCard &c : folder.cards)
        if (!c.doneAt)
            out.append(c);
    return out;
}

qint64 Store::teamOpenCount(const Team &team)
{
    qint64 n = 0;
    for (const TeamFolder &f : team.folders)
        for (const TeamCard &c : f.cards)
            if (!c.doneAt)
                ++n;
    return n;
}

QList<Store::TeamCardRef> Store::teamDoneToday(const Team &team) const
{
    // The day's bounds are worked out once for the whole scan. The end is exclusive, so a card
    // finished exactly at the next midnight belongs to the next day.
    const storetext::DayRange today = storetext::DayRange::of(now());
    QList<TeamCardRef> out;
    for (const TeamFolder &f : team.folders)
        for (const TeamCard &c : f.cards)
            if (c.doneAt && today.contains(*c.doneAt))
                out.append(TeamCardRef{f.name, c});
    // Latest first. Only cards with a doneAt were collected, so the comparison can dereference it,
    // and the stable sort keeps folder and card order for equal times.
    std::stable_sort(out.begin(), out.end(),
                     [](const TeamCardRef &a, const TeamCardRef &b) { return *a.card.doneAt > *b.card.doneAt; });
    return out;
}
