// The team card panel when its card goes (a team-mate trashed or moved it) while the person is
// at its title or memo: the panel stays on the words, says where they are, and every key typed
// until the person leaves the editors lands in one inbox card, the one the notice names.
#include "ui/team/TeamDocPanel.h"

#include "app/UIState.h"
#include "store/Store.h"
#include "ui/kit/PlainText.h"
#include "ui/kit/Refresh.h"
#include "ui/text/MemoEditor.h"
#include "ui/text/TitleEditor.h"


using namespace Qt::Literals::StringLiterals;

namespace varno::teamui {

namespace {

// What the sync names the card it keeps the person's memo in when the card went.
QString syncKeptTitle(const QString &subject)
{
    return u"카드 메모에 쓰려던 글 · "_s + subject;
}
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

} // namespace varno::teamui
