#pragma once
// GNOME's settings for a test: the keyfile backend in a throwaway folder (no dconf service,
// nothing outside the folder), and a gsettings that refuses every write where a test needs one.
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace varno::test {

class KeyfileGsettings {
public:
    // False where GNOME's media-keys schema is not installed: such a test is skipped.
    static bool available()
    {
        QProcess p;
        p.start(QStringLiteral("gsettings"),
                {QStringLiteral("list-keys"), QStringLiteral("org.gnome.settings-daemon.plugins.media-keys")});
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    KeyfileGsettings()
    {
        qputenv("GSETTINGS_BACKEND", "keyfile");
        qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    }
    ~KeyfileGsettings() { qunsetenv("GSETTINGS_BACKEND"); }

    static QString get(const QStringList &args)
    {
        QProcess p;
        p.start(QStringLiteral("gsettings"), QStringList{QStringLiteral("get")} + args);
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    static bool set(const QStringList &args)
    {
        return QProcess::execute(QStringLiteral("gsettings"), QStringList{QStringLiteral("set")} + args) == 0;
    }

    QTemporaryDir dir;
};

// While it lives, `gsettings` reads as the real one and fails every write: a settings store that
// cannot be written (a full disk, a stuck dconf service).
class ReadOnlyGsettings {
public:
    ReadOnlyGsettings()
    {
        const QString real = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
        QFile script(bin.filePath(QStringLiteral("gsettings")));
        if (!script.open(QIODevice::WriteOnly))
            return;
        script.write(QStringLiteral("#!/bin/sh\ncase \"$1\" in set|reset|reset-recursively) exit 1;; esac\nexec '%1' \"$@\"\n")
                         .arg(real)
                         .toUtf8());
        script.close();
        script.setPermissions(script.permissions() | QFile::ExeOwner);
        path = qgetenv("PATH");
        qputenv("PATH", bin.path().toUtf8() + ':' + path);
    }
    ~ReadOnlyGsettings() { qputenv("PATH", path); }

private:
    QTemporaryDir bin;
    QByteArray path;
};

} // namespace varno::test
