#include "ui/workspace/WorksIntents.h"

#include "app/UIState.h"
#include "store/Store.h"

namespace varno::workspace {

void WorksIntents::closeNote() const
{
    m_ui->setOpenNote(std::nullopt);
}

void WorksIntents::start(const Card &card) const
{
    m_ui->setOpenNote(std::nullopt);
    m_store->startCard(card);
    m_ui->go(Pane::now);
    m_ui->setNowDetail(false);
}

void WorksIntents::finishCard(const QUuid &id) const
{
    m_ui->setOpenNote(std::nullopt);
    m_store->finishCardWithUndo(id);
}

void WorksIntents::setAside() const
{
    m_store->setAside();
}

void WorksIntents::finishNow() const
{
    m_ui->setOpenNote(std::nullopt);
    m_store->finishNowWithUndo();
}

panels::DocActions WorksIntents::docActions() const
{
    const WorksIntents self = *this;
    panels::DocActions a;
    a.close = [self]() { self.closeNote(); };
    a.start = [self](const Card &card) { self.start(card); };
    a.finishCard = [self](const QUuid &id) { self.finishCard(id); };
    a.setAside = [self]() { self.setAside(); };
    a.finishNow = [self]() { self.finishNow(); };
    return a;
}

} // namespace varno::workspace
