#pragma once
// A desktop on the test's X server: openbox, and xcompmgr and trayer when asked, for as long as
// the object lives. Each start waits until the program is in charge (the window manager's
// check window on the root, the compositor's selection, the tray's selection), never a fixed
// time: a loaded machine can take seconds to get there.
// The compositor and tray starts read the kit's and the platform's views of the screen, so a
// test that asks for them links varno_kit or varno_platform.

#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "platform/tray/Tray.h"
#include "ui/kit/FloatingWindow.h"

namespace testdesk {

inline bool installed(const char *tool)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty();
}

inline QString xprop(const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("xprop"), args);
    const bool done = p.waitForFinished(10000);
    if (exitCode)
        *exitCode = done && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLatin1(p.readAllStandardOutput());
}

// The window manager's check window (EWMH) as the root names it; empty when none. A window
// manager that quit may leave the property behind, naming a window that is gone.
inline QString wmCheckWindow()
{
    const QString out = xprop({QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    const qsizetype at = out.indexOf(QStringLiteral("window id # "));
    return at < 0 ? QString() : out.mid(at + 12).trimmed();
}

// Whether a running window manager owns the screen: its check window exists and names it.
inline bool windowManagerRuns()
{
    const QString check = wmCheckWindow();
    if (check.isEmpty())
        return false;
    int rc = -1;
    const QString name = xprop({QStringLiteral("-id"), check, QStringLiteral("_NET_WM_NAME")}, &rc);
    return rc == 0 && name.contains(QStringLiteral(" = "));
}

// Whether the window manager is past its start: it names the check window early, and lists
// the clients only once it has taken the windows already there; a window mapped in between can
// lose the keyboard to that.
inline bool windowManagerStarted()
{
    return windowManagerRuns()
        && xprop({QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")}).contains(QStringLiteral("_NET_CLIENT_LIST("));
}

// openbox's own configuration less its Alt+Space window menu: the app grabs that chord.
inline QString openboxConfigWithoutAltSpace(const QString &folder)
{
    QFile in(QStringLiteral("/etc/xdg/openbox/rc.xml"));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QString xml = QString::fromUtf8(in.readAll());
    const qsizetype at = xml.indexOf(QStringLiteral("<keybind key=\"A-space\">"));
    if (at >= 0) {
        const QString close = QStringLiteral("</keybind>");
        const qsizetype end = xml.indexOf(close, at);
        xml.remove(at, end + close.size() - at);
    }
    const QString path = QDir(folder).filePath(QStringLiteral("rc.xml"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    out.write(xml.toUtf8());
    return path;
}

class Desktop {
public:
    Desktop() = default;
    Desktop(const Desktop &) = delete;
    Desktop &operator=(const Desktop &) = delete;
    ~Desktop() { stop(); }

    // openbox with its default configuration, or `configFile`.
    bool startWindowManager(const QString &configFile = {})
    {
        QStringList args{QStringLiteral("--sm-disable")};
        if (!configFile.isEmpty())
            args << QStringLiteral("--config-file") << configFile;
        // One that ran before on this server may have left its marks on the root: gone, they
        // can only come back from this one.
        for (const char *mark : {"_NET_SUPPORTING_WM_CHECK", "_NET_CLIENT_LIST"})
            xprop({QStringLiteral("-root"), QStringLiteral("-remove"), QString::fromLatin1(mark)});
        return launch(QStringLiteral("openbox"), args) && testwait::until(windowManagerStarted, 2000);
    }
    // xcompmgr; true once translucency works.
    bool startCompositor()
    {
        m_compositor = launch(QStringLiteral("xcompmgr"), {});
        return m_compositor && testwait::until([] { return varno::kit::FloatingWindow::compositing(); }, 2000);
    }
    // The compositor quits; true once translucency is gone.
    bool stopCompositor()
    {
        if (m_compositor)
            end(*m_compositor);
        m_compositor = nullptr;
        return testwait::until([] { return !varno::kit::FloatingWindow::compositing(); }, 1000);
    }
    // trayer along the top edge, right-aligned, as wide as its icons; true once it owns the tray.
    bool startTray()
    {
        m_tray = launch(QStringLiteral("trayer"),
                        {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                         QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                         QStringLiteral("--height"), QStringLiteral("24"), QStringLiteral("--expand"),
                         QStringLiteral("true")});
        return m_tray && testwait::until([] { return varno::tray::xembedTrayOwner() != 0; }, 2000);
    }
    // The tray goes away, as when its panel quits; true once it no longer owns the tray.
    bool stopTray()
    {
        if (m_tray) {
            end(*m_tray);
            m_tray = nullptr;
        }
        return testwait::until([] { return varno::tray::xembedTrayOwner() == 0; }, 1000);
    }
    // Everything started, last first.
    void stop()
    {
        for (auto it = m_procs.rbegin(); it != m_procs.rend(); ++it)
            end(**it);
        m_procs.clear();
        m_tray = m_compositor = nullptr;
    }

private:
    QProcess *launch(const QString &program, const QStringList &args)
    {
        auto p = std::make_unique<QProcess>();
        p->start(program, args);
        if (!p->waitForStarted(10000))
            return nullptr;
        m_procs.push_back(std::move(p));
        return m_procs.back().get();
    }
    static void end(QProcess &p)
    {
        if (p.state() == QProcess::NotRunning)
            return;
        p.terminate();
        if (!p.waitForFinished(5000)) {
            p.kill();
            p.waitForFinished(3000);
        }
    }

    std::vector<std::unique_ptr<QProcess>> m_procs;
    QProcess *m_tray = nullptr;
    QProcess *m_compositor = nullptr;
};

} // namespace testdesk
