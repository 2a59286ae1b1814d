#pragma once
// The check-in card's state: the stage it shows, its texts, the cards on offer with the selected
// row, the flags of the answer feedback and the answers' callbacks. The delegate fills it and
// implements the callbacks; the panel switches stages and routes keys; the card view renders it.
#include "app/Ports.h"

#include <QObject>

namespace varno::now {

using Stage = CheckInPort::Stage;
using Pick = CheckInPort::Pick;

class CheckInModel : public QObject
{
    Q_OBJECT
public:
    explicit CheckInModel(QObject *parent = nullptr) : QObject(parent) {}

    Stage stage() const { return m_stage; }
    QString title() const { return m_title; }
    QString item() const { return m_item; }
    QString since() const { return m_since; }
    const QList<Pick> &picks() const { return m_picks; }
    int sel() const { return m_sel; }
    int doneOrdinal() const { return m_doneOrdinal; }
    bool pressedSwitch() const { return m_pressedSwitch; }
    bool pressedKeep() const { return m_pressedKeep; }
    bool showBackoff() const { return m_showBackoff; }

    // Every setter announces changed() only when the value moved.
    void setStage(Stage s) { set(m_stage, s); }
    void setTitle(const QString &t) { set(m_title, t); }
    void setItem(const QString &i) { set(m_item, i); }
    void setSince(const QString &t) { set(m_since, t); }
    void setPicks(const QList<Pick> &p) { set(m_picks, p); }
    void setSel(int i) { set(m_sel, i); }
    void setDoneOrdinal(int n) { set(m_doneOrdinal, n); }
    void setPressedSwitch(bool on) { set(m_pressedSwitch, on); }
    void setPressedKeep(bool on) { set(m_pressedKeep, on); }
    void setShowBackoff(bool on) { set(m_showBackoff, on); }

    CheckInPort::Callbacks callbacks;
    // Calls a callback when it is set.
    template <class F, class... A>
    static void call(const F &f, A... a)
    {
        if (f)
            f(a...);
    }

Q_SIGNALS:
    void changed();

private:
    template <class V>
    void set(V &field, const V &value)
    {
        if (field == value)
            return;
        field = value;
        Q_EMIT changed();
    }
    Stage m_stage = Stage::ask;
    QString m_title;
    QString m_item;
    QString m_since;
    QList<Pick> m_picks;
    int m_sel = 0;
    int m_doneOrdinal = 1;
    bool m_pressedSwitch = false;
    bool m_pressedKeep = false;
    bool m_showBackoff = false;
};

// What a key does while the card holds the keyboard (picking and next).
struct KeyRoute {
    bool consumed = false;
    bool cancel = false;
    std::optional<int> choose; // the row to start
    int sel = 0;               // the selection after the key
    bool operator==(const KeyRoute &) const = default;
};
// Return and Enter choose the selected row (consumed even with no rows), Escape cancels, the
// arrows move the selection and stop at both ends; other keys pass.
KeyRoute routeKey(int key, int picks, int sel);
// Whether the card takes the keyboard at this stage.
inline bool takesKeys(Stage s)
{
    return s == Stage::picking || s == Stage::next;
}

} // namespace varno::now
