#pragma once
// Catches Escape (and, when asked, Return) typed anywhere in the window that hosts a sheet or
// an overlay, before the focused control sees it. Escape goes through the window's overlay layer
// (a hold at the host's level), so a popover above the sheet closes first and the order of the
// application's filters never decides. Keys of other windows (the capture panel, a tour panel)
// pass untouched.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace varno::account {

class EscapeCatcher : public QObject {
    Q_OBJECT
public:
    EscapeCatcher(QWidget *host, std::function<void()> onEscape);
    ~EscapeCatcher() override;
    // Return and Enter of the same window; unset leaves them to the focused control.
    std::function<void()> onReturn;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    bool coveredByLayerAbove(QWidget *target) const;
    QPointer<QWidget> m_host;
    const QEvent *m_event = nullptr; // the key being delivered, and where it was sent first
    quint64 m_stamp = 0;
    QPointer<QWidget> m_target;
    std::function<void()> m_onEscape;
};

} // namespace varno::account
