/*
 * Turns presses on the team panes into calls on the store and the navigation state. Folder and
 * card changes go to the store, and adding or renaming a folder touches the navigation state after
 * the store has accepted it. The chosen folder is remembered by name, not by id, so the two states
 * are kept in step here.
 */
#include "ui/team/TeamIntents.h"

#include "app/UIState.h"
#include "store/Store.h"
#include "ui/team/TeamModel.h"

#include <QClipboard>
#include <QGuiApplication>

namespace varno::teamui {

void TeamIntents::toggleCard(const QUuid &team, const QUuid &card) const
{
    const varno::TeamDocRef ref{team, card};
    if (m_ui->teamDoc() == ref)
        m_ui->setTeamDoc(std::nullopt);
    else
        m_ui->setTeamDoc(ref);
}

void TeamIntents::chooseFolder(const std::optional<QString> &folder) const
{
    m_ui->setTeamSeg(folder);
    // The open card may belong to a folder the list no longer shows, so its panel closes with the
    // switch.
    m_ui->setTeamDoc(std::nullopt);
}

void TeamIntents::toggleDone() const
{
    m_ui->setTeamDoneOpen(!m_ui->teamDoneOpen());
}

void TeamIntents::toggleSheet() const
{
    m_ui->setTeamSheet(!m_ui->teamSheet());
}

void TeamIntents::closeSheet() const
{
    m_ui->setTeamSheet(false);
}

void TeamIntents::moveFolder(const QUuid &team, const QString &dragged, const QString &target) const
{
    m_store->moveTeamFolder(team, dragged, target);
}

bool TeamIntents::addFolder(const QUuid &team, const QString &name) const
{
    const QString shown = capped(name.trimmed(), kFolderNameMax);
    if (!m_store->addTeamFolder(team, shown))
        return false;
    m_ui->setTeamSheet(false);
    // The selection takes the same trimmed and capped string the store was given, since folders
    // are matched by name.
    m_ui->setTeamSeg(shown);
    return true;
}

bool TeamIntents::renameFolder(const QUuid &team, const QString &from, const QString &to) const
{
    const QString name = capped(to, kFolderNameMax);
    if (!m_store->renameTeamFolder(team, from, name))
        return false;
    // The selection follows the rename; under the old name homeSeg would find no folder and fall
    // back to all of them.
    if (m_ui->teamSeg() == from)
        m_ui->setTeamSeg(name);
    return true;
}

void TeamIntents::openCapture(const QUuid &team, const std::optional<QString> &folder) const
{
    m_ui->onOpenCapture(varno::CapturePreset{Store::CaptureTarget::team(team), folder});
}

bool TeamIntents::copyInvite() const
{
    const std::optional<Team> t = m_store->activeTeam();
    if (!t)
        return false;
    QGuiApplication::clipboard()->setText(m_store->inviteLink(*t));
    return true;
}

void TeamIntents::startCard(const QUuid &team, const QUuid &card) const
{
    m_store->startTeamCard(team, card);
}

void TeamIntents::showUnassigned() const
{
    m_ui->setTeamSeg(std::nullopt);
    m_ui->go(varno::Pane::teamhome);
}

} // namespace varno::teamui
