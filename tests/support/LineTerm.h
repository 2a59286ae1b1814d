#pragma once
// Programs that type and read for the capture tests: xdotool, an xterm that writes each line
// typed into it to a file, and the cards the application saved.
#include "app/AppDelegate.h"
#include "platform/X11.h"
#include "store/Store.h"
#include "support/Desktop.h"
#include "support/Wait.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace testterm {

inline void xdotool(const QStringList &args)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0);
}

// An xterm in front that appends each line typed into it to a file.
struct LineTerm {
    QTemporaryDir dir;
    QProcess term;
    QString id;

    void start(const QString &title = QStringLiteral("keys-term"), const QString &geometry = QStringLiteral("60x6+10+560"))
    {
        if (!testdesk::installed("xterm"))
            GTEST_SKIP() << "xterm is not installed";
        term.start(QStringLiteral("xterm"), {QStringLiteral("-title"), title, QStringLiteral("-geometry"), geometry,
                                             QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                                             QStringLiteral("while IFS= read -r l; do printf '%s\\n' \"$l\" >> \"$0\"; done"),
                                             typedFile()});
        ASSERT_TRUE(term.waitForStarted());
        ASSERT_TRUE(testwait::until([&] {
            QProcess find;
            find.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                   QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')});
            find.waitForFinished();
            id = QString::fromLatin1(find.readAllStandardOutput()).trimmed().section(QLatin1Char('\n'), 0, 0);
            return !id.isEmpty();
        }, 10000));
    }
    ~LineTerm()
    {
        term.kill();
        term.waitForFinished(3000);
    }
    QString typedFile() const { return dir.filePath(QStringLiteral("typed.txt")); }
    QString typed() const
    {
        QFile f(typedFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // In front, and the app has seen its own windows lose the keyboard.
    void activate()
    {
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
        WAIT_FOR(varno::platform::x11::activeWindow() == id.toUInt(), 3000);
        WAIT_FOR(QGuiApplication::focusWindow() == nullptr, 3000);
    }
    // The xterm's lines since the last call end with a marker typed now: whatever reached it before
    // the marker is in front of it.
    QString linesBefore(const char *marker)
    {
        activate();
        // An earlier call's marker is no sign of this one.
        const qsizetype from = typed().size();
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QString::fromLatin1(marker)});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QString got;
        EXPECT_TRUE(testwait::until([&] { return (got = typed()).indexOf(QLatin1String(marker), from) >= 0; }, 3000));
        return got;
    }
};

// Every card's text, the inbox's and the folders'.
inline QStringList cardTexts(varno::AppDelegate &app)
{
    QStringList out;
    for (const Card &c : app.store().s().inbox)
        out.append(c.text);
    for (const auto &folder : app.store().s().folders)
        for (const Card &c : folder.second)
            out.append(c.text);
    return out;
}

inline bool saved(varno::AppDelegate &app, const QString &line)
{
    return cardTexts(app).contains(line);
}

} // namespace testterm
