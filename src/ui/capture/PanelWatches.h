#pragma once

// What the capture panel watches below the toolkit: the Escape that closes it, and the server's
// own account of the keys it brought to the panel and of when the panel became active.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QSet>

#include <functional>

class QWidget;

namespace varno::capture {

class BurstFilter;

// Escape stops the keys typed after it until the panel has acted on it (the key hold's grab).
// Once it has been through the panel and left it up (it closed the menu, or ended a syllable),
// the keys go on to the panel; a closing says so itself.
class ClosingKeyWatch final : public QObject
{
public:
    explicit ClosingKeyWatch(QObject *parent, std::function<void()> stayed);

protected:
    bool eventFilter(QObject *, QEvent *e) override;

private:
    std::function<void()> m_stayed;
};

// The server time at which the window manager made the panel the active window: the guard
// measures the keys that follow from there, by the server's clock.
class ActivationWatch final : public QObject, public QAbstractNativeEventFilter
{
public:
    ActivationWatch(QWidget *panel, BurstFilter *burst);
    ~ActivationWatch() override;
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override;

    // The window manager made the panel its active window.
    std::function<void()> onMarked;
    // The keys whose down the server brought to the panel since it was last shown.
    bool wentDown(quint32 code) const { return m_down.contains(code); }
    // The server time of the first key it brought to the panel since it was last shown (0: none).
    uint32_t firstDown() const { return m_firstDown; }
    // The last two keys it brought to the panel came at one time: the desktop had held them back.
    bool lastTogether() const { return m_together; }
    void shown();

private:
    QWidget *m_panel;
    BurstFilter *m_burst;
    uint32_t m_activeAtom;
    QSet<quint32> m_down;
    uint32_t m_firstDown = 0;
    uint32_t m_lastDown = 0;
    bool m_together = false;
};

} // namespace varno::capture
