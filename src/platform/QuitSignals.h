#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP turn into an ordinary quit on the event loop, so they run
// the same stop sequence as the Quit menu item. The handler only writes a byte
// into a socket pair; everything else happens on the main thread.
namespace varno::platform {

class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

    bool installed() const { return m_notifier != nullptr; }

Q_SIGNALS:
    // Emitted on the main thread; by default connected to QCoreApplication::quit.
    void quitRequested(int signalNumber);

private:
    void drain();
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace varno::platform
