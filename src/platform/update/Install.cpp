/*
 * Recognises an installed release from the path of the running executable and puts a new release
 * beside it. Installer::start has tar unpack the archive into a hidden partial folder; unpacked
 * then checks the contents, renames the folder to its version name, switches the link and prunes
 * older releases. Partial folder, version folders and link share one root, so plain renames put
 * them in place. m_partial names the folder still to be cleaned up by fail or the destructor, and
 * is empty once there is none.
 */
#include "platform/update/Install.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace varno::update {

namespace {

// The leading dot hides the folder and keeps it from matching "varno-*", the pattern by which
// unpacked looks for old releases to remove.
const QString kPartialPrefix = QStringLiteral(".varno-partial-");

QString versionFolderName(const QVersionNumber &v)
{
    return QStringLiteral("varno-") + v.toString();
}

// A rename is lasting only once the folder holding the name has been flushed. This is a best
// effort: a folder that cannot be opened is passed over silently.
void syncFolder(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Leftovers of an install that did not finish.
void clearPartials(const QString &root)
{
    const QDir dir(root);
    const QStringList names = dir.entryList({kPartialPrefix + QLatin1Char('*')},
                                            QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString &name : names)
        QDir(dir.filePath(name)).removeRecursively();
    QFile::remove(dir.filePath(QStringLiteral(".current.new")));
}

} // namespace

QString Installation::link() const
{
    return QDir(root).filePath(QString::fromLatin1(kCurrentLink));
}

QString Installation::executable() const
{
    return QDir(link()).filePath(QString::fromLatin1(kExecutableName));
}

QVersionNumber releaseVersion(const QString &folder)
{
    QFile file(QDir(folder).filePath(QString::fromLatin1(kReleaseMarker)));
    // A missing, oversized or unreadable marker gives a null version, and so does one whose JSON
    // is broken or whose version has trailing text.
    if (file.size() > 4096 || !file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    const QString text = o.value(QLatin1String("version")).toString();
    qsizetype suffix = 0;
    const QVersionNumber v = QVersionNumber::fromString(text, &suffix);
    return suffix == text.size() ? v : QVersionNumber();
}

Installation Installation::detect(const QString &executable)
{
    Installation at;
    const QFileInfo exe(executable);
    const QString folder = exe.canonicalPath();
    if (folder.isEmpty() || releaseVersion(folder).isNull()) {
        at.reason = QStringLiteral("this copy runs from a build folder, not from an installed release, and cannot update itself");
        return at;
    }
    at.versionDir = folder;
    // Has to be set before link() is called below, which builds its path from root.
    at.root = QFileInfo(folder).absolutePath();
    const QFileInfo link(at.link());
    // With current pointing to varno-0.1.0, a copy running from varno-0.1.0 passes. Once the link
    // names varno-0.2.0, the same copy is turned down here, because the link no longer leads to
    // its folder.
    if (!link.isSymLink() || link.canonicalFilePath() != folder) {
        at.reason = QStringLiteral("%1 does not name the running version, so this copy was not installed as a release")
                        .arg(at.link());
        return at;
    }
    // New version folders and the replacement link are created directly in root, so write access
    // to the running version's folder alone would not do.
    if (!QFileInfo(at.root).isWritable())
        at.reason = QStringLiteral("cannot write to %1").arg(at.root);
    return at;
}

Installer::Installer(Installation installation, QObject *parent)
    : QObject(parent)
    , m_at(std::move(installation))
{
}

Installer::~Installer()
{
    // Disconnected first, so that the killed tar does not call unpacked on an object being
    // destroyed. The wait lets tar stop writing before its folder is removed.
    if (m_tar) {
        m_tar->disconnect(this);
        m_tar->kill();
        m_tar->waitForFinished(2000);
        delete m_tar;
    }
    if (!m_partial.isEmpty())
        QDir(m_partial).removeRecursively();
}

void Installer::start(const QString &archive, const QVersionNumber &version)
{
    m_version = version;
    // Must precede mkpath: it removes each folder with the partial prefix, which would include the
    // new one.
    clearPartials(m_at.root);
    const QDir root(m_at.root);
    m_partial = root.filePath(kPartialPrefix + version.toString());
    if (!root.mkpath(m_partial)) {
        QMetaObject::invokeMethod(this, [this] { fail(QStringLiteral("cannot make %1").arg(m_partial)); }, Qt::QueuedConnection);
        return;
    }
    m_tar = new QProcess(this);
    m_tar->setProgram(QStringLiteral("tar"));
    // The archive is verified before it gets here; tar still refuses absolute and ".." names.
    m_tar->setArguments({QStringLiteral("--extract"), QStringLiteral("--gzip"), QStringLiteral("--no-same-owner"),
                         QStringLiteral("--file"), archive, QStringLiteral("--directory"), m_partial});
    // Puts tar's error messages into the output that unpacked quotes when tar fails.
    m_tar->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_tar, &QProcess::finished, this, &Installer::unpacked);
    // A tar that never started emits no finished signal, so it is reported here. A crash does emit
    // finished and is left to unpacked; handling it here too would report it twice.
    connect(m_tar, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            fail(QStringLiteral("cannot run tar: %1").arg(m_tar->errorString()));
    });
    m_tar->start();
}

void Installer::unpacked()
{
    if (!m_tar)
        return;
    const QString output = QString::fromLocal8Bit(m_tar->readAll()).trimmed();
    const bool ok = m_tar->exitStatus() == QProcess::NormalExit && m_tar->exitCode() == 0;
    // deleteLater, because this runs inside a signal of that very process.
    m_tar->deleteLater();
    m_tar = nullptr;
    if (!ok) {
        fail(QStringLiteral("cannot unpack the release: %1").arg(output));
        return;
    }
    const QFileInfo exe(QDir(m_partial).filePath(QString::fromLatin1(kExecutableName)));
    // isFile follows links, so a link to a file would pass it; the separate isSymLink test insists
    // on a real file in the release.
    if (!exe.isFile() || exe.isSymLink() || !exe.isExecutable()) {
        fail(QStringLiteral("the release has no executable %1").arg(QString::fromLatin1(kExecutableName)));
        return;
    }
    const QVersionNumber says = releaseVersion(m_partial);
    // Normalized, so a marker saying 0.2 agrees with a feed saying 0.2.0.
    if (says.normalized() != m_version.normalized()) {
        fail(QStringLiteral("the release says it is %1, the feed %2").arg(says.toString(), m_version.toString()));
        return;
    }

    const QDir root(m_at.root);
    const QString name = versionFolderName(m_version);
    const QString final = root.filePath(name);
    // Guards the removal just below, which would otherwise delete the folder this copy runs from.
    // When the target does not exist its canonical path is empty and matches nothing.
    if (QFileInfo(final).canonicalFilePath() == m_at.versionDir) {
        fail(QStringLiteral("%1 is the running version").arg(name));
        return;
    }
    // rename cannot replace a folder that has contents, so an earlier copy of this version has to
    // go first.
    if (QFileInfo::exists(final) && !QDir(final).removeRecursively()) {
        fail(QStringLiteral("cannot replace %1").arg(final));
        return;
    }
    if (std::rename(QFile::encodeName(m_partial).constData(), QFile::encodeName(final).constData()) != 0) {
        fail(QStringLiteral("cannot move the release into place: %1").arg(QString::fromLocal8Bit(strerror(errno))));
        return;
    }
    // The partial folder now lives under its final name. From here on fail no longer cleans it up,
    // so the failed switch below removes `final` itself.
    m_partial.clear();
    // Flushed before the switch, so that the link does not reach the disk ahead of the folder name
    // it points to.
    syncFolder(m_at.root);

    // The switch itself: a new link renamed over the old one, so "current" always names a
    // whole version.
    const QString fresh = root.filePath(QStringLiteral(".current.new"));
    QFile::remove(fresh);
    const QByteArray freshPath = QFile::encodeName(fresh);
    // The link holds the bare folder name, not a full path, so it stays right if root is moved.
    // rename replaces the old link itself and leaves the folder it pointed to alone.
    if (::symlink(QFile::encodeName(name).constData(), freshPath.constData()) != 0
        || std::rename(freshPath.constData(), QFile::encodeName(m_at.link()).constData()) != 0) {
        // Read first, because the removals that follow can overwrite errno.
        const QString why = QString::fromLocal8Bit(strerror(errno));
        QFile::remove(fresh);
        QDir(final).removeRecursively();
        fail(QStringLiteral("cannot switch %1: %2").arg(m_at.link(), why));
        return;
    }
    syncFolder(m_at.root);

    // Keep the new version and the one running now; drop older releases.
    const QStringList names = root.entryList({QStringLiteral("varno-*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    // With 0.2.0 running and 0.3.0 just installed, 0.1.0 is removed. A folder without a readable
    // marker is left in place, and a removal that fails does not turn the install into a failure.
    for (const QString &other : names) {
        const QString path = root.filePath(other);
        if (other == name || QFileInfo(path).canonicalFilePath() == m_at.versionDir)
            continue;
        if (!releaseVersion(path).isNull())
            QDir(path).removeRecursively();
    }
    Q_EMIT done(QString());
}

void Installer::fail(const QString &error)
{
    if (!m_partial.isEmpty()) {
        QDir(m_partial).removeRecursively();
        m_partial.clear();
    }
    // An empty text would tell listeners that the install succeeded, so it is replaced.
    Q_EMIT done(error.isEmpty() ? QStringLiteral("install failed") : error);
}

} // namespace varno::update
