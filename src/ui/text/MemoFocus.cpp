#include "ui/text/MemoFocus.h"

#include "ui/text/MemoEditor.h"
#include "ui/text/MemoTextView.h"

#include <QApplication>

namespace varno::text {

MemoFocus &MemoFocus::shared()
{
    static MemoFocus *f = new MemoFocus;
    return *f;
}

MemoFocus::MemoFocus()
{
    m_leaving = new QTimer(this);
    m_leaving->setSingleShot(true);
    m_leaving->setInterval(leaveMs);
    connect(m_leaving, &QTimer::timeout, this, [this] {
        if (m_editor && m_editor->firstResponder())
            return; // editing goes on, also while another window or a menu has the keys
        if (!m_editor || m_editor == m_leavingView) {
            m_editor = nullptr;
            setActive(std::nullopt);
        }
    });
}

void MemoFocus::setActive(std::optional<QString> a)
{
    if (a == m_active)
        return;
    m_active = std::move(a);
    Q_EMIT activeChanged();
}

void MemoFocus::setKind(Memo::Kind k)
{
    if (k == m_kind)
        return;
    m_kind = k;
    Q_EMIT kindChanged();
}

void MemoFocus::began(text::MemoTextView *editor)
{
    m_leaving->stop();
    m_leavingView = nullptr;
    m_editor = editor;
    setActive(editor->memoID);
    setKind(editor->caretMarker().kind);
}

void MemoFocus::ended(text::MemoTextView *editor)
{
    m_leaving->stop();
    m_leavingView = editor;
    m_leaving->start();
}

void MemoFocus::reset()
{
    if (m_editor && m_editor->window()) {
        QPointer<text::MemoTextView> e = m_editor;
        m_editor = nullptr;
        if (e->firstResponder())
            e->clearFocus(); // also in an inactive window, so it does not come back on return
    }
    m_editor = nullptr;
    setActive(std::nullopt);
}

void MemoFocus::requestFocusEnd(const QString &memoID)
{
    Q_EMIT focusEndRequested(memoID);
}

bool MemoFocus::onPill(const QWidget *window, QPoint global)
{
    // By where the press is, not by what it hit: a press on the pill's padding passes up
    // through the panel behind it.
    if (!window)
        return false;
    for (const MemoToolPill *pill : window->findChildren<MemoToolPill *>()) {
        if (!pill->isVisible())
            continue;
        const QRectF capsule = pill->pillRect();
        if (QRectF(pill->mapToGlobal(capsule.topLeft()), capsule.size()).contains(global))
            return true;
    }
    return false;
}

} // namespace varno::text
