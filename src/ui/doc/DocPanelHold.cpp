// The document panel holding on to the item being typed in when that item went or changed
// from outside: what it says happened, and where the words go when the item takes no more text.
#include "ui/doc/DocPanel.h"

#include "ui/kit/PlainText.h"
#include "ui/text/MemoEditor.h"
#include "ui/text/TitleEditor.h"

namespace varno::doc {

bool DocPanel::personsStep(const std::function<void()> &step)
{
    const bool typing = m_follow->typingAtPress();
    const OwnStep own(*this);
    step();
    return typing;
}

bool DocPanel::holdForHost()
{
    if (!m_subject || origin() == DocOrigin::panel)
        return false;
    if (m_holding)
        return true;
    if (!typing())
        return false;
    // Held from here on: making the inbox card below changes the store, and the host asks again.
    m_holding = true;
    m_hostHold = true;
    DocShown held = current(m_store, m_shown);
    if (held.kind == DocShown::Kind::gone)
        held = keepInInbox();
    holdOn(held);
    rebuildBar();
    return true;
}

namespace {
// What a holding panel says happened to the item being typed in.
QString noticeFor(const Store &store, const DocShown &held, bool nowChanged)
{
    if (nowChanged)
        return FollowLater::noticeText();
    switch (held.kind) {
    case DocShown::Kind::done: return QStringLiteral("끝낸 일이에요 · 쓰는 글은 이 일에 남아요");
    case DocShown::Kind::paused: return QStringLiteral("나중에 하기로 한 일이에요 · 쓰는 글은 이 일에 남아요");
    case DocShown::Kind::card:
        if (!store.folderOf(held.card.id))
            return QStringLiteral("휴지통으로 옮긴 카드예요 · 쓰는 글은 이 카드에 남아요");
        return QStringLiteral("이 카드가 바뀌었어요 · 쓰는 글은 이 카드에 남아요");
    case DocShown::Kind::now: return FollowLater::noticeText();
    case DocShown::Kind::gone: break;
    }
    return FollowLater::noticeText();
}
} // namespace

void DocPanel::holdOn(const DocShown &held)
{
    if (!m_inboxKeep) {
        // Another now item under a panel of the now item: the item typed in is kept as it went.
        const bool nowChanged = m_subject && m_subject->kind == DocSubject::Kind::now && m_store.s().now
            && held.kind != DocShown::Kind::now;
        m_follow->setNotice(noticeFor(m_store, held, nowChanged));
    }
    if (m_target && held.kind != DocShown::Kind::gone)
        *m_target = held;
    m_holding = true;
    m_follow->hold();
}

DocShown DocPanel::keepInInbox()
{
    // Once per hold: the card made takes every key from here on.
    if (m_inboxKeep)
        return resolve(m_store, DocSubject::card(*m_inboxKeep));
    const QString title = m_editors.title() ? text::TitleEditor::normalized(m_editors.title()->toPlainText())
                                            : doc::title(m_shown);
    const QString memo = m_editors.memo() ? m_editors.memo()->editor()->text() : QString();
    const QString head = kit::PlainText::shortName(title);
    const QString name = QStringLiteral("지워진 일에 쓰던 글") + (head.isEmpty() ? QString() : QStringLiteral(" · ") + head);
    const std::optional<Card> card = m_store.addToInbox(name);
    if (!card)
        return {};
    m_store.updateNote(card->id, memo);
    m_inboxKeep = card->id;
    m_hostHold = true;
    m_follow->setNotice(QStringLiteral("지워진 일이에요 · 쓰는 글은 모아둔 일의 ‘%1’에 있어요").arg(name));
    // The panel now stands on that card: later reads resolve it, not the item that went.
    m_subject = DocSubject::card(card->id);
    m_closeWhenFollowed = true;
    const DocShown shown = resolve(m_store, *m_subject);
    if (m_target)
        *m_target = shown;
    return shown;
}

} // namespace varno::doc
