/*
 * Turns presses in the now pane into a store step followed by changes to the navigation state.
 * That state holds three requests (past entry, card, now detail), which docChoice tries in that
 * order, so a step that opens one document must clear those ranked above it. Steps that can be
 * refused check the store's answer first and leave the navigation alone on refusal.
 */
#include "ui/now/NowIntents.h"
#include "store/NowActs.h"

#include "app/UIState.h"
#include "store/Store.h"

namespace varno::now {

std::optional<HistoryItem> NowIntents::finishNow(bool detail, const QString &item)
{
    const std::optional<HistoryItem> e = finishNowIf(m_store, item);
    if (e && onUndoable)
        onUndoable(e->id);
    if (e && detail)
        m_ui.setPastDoc(e);
    return e;
}

void NowIntents::undo(const HistoryItem &entry)
{
    m_store.undoLast();
    // Closes the panel only if it shows this very entry; one opened on another entry stays.
    if (m_ui.pastDoc() && m_ui.pastDoc()->id == entry.id)
        m_ui.setPastDoc(std::nullopt);
}

void NowIntents::setAside(const QString &item)
{
    if (!setAsideIf(m_store, item))
        return;
    m_ui.setNowDetail(false);
}

void NowIntents::resume(const HistoryItem &entry)
{
    m_store.resume(entry);
}

void NowIntents::openPast(const HistoryItem &entry)
{
    m_ui.setPastDoc(entry);
    m_ui.setNowDetail(false);
}

void NowIntents::openNowDetail()
{
    // Both outrank the now item in docChoice and would hide it if left set.
    m_ui.setPastDoc(std::nullopt);
    m_ui.setCardDoc(std::nullopt);
    m_ui.setNowDetail(true);
}

void NowIntents::toggleYesterday()
{
    m_ui.setYesterdayOpen(!m_ui.yesterdayOpen());
}

void NowIntents::startFromPick(const std::optional<Card> &card, const QString &folder, const QString &title)
{
    m_ui.setPickOpen(false);
    // With an item under way, a chosen card is opened, not started. The past entry is cleared
    // because it would win over the card.
    if (m_store.s().now && card) {
        m_ui.setCardDoc(CardRef{card->id, folder});
        m_ui.setNowDetail(false);
        m_ui.setPastDoc(std::nullopt);
        return;
    }
    if (card) {
        m_store.startNow(card->text, folder, card->note, card->id, false);
        return;
    }
    // A typed title starts even with an item under way. The card is added first so the new item
    // can carry its id; without a card it starts with no id.
    const std::optional<Card> c = m_store.addToInbox(title, false);
    m_store.startNow(title, kInboxName, QString(), c ? std::optional<QUuid>(c->id) : std::nullopt, false);
}

doc::DocActions NowIntents::docActions() const
{
    // The lambdas copy raw pointers, so the store and the navigation state must outlive them.
    // onUndoable and onFinish are copied too: set them before this call, as later changes do not
    // reach these actions.
    doc::DocActions a;
    Store *store = &m_store;
    UIState *ui = &m_ui;
    const std::function<void(const QUuid &)> undoable = onUndoable;
    a.close = [ui] {
        ui->setNowDetail(false);
        ui->setPastDoc(std::nullopt);
        ui->setCardDoc(std::nullopt);
    };
    a.start = [store, ui](const Card &c) {
        store->startCard(c);
        ui->setCardDoc(std::nullopt);
        ui->setNowDetail(true);
    };
    a.finishCard = [store, ui](const QUuid &id) {
        store->finishCardWithUndo(id);
        ui->setCardDoc(std::nullopt);
    };
    a.setAside = [store, ui](const QString &item) {
        if (!setAsideIf(*store, item))
            return;
        ui->setNowDetail(false);
        // Read after the step, so that the last entry includes what setting aside wrote.
        const QList<HistoryItem> &h = store->s().history;
        ui->setPastDoc(h.isEmpty() ? std::nullopt : std::optional<HistoryItem>(h.last()));
    };
    a.finishNow = onFinish;
    a.resume = [store, ui](const HistoryItem &h) {
        store->resume(h);
        ui->setPastDoc(std::nullopt);
        ui->setNowDetail(true);
    };
    a.markDone = [store, ui, undoable](const HistoryItem &h) {
        const HistoryItem e = store->markDoneWithUndo(h);
        ui->setPastDoc(e);
        if (undoable)
            undoable(e.id);
    };
    a.redo = [store, ui](const HistoryItem &h) {
        store->redo(h);
        ui->setPastDoc(std::nullopt);
        ui->setNowDetail(true);
    };
    return a;
}

} // namespace varno::now
