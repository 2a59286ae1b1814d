// Joining, editing and leaving teams, invites, finished tours and the guided
// tour's demo team.

#include "model/NameText.h"
#include "model/Text.h"
#include "store/Store.h"
#include "store/StoreText.h"

#include <QUrl>

using namespace Qt::Literals::StringLiterals;
using storetext::same;

const QString Store::kInviteSite = u"https://varno.app"_s;

namespace {

// Used by joinDemoTeam and demoMateJoins alike, so a demo mate's current task reads the same as
// the card they are doing.
const QString kDemoFolder = u"9월 출시"_s;
const QString kDemoTask = u"스토어 스크린샷 교체"_s;

TeamMember demoMember(const QString &name, const QString &folder, const QString &now)
{
    TeamMember m;
    m.id = QUuid::createUuid();
    m.name = name;
    m.folder = folder;
    m.now = now;
    return m;
}

} // namespace

// Leaving the last team does not reset teamEnabled; the answer turns false through the empty list.
bool Store::hasTeam() const
{
    return m_s.teamEnabled && !m_s.teams.isEmpty();
}

std::optional<Team> Store::activeTeam() const
{
    if (m_s.teams.isEmpty())
        return std::nullopt;
    if (m_s.activeTeamID)
        for (const Team &t : m_s.teams)
            if (t.id == *m_s.activeTeamID)
                return t;
    // Reached when no active team is set or its id matches no stored team, so a non-empty list
    // gives some team in either case.
    return m_s.teams.first();
}

std::optional<Team> Store::lookupInvite(const QString &code) const
{
    const QString c = Text::trimSpaces(code);
    // Counted after trimming and in UTF-16 units, so three letters with spaces around them are
    // still too short.
    if (c.size() < 4)
        return std::nullopt;
    // The whole code must match: a stored code that merely ends the same way is
    // another team's.
    for (const Team &t : m_s.teams)
        if (t.inviteCode == c || storetext::inviteCodePiece(t.inviteCode) == c)
            return t;
    return std::nullopt;
}

// Adds the team if its id is new, makes it active, then turns team mode on, each as its own
// publish. The team is in the list before activeTeamID names it. A team already stored keeps its
// stored content; the one passed in is not merged into it.
void Store::enterTeam(const Team &team)
{
    if (!ti(team.id)) {
        AppState w = m_s;
        w.teams.append(team);
        const QString clean = Text::cleanName(team.name);
        // A name that cleans to nothing is kept as given, so the team is not left with an empty
        // one.
        if (!clean.isEmpty())
            w.teams.last().name = clean;
        setS(std::move(w));
    }
    {
        AppState w = m_s;
        w.activeTeamID = team.id;
        setS(std::move(w));
    }
    AppState w = m_s;
    w.teamEnabled = true;
    setS(std::move(w));
}

void Store::joinTeam(const Team &team, const QStringList &sharing)
{
    enterTeam(team);
    for (const QString &name : sharing) {
        // Checked against the current state on each pass, so a name given twice in sharing, or in
        // two equivalent spellings, is added once.
        if (storetext::listed(m_s.sharedFolders, name))
            continue;
        AppState w = m_s;
        w.sharedFolders.append(name);
        setS(std::move(w));
    }
}

void Store::leaveTeam(const QUuid &id)
{
    // The hook runs first, while the team is still in the state, and gets the team itself because
    // it cannot be looked up by id afterwards.
    if (const std::optional<Team> t = team(id); t && onLeaveTeam)
        onLeaveTeam(*t);
    // A card of the team I leave cannot stay my now item (it would read as my own work): it is
    // set aside, kept in the timeline as paused.
    if (m_s.now && m_s.now->teamID == id)
        setAside();
    {
        AppState w = m_s;
        w.teams.removeIf([&](const Team &t) { return t.id == id; });
        setS(std::move(w));
    }
    // The first remaining team takes over only if the one left was active; otherwise the choice
    // stands.
    if (m_s.activeTeamID == id) {
        AppState w = m_s;
        w.activeTeamID = w.teams.isEmpty() ? std::nullopt : std::optional<QUuid>(w.teams.first().id);
        setS(std::move(w));
    }
    // Shared folders are kept as long as one team remains.
    if (m_s.teams.isEmpty()) {
        AppState w = m_s;
        w.sharedFolders.clear();
        setS(std::move(w));
    }
}

// A null argument leaves that text alone. Name and description are checked and published
// separately, so changing both publishes twice, and a name that cleans to nothing is ignored.
void Store::updateTeam(const QUuid &id, const std::optional<QString> &name, const std::optional<QString> &desc)
{
    const std::optional<qsizetype> t = ti(id);
    if (!t)
        return;
    // An edit of a remote team's text is unsent until team sync says otherwise; typing back to
    // the text it was made over leaves nothing to send.
    const auto mark = [](const Team &team, std::optional<QString> &base, const QString &was, const QString &now) {
        if (!team.remote)
            return;
        // The base is set by the first edit and kept through later ones. From "A" to "B" it
        // becomes "A", on to "C" it stays "A", and back to "A" it is cleared.
        if (!base)
            base = was;
        else if (*base == now)
            base.reset();
    };
    // Cleaned as the user's name is: the name goes to every member and into their rows.
    const QString clean = name ? Text::cleanName(*name) : QString();
    if (!clean.isEmpty() && clean != m_s.teams[*t].name) {
        AppState w = m_s;
        Team &team = w.teams[*t];
        // mark has to run before the assignment below, as it takes the old name for the base.
        mark(team, team.nameBase, team.name, clean);
        team.name = clean;
        setS(std::move(w));
    }
    if (desc && *desc != m_s.teams[*t].desc) {
        AppState w = m_s;
        Team &team = w.teams[*t];
        mark(team, team.descBase, team.desc, *desc);
        team.desc = *desc;
        setS(std::move(w));
    }
}

// Takes the texts and their bases as given, so a null base clears the unsent mark that updateTeam
// left.
void Store::syncTeamTexts(const QUuid &id, const QString &name, const QString &desc,
                          const std::optional<QString> &nameBase, const std::optional<QString> &descBase)
{
    const std::optional<qsizetype> t = ti(id);
    if (!t)
        return;
    const Team &now = m_s.teams[*t];
    // A name from the backend is cleaned as a typed one is, and a blank one is never taken.
    const QString clean = Text::cleanName(name);
    const QString shown = clean.isEmpty() ? now.name : clean;
    // The bases are compared too: a sync that only settles an edit changes no visible text but
    // still has to be stored.
    if (now.name == shown && now.desc == desc && now.nameBase == nameBase && now.descBase == descBase)
        return;
    AppState w = m_s;
    Team &team = w.teams[*t];
    team.name = shown;
    team.desc = desc;
    team.nameBase = nameBase;
    team.descBase = descBase;
    setS(std::move(w));
}

void Store::markTour(const QString &id)
{
    if (m_s.tours.contains(id))
        return;
    AppState w = m_s;
    w.tours.append(id);
    setS(std::move(w));
}

Team Store::joinDemoTeam(const QString &code, const QString &mate, const QString &name)
{
    // A second call with the same code reuses the team already there instead of creating another
    // with a new id.
    for (const Team &t : m_s.teams) {
        if (t.inviteCode == code) {
            AppState w = m_s;
            w.activeTeamID = t.id;
            setS(std::move(w));
            return t;
        }
    }
    Team team;
    team.id = QUuid::createUuid();
    team.name = name;
    team.desc = u"앱 출시를 준비하는 팀"_s;
    team.inviteCode = code;
    // Each member's current task matches the text of a card below, and the card's doer is that
    // member's name, so rows and cards agree.
    team.members = {demoMember(mate, kDemoFolder, kDemoTask), demoMember(u"새봄"_s, u"리서치"_s, u"경쟁 제품 정리"_s)};
    TeamCard first;
    first.id = QUuid::createUuid();
    first.text = kDemoTask;
    first.createdAt = now();
    first.doer = mate;
    TeamCard second;
    second.id = QUuid::createUuid();
    second.text = u"경쟁 제품 정리"_s;
    second.createdAt = now();
    second.doer = u"새봄"_s;
    team.folders = {TeamFolder{kDemoFolder, {first}}, TeamFolder{u"리서치"_s, {second}}};
    enterTeam(team);
    return team;
}

// Shows a title only to the team it belongs to. Personal work, or a card of another team, comes
// out as a general label, and no now item gives nullopt.
std::optional<QString> Store::publicNow(const std::optional<QUuid> &teamID) const
{
    if (!m_s.now)
        return std::nullopt;
    if (m_s.now->isTeam() && m_s.now->teamID == teamID)
        return m_s.now->title;
    return u"개인 작업 중"_s;
}

QString Store::inviteLink(const Team &team) const
{
    const QString base = kInviteSite + u"/j/"_s + storetext::inviteCodePiece(team.inviteCode) + u'/';
    const QUrl url(base, QUrl::StrictMode);
    // An unusable base is returned bare, without the name query.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return base;
    // Every byte outside the unreserved set is escaped, so "&", "+", "=" and "#"
    // inside names come back unchanged through standard query decoding.
    const QString query = u"t="_s + QString::fromLatin1(QUrl::toPercentEncoding(team.name)) + u"&by="_s
        + QString::fromLatin1(QUrl::toPercentEncoding(ownName()));
    // The query is joined on after the URL has been turned into a string, so its escapes are not
    // processed again. A team named "A&B" gives "t=A%26B".
    return url.toString(QUrl::FullyEncoded) + u'?' + query;
}

// Someone already invited or already a member is not added. Names are compared exactly here.
void Store::markInvited(const QUuid &teamID, const QString &name)
{
    const std::optional<qsizetype> t = ti(teamID);
    if (!t)
        return;
    const Team &team = m_s.teams.at(*t);
    if (team.invited.contains(name))
        return;
    for (const TeamMember &m : team.members)
        if (m.name == name)
            return;
    AppState w = m_s;
    w.teams[*t].invited.append(name);
    setS(std::move(w));
}

void Store::demoMateJoins(const QUuid &teamID, const QString &mate)
{
    const std::optional<qsizetype> t = ti(teamID);
    if (!t)
        return;
    for (const TeamMember &m : m_s.teams.at(*t).members)
        if (m.name == mate)
            return;
    {
        // The invitation goes before the member is added, so no published state lists the mate as
        // both.
        AppState w = m_s;
        w.teams[*t].invited.removeAll(mate);
        setS(std::move(w));
    }
    // Remembered now because it decides both the name the new member gets and whether that folder
    // must be created.
    const bool hasFolder = !m_s.teams.at(*t).folders.isEmpty();
    const QString folder = hasFolder ? m_s.teams.at(*t).folders.first().name : kDemoFolder;
    {
        AppState w = m_s;
        w.teams[*t].members.append(demoMember(mate, folder, kDemoTask));
        setS(std::move(w));
    }
    // The folder must exist before the card is added: first() on an empty list is not valid.
    if (!hasFolder) {
        AppState w = m_s;
        w.teams[*t].folders.append(TeamFolder{folder, {}});
        setS(std::move(w));
    }
    TeamCard card;
    card.id = QUuid::createUuid();
    card.text = kDemoTask;
    card.createdAt = now();
    card.doer = mate;
    AppState w = m_s;
    // The first folder is the one the member was given above, so the mate's row and card name the
    // same place.
    w.teams[*t].folders.first().cards.prepend(card);
    setS(std::move(w));
}
