#include "ui/doc/Editors.h"

#include <QAbstractTextDocumentLayout>
#include <QLayout>
#include <cmath>

namespace varno::doc {

bool Editors::typing() const
{
    return (m_title && m_title->firstResponder()) || (m_memo && m_memo->editor()->view()->firstResponder());
}

HandOver Editors::tearDown(QWidget *rest)
{
    // Read as the window holds it: an inactive window (another program or a floating card in
    // front) keeps its focus widget, and gives it back when it is active again.
    HandOver t;
    t.title = m_title && m_title->firstResponder();
    t.memo = m_memo && m_memo->editor()->view()->firstResponder();
    t.memoWas = m_memo ? m_memo->editor()->text() : QString();
    t.caretWas = t.memo ? m_memo->editor()->view()->textCursor().position() : -1;
    // A syllable still being composed was typed for this item.
    if (m_memo)
        m_memo->editor()->view()->flushPendingEdit();
    // The keyboard rests with the panel, and the title commits to its own item as it loses it.
    // Hiding an editor that holds it would pass it down the focus chain, into whatever comes next
    // (and, once the window is active again, possibly into the next item's editor).
    if (t.typing() && rest)
        rest->setFocus(Qt::OtherFocusReason);
    if (m_title) {
        m_title->clearFocus();
        m_title->hide();
        m_title->deleteLater();
    }
    if (m_memo) {
        m_memo->hide();
        m_memo->deleteLater();
    }
    m_title.clear();
    m_memo.clear();
    return t;
}

void Editors::release()
{
    if (m_title) {
        m_title->flushPendingEdit();
        m_title->onCommit = nullptr;
        m_title->onClash = nullptr;
    }
    if (m_memo) {
        m_memo->editor()->view()->flushPendingEdit();
        m_memo->onChange = nullptr;
        m_memo->editor()->onClash = nullptr;
        m_memo->editor()->stored = nullptr;
    }
}

void Editors::build(const EditorsSpec &spec, const HandOver &typing, bool takeKeys)
{
    auto *title = new text::TitleEditor(spec.titleSize, spec.titleLine, spec.titleColor);
    // A long title wraps up to a few lines and scrolls inside them.
    if (spec.titleLinesMax > 0)
        title->setMaximumHeight(int(std::ceil(title->lineH() * spec.titleLinesMax)) + 2);
    title->setMergeWhileEditing(m_mergeTitle);
    title->setText(spec.title);
    title->setAccessibleName(QStringLiteral("제목"));
    title->onCommit = spec.commit;
    title->onClash = spec.titleClash;
    m_title = title;
    if (spec.placeTitle)
        spec.placeTitle(title);
    auto *memo = new text::MemoArea(spec.memoID, spec.placeholder, spec.memoMin, spec.memoParent);
    m_memo = memo;
    if (spec.placeMemo)
        spec.placeMemo(memo);
    memo->show();
    title->show();
    // The memo takes its place in the column before its text: a long memo is then laid out once,
    // at the column's width, not again at each width an unplaced editor passes through.
    if (memo->parentWidget() && memo->parentWidget()->layout())
        memo->parentWidget()->layout()->activate();
    memo->setText(spec.memo);
    memo->onChange = spec.memoChange;
    memo->editor()->onClash = spec.memoClash;
    memo->editor()->holdAfterClash = spec.memoHoldsAfterClash;
    memo->editor()->stored = spec.storedMemo;
    text::MemoTextView *view = memo->editor()->view();
    if (spec.caretMoved) {
        // The caret stays in sight while the memo is typed in, moved through or pasted into.
        const auto moved = spec.caretMoved;
        QObject::connect(view, &QTextEdit::cursorPositionChanged, m_owner, moved);
        QObject::connect(view, &QTextEdit::textChanged, m_owner, moved);
        QObject::connect(view->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
                         m_owner, [moved](const QSizeF &) { moved(); });
    }
    if (takeKeys && typing.memo) {
        // The same text (the card just became the now item) keeps its caret; a text changed
        // meanwhile is typed on at its end.
        QTextCursor c(view->document());
        if (memo->editor()->text() == typing.memoWas)
            c.setPosition(qBound(0, typing.caretWas, view->document()->characterCount() - 1));
        else
            c.movePosition(QTextCursor::End);
        view->setTextCursor(c);
        view->setFocus(Qt::OtherFocusReason);
    } else if (takeKeys && typing.title) {
        title->setFocus(Qt::OtherFocusReason);
        title->moveCursor(QTextCursor::End);
    }
}

void Editors::refresh(const QString &title, const QString &memo)
{
    if (m_title && (m_mergeTitle || !m_title->hasFocus()))
        m_title->setText(title);
    // The memo editor keeps its own text while focused or composing and merges the store's in.
    if (m_memo)
        m_memo->setText(memo);
}

} // namespace varno::doc
