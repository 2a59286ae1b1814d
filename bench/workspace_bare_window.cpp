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

qint64 msSinceProcessStart()
{
    QFile f(QStringLiteral("/proc/self/stat"));
    QFile up(QStringLiteral("/proc/uptime"));
    if (!f.open(QIODevice::ReadOnly) || !up.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return -1;
    const double startSec = fields.at(19).toDouble() / double(sysconf(_SC_CLK_TCK));
    const double uptime = up.readAll().split(' ').value(0).toDouble();
    return qint64((uptime - startSec) * 1000);
}

class Window final : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), QColor(0xFC, 0xFB, 0xF9));
        if (m_done)
            return;
        m_done = true;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::fprintf(stderr, "startup-ms %lld at-ns %lld\n", static_cast<long long>(msSinceProcessStart()),
                     now.tv_sec * 1000000000LL + now.tv_nsec);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

private:
    bool m_done = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Window w;
    w.resize(940, 706);
    w.show();
    return app.exec();
}
