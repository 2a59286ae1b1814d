// The team card panel when its card goes (a team-mate trashed or moved it) while the person is
// at its title or memo: the panel stays on the words, says where they are, and every key typed
// until the person leaves the editors lands in one inbox card, the one the notice names.
#include "ui/team/TeamDocPanel.h"

#include "app/UIState.h"
#include "model/Text.h"
#include "store/Store.h"
#include "team/TeamSync.h"
#include "ui/kit/PlainText.h"
#include "ui/kit/Refresh.h"
#include "ui/text/MemoEditor.h"
#include "ui/text/TitleEditor.h"

#include <QLabel>


using namespace Qt::Literals::StringLiterals;

namespace varno::teamui {

namespace {

// What the sync names the card it keeps the person's memo in when the card went.
QString syncKeptTitle(const QString &subject)
{
    return u"카드 메모에 쓰려던 글 · "_s + subject;
}
// Under the held words in their inbox card: why they are there and not in the team's card.
const QString kHeldLine = u"팀원도 같은 곳을 고치고 있어서 팀 카드에 올리지 않은 글이에요 · 팀 카드에는 팀원이 쓴 글이 있어요"_s;
} // namespace

void registerTeamDocPanel(TeamDocPanel *panel)
{
    // The hosts (the workspace's layer, the team panes) ask before they drop a panel whose card
    // is no longer in the store.
    doc::FollowLater::keepOpen(panel, [panel](const QUuid &card) {
        return panel->ref() && panel->ref()->card == card && panel->keeps(*panel->ref());
    });
}

bool teamDocKept(const varno::TeamDocRef &ref)
{
    return doc::FollowLater::keptOpen(ref.card);
}

bool TeamDocPanel::keeps(const varno::TeamDocRef &ref) const
{
    if (!m_ref || !(*m_ref == ref))
        return false;
    return m_keptIn.has_value() || (m_hold && m_hold->present());
}

QString TeamDocPanel::notice() const
{
    return m_hold && m_keptIn ? m_hold->notice() : QString();
}

void TeamDocPanel::holdGone()
{
    if (m_keptIn)
        return;
    const QString memo = m_editors.memo() ? m_editors.memo()->editor()->text() : QString();
    const QString title = m_editors.title() ? text::TitleEditor::normalized(m_editors.title()->toPlainText()) : m_lastTitle;
    // The sync may have kept what it had not sent yet in an inbox card already: the rest goes on
    // in that card, so there is one, whole.
    const QString kept = syncKeptTitle(m_lastTitle);
    const QList<Card> &inbox = m_store.s().inbox;
    for (qsizetype i = inbox.size() - 1; i >= 0 && !m_keptIn; --i) {
        const Card &c = inbox.at(i);
        if (c.text != kept)
            continue;
        // Under the words it keeps, the sync says why they are there: that line stays last.
        const qsizetype cut = c.note.lastIndexOf(u"\n\n"_s);
        // Only the card whose words the editor still holds: an older card of the same name (an
        // earlier loss of this card) keeps its own words rather than being written over.
        const QString head = cut >= 0 ? c.note.left(cut) : c.note;
        if (!memo.startsWith(head))
            continue;
        m_keptIn = c.id;
        m_keptTail = cut >= 0 && !memo.endsWith(c.note.mid(cut)) ? c.note.mid(cut) : QString();
    }
    QString name = kept;
    if (!m_keptIn) {
        const QString head = kit::PlainText::shortName(title.isEmpty() ? m_lastTitle : title);
        name = u"팀원이 휴지통으로 옮긴 카드에 쓰던 글"_s + (head.isEmpty() ? QString() : u" · "_s + head);
        const std::optional<Card> card = m_store.addToInbox(name);
        if (!card)
            return;
        m_keptIn = card->id;
        m_keptTail.clear();
    }
    *m_keptTo = m_keptIn;
    m_store.updateNote(*m_keptIn, memo + m_keptTail);
    m_hold->setNotice(u"팀원이 휴지통으로 옮긴 카드예요 · 쓰는 글은 모아둔 일의 ‘%1’에 있어요"_s.arg(kit::PlainText::shortName(name, 40)));
    m_hold->hold();
    delete m_notice;
    m_notice = m_hold->makeNotice(width() - 32);
    m_notice->setParent(this);
    m_notice->show();
    placeNotice();
}

void TeamDocPanel::endHold()
{
    if (!m_keptIn)
        return;
    m_keptIn.reset();
    m_keptTail.clear();
    *m_keptTo = std::nullopt;
    delete m_notice;
    keepMemoClear();
    // The card is gone: the panel goes now, as it would have.
    if (m_ref && !m_store.teamCard(m_ref->team, m_ref->card) && m_ui.teamDoc() == m_ref)
        m_ui.setTeamDoc(std::nullopt);
    m_refresh->markDirty();
}

bool TeamDocPanel::eventFilter(QObject *o, QEvent *e)
{
    const bool editor = o == m_editors.title() || (m_editors.memo() && o == m_editors.memo()->editor()->view());
    if (editor && m_hold && (e->type() == QEvent::FocusIn || e->type() == QEvent::KeyPress || e->type() == QEvent::InputMethod))
        m_hold->arrived();
    return QWidget::eventFilter(o, e);
}

void TeamDocPanel::placeNotice()
{
    if (!m_notice)
        return;
    m_notice->adjustSize();
    const QSize s = m_notice->sizeHint();
    const int w = qMin(s.width(), width());
    // Above the footer, as the personal panel keeps it above its bar: the format pill and the
    // card's buttons stay in sight and in reach while the notice shows.
    const int bottom = m_footerHost && m_footerHost->isVisible() ? m_footerHost->y() - 8 : height() - 24;
    m_notice->setGeometry((width() - w) / 2, bottom - s.height(), w, s.height());
    m_notice->raise();
    keepMemoClear();
}

void TeamDocPanel::keepHeld(const varno::TeamDocRef &ref, const QString &mine)
{
    // The store keeps the team's text in the card meanwhile; a quit by any route finds the
    // person's words here, whole, with the line that says why.
    const QString note = Text::memoForm(mine) + u"\n\n"_s + kHeldLine;
    if (m_heldIn && m_store.card(*m_heldIn)) {
        m_store.updateNote(*m_heldIn, note);
    } else {
        const std::optional<Store::TeamCardRef> card = m_store.teamCard(ref.team, ref.card);
        if (const std::optional<Card> kept = m_store.keepInInbox(syncKeptTitle(card ? card->card.text : m_lastTitle), note))
            m_heldIn = kept->id;
    }
    refreshUnsent();
}

void TeamDocPanel::heldEnded(const varno::TeamDocRef &ref)
{
    // The person left the memo and the card took exactly the words kept meanwhile: the inbox
    // card has nothing the card lacks. Where the merge made something else of them (a word the
    // team-mate rewrote too), it stays, the person's words whole in it.
    if (const std::optional<QUuid> held = std::exchange(m_heldIn, std::nullopt)) {
        const std::optional<Store::TeamCardRef> card = m_store.teamCard(ref.team, ref.card);
        const std::optional<Card> kept = m_store.card(*held);
        if (card && kept && kept->note == card->card.note + u"\n\n"_s + kHeldLine)
            m_store.removeCardEverywhere(*held);
    }
    refreshUnsent();
}

QString TeamDocPanel::unsentSign() const
{
    return m_unsent && !m_unsent->isHidden() ? m_unsent->text() : QString();
}

void TeamDocPanel::refreshUnsent()
{
    if (!m_unsent)
        return;
    QString why;
    const text::MemoArea *memo = m_editors.memo();
    team::TeamSync *sync = m_env.team;
    if (memo && memo->editor()->held())
        why = u"아직 팀에 올리지 않은 메모예요 · 메모를 떠나면 올려요"_s;
    else if (m_ref && sync && sync->cardUnsent(m_ref->team, m_ref->card)) {
        if (sync->offline(m_ref->team))
            why = u"아직 팀에 올리지 않은 메모예요 · 다시 연결되면 올려요"_s;
        else if (sync->cardRetries(m_ref->team) > 0)
            why = u"아직 팀에 올리지 않은 메모예요 · 곧 다시 보내요"_s;
    }
    if (m_unsent->text() != why)
        m_unsent->setText(why);
    m_unsent->setVisible(!why.isEmpty());
}

} // namespace varno::teamui
