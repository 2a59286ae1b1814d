#pragma once
// The one shared record of which memo is being edited, the kind of its caret line and where the
// format pill stands. A short delay on leaving lets focus hop between memo views (or come back
// after a format command) without the pill flickering.
#include "model/Memo.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <optional>

namespace varno::text {
class MemoTextView;
}

namespace varno::text {

class MemoFocus : public QObject
{
    Q_OBJECT
public:
    static MemoFocus &shared();
    static constexpr int leaveMs = 60;

    std::optional<QString> active() const { return m_active; }
    Memo::Kind kind() const { return m_kind; }
    text::MemoTextView *editor() const { return m_editor; }
    // Whether a press at `global` falls on a format pill's capsule in `window`. Asked of the
    // pill where it stands at the press: its panel places it after it shows, and moves it with
    // the panel, without the pill itself moving inside its parent.
    static bool onPill(const QWidget *window, QPoint global);

    void began(text::MemoTextView *editor);
    void ended(text::MemoTextView *editor);
    void reset();
    void setKind(Memo::Kind k);
    // Asks the memo view with this id to take focus with the caret at its end.
    void requestFocusEnd(const QString &memoID);

Q_SIGNALS:
    void activeChanged();
    void kindChanged();
    void focusEndRequested(const QString &memoID);

private:
    MemoFocus();
    void setActive(std::optional<QString> a);
    std::optional<QString> m_active;
    Memo::Kind m_kind = Memo::Kind::text;
    QPointer<text::MemoTextView> m_editor;
    QTimer *m_leaving = nullptr;
    QPointer<text::MemoTextView> m_leavingView;
};

} // namespace varno::text
