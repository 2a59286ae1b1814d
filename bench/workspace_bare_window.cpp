// A bare Qt window that reports the time from process start to its first paint, then quits:
// the yardstick for the application's cold start measured in the same run.
#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

// Both files count from boot, so their difference is the process's age; -1 means a file could not
// be opened or the stat line was too short.
qint64 msSinceProcessStart()
{
    QFile f(QStringLiteral("/proc/self/stat"));
    QFile up(QStringLiteral("/proc/uptime"));
    if (!f.open(QIODevice::ReadOnly) || !up.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // The program name in parentheses may itself hold spaces or brackets, so splitting starts
    // after the last ')'; index 0 is then the state and index 19 the start time.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return -1;
    // Ticks become seconds: 12350 ticks at 100 per second give 123.5, and an uptime of 123.75 then
    // yields 250 ms.
    const double startSec = fields.at(19).toDouble() / double(sysconf(_SC_CLK_TCK));
    const double uptime = up.readAll().split(' ').value(0).toDouble();
    return qint64((uptime - startSec) * 1000);
}

// CLOCK_MONOTONIC is shared by all processes, so a launcher can subtract its own spawn reading
// from these values.
long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

class Window final : public QWidget {
public:
    explicit Window(long long mainAtNs) : m_mainAtNs(mainAtNs) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), QColor(0xFC, 0xFB, 0xF9));
        if (m_done)
            return;
        // Later repaints still fill the window but neither report nor quit again.
        m_done = true;
        std::fprintf(stderr, "startup-ms %lld at-ns %lld main-at-ns %lld\n", static_cast<long long>(msSinceProcessStart()),
                     monotonicNs(), m_mainAtNs);
        // Queued, so the quit runs from the event loop after this paint event has returned.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

private:
    long long m_mainAtNs = 0;
    bool m_done = false;
};

} // namespace

int main(int argc, char **argv)
{
    // Taken before QApplication is built, so Qt's own initialisation counts as time after `main`.
    const long long mainAtNs = monotonicNs();
    QApplication app(argc, argv);
    Window w(mainAtNs);
    w.resize(940, 706);
    w.show();
    return app.exec();
}
