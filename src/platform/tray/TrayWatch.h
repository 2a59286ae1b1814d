#pragma once
// Waits for a tray where the desktop had none at start (varno launched at login before the
// panel): an XEmbed tray taking the manager selection announces itself on the root window, a
// StatusNotifierWatcher takes its name on the session bus and its host registers. Reports
// the kind once, as detect() sees it then.
#include "platform/tray/Tray.h"

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>

namespace varno::tray {

class TrayWatch final : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit TrayWatch(QObject *parent = nullptr);
    ~TrayWatch() override;
    // Starts watching; false where nothing can appear (VARNO_TRAY=none, no X and no bus).
    bool start();
    bool watching() const { return m_watching; }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *result) override;

Q_SIGNALS:
    void appeared(varno::tray::TrayKind kind);

private Q_SLOTS:
    void check();

private:
    void stop();
    void scheduleCheck();
    bool m_watching = false;
    bool m_filter = false;
    bool m_checkQueued = false;
    uint32_t m_manager = 0;
    uint32_t m_selection = 0;
};

} // namespace varno::tray
