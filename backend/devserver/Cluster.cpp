/*
 * Runs a private PostgreSQL 15 server as a child of the development backend by driving initdb and
 * pg_ctl. start() settles which account runs the tools, creates the data folder if it holds no
 * cluster, stops a server left behind and launches a new one; stop() and the destructor shut it
 * down. Every external command goes through runTool, which switches to the account that
 * prepareOwnership stored in runAs_, so ownership has to be settled before any tool runs. Clients
 * connect with conninfo(), whose host is the data folder where the server puts its socket.
 */
#include "Cluster.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace devbackend {

namespace {
const QString kBin = QStringLiteral("/usr/lib/postgresql/15/bin/");

// Hands a folder and everything below it to the given user, stopping at the first failure, which
// may leave the tree partly changed. It does not descend through symbolic links.
bool chownTree(const QString& path, uid_t uid, gid_t gid)
{
    if (::chown(QFile::encodeName(path).constData(), uid, gid) != 0)
        return false;
    QFileInfo fi(path);
    if (fi.isDir() && !fi.isSymLink()) {
        // Hidden and System bring in dot files and special files such as sockets, which the
        // default listing leaves out.
        const auto entries = QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QFileInfo& e : entries)
            if (!chownTree(e.absoluteFilePath(), uid, gid))
                return false;
    }
    return true;
}
} // namespace

Cluster::Cluster(QString dataDir) : dataDir_(std::move(dataDir))
{
    // The path has to be absolute: libpq takes a host as a socket folder when it starts with a
    // slash.
    pgDir_ = QDir(dataDir_).absoluteFilePath(QStringLiteral("pg"));
}

Cluster::~Cluster() { stop(); }

QString Cluster::logFile() const { return QDir(dataDir_).absoluteFilePath(QStringLiteral("postgres.log")); }

QString Cluster::conninfo() const
{
    // Trust authentication over the socket in the cluster's own 0700 folder.
    return QStringLiteral("host='%1' port=5432 dbname=postgres user=postgres connect_timeout=10 application_name=varno-devbackend").arg(pgDir_);
}

// Runs one command and waits for it. args holds the program first and must not be empty. It
// returns true only for a normal exit with code 0; output, if given, receives stdout and stderr
// together.
bool Cluster::runTool(const QStringList& args, QString* output, int timeoutMs) const
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QStringList full = args;
    QString program = full.takeFirst();
    // Prepending in reverse order turns "initdb -D x" into "runuser -u postgres -- initdb -D x".
    // The "--" keeps runuser from taking the tool's options as its own.
    if (!runAs_.isEmpty()) {
        full.prepend(program);
        full.prepend(QStringLiteral("--"));
        full.prepend(runAs_);
        full.prepend(QStringLiteral("-u"));
        program = QStringLiteral("runuser");
    }
    p.start(program, full);
    if (!p.waitForStarted(10000)) {
        if (output)
            *output = QStringLiteral("cannot run %1: %2").arg(program, p.errorString());
        return false;
    }
    bool finished = p.waitForFinished(timeoutMs);
    if (output)
        *output = QString::fromLocal8Bit(p.readAll()).trimmed();
    if (!finished) {
        // On a timeout the process is killed, then given two seconds to be reaped before QProcess
        // is destroyed.
        p.kill();
        p.waitForFinished(2000);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool Cluster::prepareOwnership(QString* error)
{
    // Without root no switch is needed or possible, so runAs_ stays empty and the tools run as the
    // current user.
    if (::geteuid() != 0)
        return true;
    // postgres will not run as root; use its own account, or nobody where it does not exist.
    struct passwd* pw = ::getpwnam("postgres");
    if (!pw)
        pw = ::getpwnam("nobody");
    if (!pw) {
        *error = QStringLiteral("running as root, but neither a postgres nor a nobody account exists");
        return false;
    }
    // Set before the access test below, since runTool must run that test as this account; as root
    // it would prove nothing.
    runAs_ = QString::fromLocal8Bit(pw->pw_name);
    if (!QDir().mkpath(pgDir_) || !chownTree(pgDir_, pw->pw_uid, pw->pw_gid)) {
        *error = QStringLiteral("cannot hand %1 to %2").arg(pgDir_, runAs_);
        return false;
    }
    // The account must be able to reach the folder through every parent.
    QString out;
    if (!runTool({QStringLiteral("test"), QStringLiteral("-w"), pgDir_}, &out, 10000)) {
        *error = QStringLiteral("%1 cannot reach %2; make its parent folders searchable (chmod o+x)").arg(runAs_, pgDir_);
        return false;
    }
    return true;
}

bool Cluster::start(QString* error)
{
    if (!QDir().mkpath(dataDir_)) {
        *error = QStringLiteral("cannot create %1").arg(dataDir_);
        return false;
    }
    if (!QFileInfo::exists(kBin + QStringLiteral("initdb"))) {
        *error = QStringLiteral("PostgreSQL 15 is not installed (%1initdb missing)").arg(kBin);
        return false;
    }
    if (!prepareOwnership(error))
        return false;
    QString out;
    // initdb writes PG_VERSION, so its absence means there is no usable cluster. The folder is
    // emptied first because initdb refuses one that has content.
    if (!QFileInfo::exists(pgDir_ + QStringLiteral("/PG_VERSION"))) {
        QDir(pgDir_).removeRecursively();
        QDir().mkpath(pgDir_);
        // The folder was just made anew by root, so the earlier handover is lost and has to be
        // repeated.
        if (!runAs_.isEmpty())
            prepareOwnership(error);
        ::chmod(QFile::encodeName(pgDir_).constData(), 0700);
        if (!runTool({kBin + QStringLiteral("initdb"), QStringLiteral("-D"), pgDir_, QStringLiteral("-U"), QStringLiteral("postgres"),
                      QStringLiteral("--auth=trust"), QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"),
                      QStringLiteral("--no-sync")},
                     &out, 120000)) {
            *error = QStringLiteral("initdb failed: %1").arg(out);
            return false;
        }
        // Only the socket in this folder; nothing listens on TCP.
        QFile conf(pgDir_ + QStringLiteral("/postgresql.auto.conf"));
        // The server reads postgresql.auto.conf after postgresql.conf, so these lines override the
        // defaults initdb wrote. They are added at creation only; an existing cluster keeps what
        // it has. With synchronous_commit off, a crash can lose the last commits but does not
        // corrupt the data.
        if (conf.open(QIODevice::Append)) {
            conf.write("listen_addresses = ''\n"
                       "unix_socket_permissions = 0700\n"
                       "timezone = 'UTC'\n"
                       "synchronous_commit = off\n"
                       "max_connections = 20\n"
                       "shared_buffers = 32MB\n");
            conf.close();
        }
    }
    QFile logf(logFile());
    // Opening for append creates the log if needed, owned by root. It is then handed over because
    // pg_ctl, running as the other account, has to write to it.
    if (!runAs_.isEmpty() && logf.open(QIODevice::Append)) {
        logf.close();
        struct passwd* pw = ::getpwnam(runAs_.toLocal8Bit().constData());
        if (pw && ::chown(QFile::encodeName(logFile()).constData(), pw->pw_uid, pw->pw_gid) != 0) {
            *error = QStringLiteral("cannot hand the log file to %1").arg(runAs_);
            return false;
        }
    }
    // A postgres still running here was left by a stand-in that did not get to stop it (the
    // caller holds the folder's lock, so no live stand-in owns it): stop it first.
    if (runTool({kBin + QStringLiteral("pg_ctl"), QStringLiteral("status"), QStringLiteral("-D"), pgDir_}, &out, 10000)) {
        // pg_ctl gives up after 30 seconds and runTool after 40, so normally the tool reports its
        // own timeout instead of being killed midway.
        runTool({kBin + QStringLiteral("pg_ctl"), QStringLiteral("stop"), QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("30"),
                 QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-D"), pgDir_},
                &out, 40000);
    }
    // Settings on the command line outrank the configuration files, so the socket lands where
    // conninfo() looks even in a cluster made earlier.
    const QString opts = QStringLiteral("-c listen_addresses='' -c unix_socket_directories='%1'").arg(pgDir_);
    if (!runTool({kBin + QStringLiteral("pg_ctl"), QStringLiteral("start"), QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"),
                  QStringLiteral("-D"), pgDir_, QStringLiteral("-l"), logFile(), QStringLiteral("-o"), opts},
                 &out, 90000)) {
        QFile lf(logFile());
        QString tail;
        if (lf.open(QIODevice::ReadOnly))
            tail = QString::fromUtf8(lf.readAll().right(2000));
        *error = QStringLiteral("postgres did not start: %1\n%2").arg(out, tail);
        return false;
    }
    // Set only once pg_ctl has confirmed the start, so after a failed start stop() does nothing.
    started_ = true;
    return true;
}

// Does nothing unless started, so calling it by hand and again through the destructor is harmless.
void Cluster::stop()
{
    if (!started_)
        return;
    started_ = false;
    QString out;
    runTool({kBin + QStringLiteral("pg_ctl"), QStringLiteral("stop"), QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("30"),
             QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-D"), pgDir_},
            &out, 40000);
}

} // namespace devbackend
