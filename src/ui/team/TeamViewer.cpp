// Who looks at the team screens and the faces they show, read from the store once per refresh.

#include "store/Store.h"
#include "store/StoreText.h"
#include "ui/team/TeamModel.h"

#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace varno::teamui {

// Takes the viewer's identity and the members' accounts out of the store as plain values, from
// which isMe and photo then answer. teamFaces starts from teamViewer's result and adds the photos
// and one team's map from name to account. Account IDs decide wherever both sides have one; names
// are the fallback.
TeamViewer teamViewer(const Store &store)
{
    TeamViewer v;
    v.myName = myName(store);
    v.ownName = store.ownName();
    v.myID = store.myUserID();
    if (store.s().now)
        v.nowCard = store.s().now->teamCardID;
    // A member without an account is passed over, so a later namesake with one, even in another
    // team, still fills the name.
    for (const Team &t : store.s().teams)
        for (const TeamMember &m : t.members)
            if (m.userID && !v.accounts.contains(m.name))
                v.accounts.insert(m.name, *m.userID);
    return v;
}

bool TeamViewer::isMe(const std::optional<QString> &name, const std::optional<QUuid> &id) const
{
    // Two known IDs settle it: a namesake with another account is not me.
    if (id && myID)
        return *id == *myID;
    return name && (storetext::same(*name, ownName) || storetext::same(*name, u"나"_s));
}

bool TeamViewer::planned(const TeamCard &card) const
{
    if (doing(card.id) || card.doer)
        return false;
    return isMe(card.assignee, card.assigneeID);
}

std::optional<QUuid> TeamViewer::memberID(const QString &name) const
{
    const auto it = accounts.constFind(name);
    return it == accounts.cend() ? std::nullopt : std::optional<QUuid>(*it);
}

TeamFaces teamFaces(const Store &store, const std::optional<Team> &team)
{
    TeamFaces f;
    static_cast<TeamViewer &>(f) = teamViewer(store);
    f.myPhoto = store.myPhoto();
    f.photos = store.memberPhotos(); // shared, not copied
    if (!team)
        return f;
    // Only the first member of a name counts, as the store's own lookup has it.
    QSet<QString> seen;
    for (const TeamMember &m : team->members) {
        if (seen.contains(m.name))
            continue;
        // Marked before the ID is checked: if the first of two namesakes has no account, the
        // second one's is still left out.
        seen.insert(m.name);
        if (m.userID)
            f.ids.insert(m.name, *m.userID);
    }
    return f;
}

QImage TeamFaces::memberPhoto(const std::optional<QUuid> &id) const
{
    return id ? photos.value(*id) : QImage();
}

QImage TeamFaces::photo(const std::optional<QString> &name, const std::optional<QUuid> &id) const
{
    if (!name)
        return QImage();
    // No fallback to the name here: an account without a photo gives a null image.
    if (id && myID)
        return *id == *myID ? myPhoto : photos.value(*id);
    if (isMe(name))
        return myPhoto;
    const auto it = ids.constFind(*name);
    return it == ids.cend() ? QImage() : photos.value(*it);
}

} // namespace varno::teamui
