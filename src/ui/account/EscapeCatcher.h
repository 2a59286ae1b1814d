#pragma once
// A sheet's or an overlay's Escape, and when asked its Return. Escape is a hold of the window's
// overlay layer at the host's level: a popover above the sheet closes first, and the layer's one
// filter is the only one that acts on the key. Return and Enter typed anywhere in the host's
// window reach the host before the focused control, unless a layer above the host's has the
// keyboard; keys of other windows (the capture panel, a tour panel) pass untouched.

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
    void setOnReturn(std::function<void()> onReturn);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    bool coveredByLayerAbove(const QWidget *keys) const;
    QPointer<QWidget> m_host;
    const QEvent *m_event = nullptr; // the key being delivered, and where it was sent first
    quint64 m_stamp = 0;
    QPointer<QWidget> m_target;
    std::function<void()> m_onReturn;
};

} // namespace varno::account
