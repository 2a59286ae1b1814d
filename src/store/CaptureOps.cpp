// Capture routing: where a quick capture goes, team folders and team cards it
// creates, and today's captured thoughts.

#include "model/Text.h"
#include "store/Store.h"
#include "store/StoreText.h"

using namespace Qt::Literals::StringLiterals;
using storetext::same;

// For the user's own space the inbox comes first, then the listed folders; for a team, its folders
// in stored order. An unknown team gives an empty list. teamID is dereferenced without a check, so
// a target that is not isMe() must carry one.
QStringList Store::captureFolders(const CaptureTarget &target) const
{
    if (target.isMe()) {
        QStringList out{kInboxName};
        out.append(m_s.folderOrder);
        return out;
    }
    QStringList out;
    if (const std::optional<qsizetype> t = ti(*target.teamID))
        for (const TeamFolder &f : m_s.teams.at(*t).folders)
            out.append(f.name);
    return out;
}

QString Store::captureTargetName(const CaptureTarget &target) const
{
    if (target.isMe())
        return u"내 작업"_s;
    if (const std::optional<qsizetype> t = ti(*target.teamID))
        return m_s.teams.at(*t).name;
    return u"팀"_s;
}

// The name goes through nameText first, and addTeamFolder stores that same form, so the duplicate
// check sees what will be stored. An unknown team also gives false.
bool Store::canAddTeamFolder(const QUuid &teamID, const QString &name) const
{
    const QString n = storetext::nameText(name);
    if (n.isEmpty() || !storetext::isCleanName(n))
        return false;
    const std::optional<qsizetype> t = ti(teamID);
    if (!t)
        return false;
    for (const TeamFolder &f : m_s.teams.at(*t).folders)
        if (same(f.name, n))
            return false;
    return true;
}

bool Store::addTeamFolder(const QUuid &teamID, const QString &name)
{
    if (!canAddTeamFolder(teamID, name))
        return false;
    const QString n = storetext::nameText(name);
    const std::optional<qsizetype> t = ti(teamID);
    AppState w = m_s;
    w.teams[*t].folders.append(TeamFolder{n, {}});
    setS(std::move(w));
    return true;
}

// Puts the card at the end of the first folder whose name matches, or in a new last folder. Edits
// go to the copy w, so a refused folder name returns before setS and leaves the state as it was.
std::optional<TeamCard> Store::addTeamCard(const QUuid &teamID, const QString &folder, const QString &text)
{
    const QString t = storetext::titleText(text);
    if (t.isEmpty())
        return std::nullopt;
    const std::optional<qsizetype> at = ti(teamID);
    if (!at)
        return std::nullopt;
    TeamCard card;
    card.id = QUuid::createUuid();
    card.text = t;
    card.createdAt = now();

    AppState w = m_s;
    Team &team = w.teams[*at];
    bool placed = false;
    for (TeamFolder &f : team.folders) {
        if (same(f.name, folder)) {
            f.cards.append(card);
            placed = true;
            break;
        }
    }
    if (!placed) {
        // A new folder keeps the name exactly as passed, but that name must pass
        // addTeamFolder's rules: not blank, one line, no control characters.
        if (Text::trimSpaces(folder).isEmpty() || !storetext::isCleanName(folder))
            return std::nullopt;
        team.folders.append(TeamFolder{storetext::composedName(Text::dropControls(folder)), {card}});
    }
    setS(std::move(w));
    return card;
}

// Picks the folder, stores the card, then logs the capture in cloudItems. A requested folder
// counts only if listed: with team folders A and B, asking for C files under A. A blank text or an
// unknown team gives nullopt and logs nothing.
std::optional<QString> Store::captureV3(const QString &text, const CaptureTarget &target,
                                        const std::optional<QString> &folder)
{
    const QString t = storetext::titleText(text);
    if (t.isEmpty())
        return std::nullopt;
    const QStringList candidates = captureFolders(target);
    QString chosen;
    if (folder && storetext::listed(candidates, *folder))
        chosen = *folder;
    else if (!candidates.isEmpty())
        chosen = candidates.first();
    else
        chosen = target.isMe() ? kInboxName : u"기본"_s; // a team without folders gets its first one

    if (target.isMe()) {
        capture(t, chosen, false);
    } else if (!addTeamCard(*target.teamID, chosen, t)) {
        return std::nullopt;
    }
    const QString label = captureTargetName(target) + u" · "_s + chosen;

    CloudItem item;
    item.id = QUuid::createUuid();
    item.text = t;
    item.where_ = label;
    item.at = now();
    // This copy must be taken after the card is stored, since setS with an earlier copy would drop
    // the new card. Starting from todayCloud also trims entries of other days on each successful
    // capture.
    AppState w = m_s;
    w.cloudItems = todayCloud();
    w.cloudItems.append(item);
    setS(std::move(w));
    return label;
}

// Filters without changing the state; captureV3 is what writes the shortened list back.
QList<CloudItem> Store::todayCloud() const
{
    const storetext::DayRange today = storetext::DayRange::of(now());
    QList<CloudItem> out;
    for (const CloudItem &c : m_s.cloudItems)
        if (today.contains(c.at))
            out.append(c);
    return out;
}
