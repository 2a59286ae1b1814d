/*
 * Drives one update from feed to relaunch as a state machine: a check fetches and parses the feed,
 * an accepted offer is downloaded into a staging folder, verified, installed, and then relaunched.
 * Each step starts asynchronous work and returns; the worker's done signal enters the next step,
 * and the user driver hears of it along the way. start() must succeed first, because checks and
 * the timer do nothing before it. m_state keeps the work to one job at a time, m_offerSerial makes
 * old answers stale, and a small JSON record carries the last check, refused archives and a
 * pending relaunch between runs.
 */
#include "platform/update/Updater.h"

#include "platform/update/Fetch.h"
#include "platform/update/Signature.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace varno::update {

namespace {

// The scheduled check is re-evaluated at least this often, so a wall clock that jumped
// (a suspend, a changed time) is noticed within the hour.
constexpr qint64 kLongestWaitMs = 3600 * 1000;
// Refused archives remembered; the oldest go first.
constexpr int kRefusedKept = 16;

// Normalizing drops trailing zeros, so 1.2.0 and 1.2 give the same key. The signature is part of
// it, so a release of the same version with a new signature is not held back by an earlier
// refusal.
QString refusalKey(const FeedItem &item)
{
    return item.version.normalized().toString() + QLatin1Char(' ') + QString::fromLatin1(item.signature.toBase64());
}

UpdateError error(const QString &message, const QString &detail)
{
    return UpdateError{message, detail, false, false};
}

} // namespace

Updater::Updater(Config config, UserDriver &driver, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_driver(driver)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Updater::reevaluate);
    m_network.setAutoDeleteReplies(false);
}

// Both are children of this object, but QObject deletes children only after the members are gone.
// A running Fetch holds the network manager and perhaps the staging file, so it has to go first.
// Deleting a null pointer does nothing.
Updater::~Updater()
{
    delete m_fetch;
    delete m_installer;
}

bool Updater::start(QString *why)
{
    if (m_started)
        return true;
    auto refuse = [why](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    if (m_config.feed.isEmpty())
        return refuse(QStringLiteral("this build has no update feed address, so it has no updater"));
    if (m_config.feed.scheme() != QLatin1String("https") || !m_config.feed.isValid())
        return refuse(QStringLiteral("the update feed address is not https: %1").arg(m_config.feed.toDisplayString()));
    if (m_config.publicKey.size() != 32)
        return refuse(QStringLiteral("this build has no release key to check updates with"));
    // Must come before the staging cleanup below, since stagingFolder() is built from the root
    // found here.
    m_at = Installation::detect(m_config.executable);
    if (!m_at.updatable())
        return refuse(m_at.reason);

    // What an earlier run left staged (it ended mid-download) is never used again.
    const QDir staged(stagingFolder());
    for (const QString &name : staged.entryList({QStringLiteral("varno-*.tar.gz")}, QDir::Files | QDir::Hidden))
        QFile::remove(staged.filePath(name));
    QDir().rmdir(stagingFolder());

    // Read before any write: writeRecord() replaces the whole file from the fields, so writing
    // first would lose the last check and the refused archives.
    readRecord();
    // A setAutomaticChecks() call made before start() has already set m_asked, and then the driver
    // is not asked.
    if (!m_asked) {
        m_automatic = m_driver.automaticChecksPermitted();
        m_asked = true;
        writeRecord();
    }
    // Set before schedule(), which returns at once while this is false.
    m_started = true;
    if (!m_relaunchedTo.isEmpty()) {
        const bool arrived = QVersionNumber::fromString(m_relaunchedTo).normalized() == m_config.current.normalized();
        // Cleared and saved before the driver is told, so an arrival is announced once. If the
        // running version is not the one recorded, the note is dropped without a message.
        m_relaunchedTo.clear();
        writeRecord();
        if (arrived)
            m_driver.installedAndRelaunched(true, [] {});
    }
    schedule();
    return true;
}

void Updater::setAutomaticChecks(bool on)
{
    m_automatic = on;
    m_asked = true; // an explicit setting answers the question
    if (m_started) {
        writeRecord();
        schedule();
    }
}

void Updater::setCheckInterval(int seconds)
{
    // A floor of one minute: 10 becomes 60, 86400 stays as it is.
    m_config.intervalSeconds = qMax(60, seconds);
    if (m_started)
        schedule();
}

void Updater::checkForUpdates()
{
    if (m_started)
        check(true);
}

void Updater::reevaluate()
{
    if (!m_started || !m_automatic || busy() || m_state == State::relaunching)
        return;
    const QDateTime now = m_config.now();
    // Due when there was no check yet, when the interval has passed, or when the last check lies
    // in the future because the clock was set back. Without the last case a wrong future date
    // could hold checks off until the clock caught up.
    if (!m_lastCheck || m_lastCheck->addSecs(m_config.intervalSeconds) <= now || *m_lastCheck > now)
        check(false);
    else
        schedule();
}

void Updater::schedule()
{
    m_timer.stop();
    if (!m_started || !m_automatic || busy() || m_state == State::relaunching)
        return;
    qint64 wait = 0;
    if (m_lastCheck) {
        const QDateTime due = m_lastCheck->addSecs(m_config.intervalSeconds);
        // With a last check at 10:00, a daily interval and now 11:00, 23 hours remain, so the
        // timer is cut to one hour. reevaluate() then finds nothing due and comes back here. An
        // overdue or first check gives 0 and runs from the event loop.
        wait = qBound<qint64>(0, m_config.now().msecsTo(due), kLongestWaitMs);
    }
    m_timer.start(std::chrono::milliseconds(wait));
}

void Updater::check(bool user)
{
    if (busy() || m_state == State::relaunching)
        return; // one at a time
    m_timer.stop();
    if (m_state == State::offered) {
        // A new check replaces the offer; its reply goes stale.
        m_offer.reset();
        // If the offer had serial 1, this makes it 2 and the next offer takes 3, so a late answer
        // carrying 1 no longer matches.
        ++m_offerSerial;
    }
    m_state = State::checking;
    // Decides only whether finding nothing is reported; errors reach the driver for scheduled
    // checks too.
    m_userCheck = user;
    m_fetch = new Fetch(m_network, m_config.tls, m_config.feed, m_config.maxFeedBytes, m_config.transferTimeoutMs,
                        nullptr, this);
    connect(m_fetch, &Fetch::done, this, &Updater::feedArrived);
    if (user) {
        // The driver may keep this callback longer than the updater lives, hence the guarded
        // pointer. The state test stops an old cancel from ending a later download.
        QPointer<Updater> self(this);
        m_driver.userCheckStarted([self] {
            if (self && self->m_state == State::checking && self->m_fetch)
                self->m_fetch->cancel(QStringLiteral("the check was cancelled"));
        });
    }
    m_fetch->start();
}

void Updater::feedArrived(const QString &fetchError)
{
    Fetch *fetch = m_fetch;
    m_fetch = nullptr;
    const QByteArray body = fetch ? fetch->body() : QByteArray();
    // This runs inside the fetch's own signal, so the object is released later, not deleted here.
    if (fetch)
        fetch->deleteLater();
    // Recorded before the result is looked at, so a failed check also waits out the interval.
    // Otherwise schedule() would compute a wait of 0 and retry at once.
    m_lastCheck = m_config.now();
    writeRecord();
    if (!fetchError.isEmpty()) {
        fail(QStringLiteral("업데이트 정보를 받지 못했습니다"), fetchError, Failure::network);
        return;
    }
    const FeedParse feed = parseFeed(body, m_config.maxArchiveBytes);
    if (!feed.error.isEmpty()) {
        fail(QStringLiteral("업데이트 정보를 읽지 못했습니다"), feed.error);
        return;
    }
    // An archive already refused stays refused: offering it again could only fail again.
    QList<FeedItem> items;
    for (const FeedItem &item : feed.items)
        if (!m_refused.contains(refusalKey(item)))
            items.append(item);
    const std::optional<FeedItem> best = newest(items, m_config.current);
    // A faulty entry chosen as newest ends the check with an error; no other release is offered in
    // its place.
    if (best && !best->invalid.isEmpty()) {
        fail(QStringLiteral("업데이트 정보를 읽지 못했습니다"),
             QStringLiteral("release %1: %2").arg(best->version.toString(), best->invalid));
        return;
    }
    if (!best) {
        m_state = State::idle;
        if (m_userCheck)
            m_driver.noUpdateFound(error(QStringLiteral("새 버전이 없습니다"),
                                         QStringLiteral("%1 is the newest release").arg(m_config.current.toString())),
                                   [] {});
        endCycle();
        return;
    }
    m_offer = best;
    m_state = State::offered;
    const quint64 serial = ++m_offerSerial;
    QPointer<Updater> self(this);
    m_driver.updateFound(Offer{best->displayVersion, best->version, best->description}, [self, serial](Choice choice) {
        // An answer counts once: installing leaves the offered state, and declining raises the
        // serial.
        if (!self || serial != self->m_offerSerial || self->m_state != State::offered)
            return;
        if (choice == Choice::install) {
            self->download();
        } else {
            // Skip and dismiss are treated alike and nothing is recorded, so a later check can
            // offer this version again.
            self->m_offer.reset();
            ++self->m_offerSerial;
            self->m_state = State::idle;
            self->m_driver.dismissInstallation();
            self->schedule();
        }
    });
    // The offer may still be waiting here. schedule() allows that state, so a later due check can
    // replace it. If the driver answered install within the call above, the state is already
    // downloading and the timer stays off.
    endCycle();
}

QString Updater::stagingFolder() const
{
    return QDir(m_at.root).filePath(QStringLiteral(".varno-download"));
}

// m_file is kept after removal, so its name stays usable and a second call does no harm.
void Updater::dropDownload()
{
    if (m_file) {
        if (m_file->isOpen())
            m_file->close();
        QFile::remove(m_file->fileName());
    }
    // The folder exists only while an archive is on its way: once it is used (installed,
    // refused or failed) the install root holds the versions and the link alone. Only an empty
    // folder goes: rmdir leaves one holding anything else.
    QDir().rmdir(stagingFolder());
}

void Updater::download()
{
    if (!m_offer)
        return;
    m_timer.stop();
    m_state = State::downloading;
    const FeedItem item = *m_offer;
    QDir().mkpath(stagingFolder());
    // The name must keep matching the varno-*.tar.gz pattern in start(), or leftovers of an
    // interrupted run would stay behind.
    m_file = std::make_unique<QFile>(QDir(stagingFolder()).filePath(QStringLiteral("varno-%1.tar.gz").arg(item.version.toString())));
    QPointer<Updater> self(this);
    m_driver.downloadStarted([self] {
        if (self && self->m_state == State::downloading && self->m_fetch)
            self->m_fetch->cancel(QStringLiteral("the download was cancelled"));
    });
    m_driver.expectedLength(quint64(item.length));
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QString why = m_file->errorString();
        fail(QStringLiteral("새 버전을 받지 못했습니다"), QStringLiteral("cannot write %1: %2").arg(m_file->fileName(), why));
        return;
    }
    // The fetch gets a plain pointer to the file, so m_file must not be replaced while it runs.
    // The signed entry's length is passed as the size limit.
    m_fetch = new Fetch(m_network, m_config.tls, item.url, item.length, m_config.transferTimeoutMs, m_file.get(), this);
    connect(m_fetch, &Fetch::progress, this, [this](qint64 bytes) { m_driver.dataReceived(quint64(bytes)); });
    connect(m_fetch, &Fetch::done, this, &Updater::downloaded);
    m_fetch->start();
}

// The checks run from transfer to disk, length and signature. Only the last two refuse the archive
// for good; a broken transfer or a full disk leaves it on offer for a later check.
void Updater::downloaded(const QString &fetchError)
{
    Fetch *fetch = m_fetch;
    m_fetch = nullptr;
    const qint64 received = fetch ? fetch->received() : 0;
    if (fetch)
        fetch->deleteLater();
    // A copy, because fail() clears m_offer while the lambdas below still refer to the item.
    const FeedItem item = *m_offer;
    const QString path = m_file->fileName();
    const bool flushed = m_file->flush();
    // Closed before verification and installation, which both open the archive by its path.
    m_file->close();
    auto refuse = [&](const QString &message, const QString &detail, Failure kind = Failure::other) {
        QFile::remove(path);
        dropDownload();
        fail(message, detail, kind);
    };
    // What arrived whole is not the signed release: that archive is not asked for again.
    auto reject = [&](const QString &message, const QString &detail) {
        // Removing first avoids duplicates and moves the key to the newest end; with 16 kept, a
        // 17th pushes out the oldest.
        m_refused.removeAll(refusalKey(item));
        m_refused.append(refusalKey(item));
        while (m_refused.size() > kRefusedKept)
            m_refused.removeFirst();
        writeRecord();
        refuse(message, detail, Failure::refused);
    };
    if (!fetchError.isEmpty())
        return refuse(QStringLiteral("새 버전을 받지 못했습니다"), fetchError, Failure::network);
    if (!flushed)
        return refuse(QStringLiteral("받은 파일을 저장하지 못했습니다"), m_file->errorString());
    if (received != item.length)
        return reject(QStringLiteral("받은 파일의 크기가 맞지 않습니다"),
                      QStringLiteral("received %1 bytes of %2").arg(received).arg(item.length));
    QString why;
    if (!verifyFile(path, m_config.publicKey, item.signature, &why))
        return reject(QStringLiteral("받은 파일의 서명이 맞지 않습니다"), why);

    // Reached only after length and signature match, so nothing unverified goes to the installer.
    m_state = State::installing;
    m_driver.extractionStarted();
    m_installer = new Installer(m_at, this);
    connect(m_installer, &Installer::done, this, &Updater::installed);
    m_installer->start(path, item.version);
}

void Updater::installed(const QString &installError)
{
    if (m_installer)
        m_installer->deleteLater();
    m_installer = nullptr;
    // The archive is finished with whether the installation worked or not.
    dropDownload();
    if (!installError.isEmpty()) {
        fail(QStringLiteral("새 버전을 설치하지 못했습니다"), installError);
        return;
    }
    m_driver.extractionProgress(1.0);
    QPointer<Updater> self(this);
    m_driver.readyToInstall([self](Choice choice) {
        if (self && choice == Choice::install)
            self->relaunch();
    });
}

void Updater::relaunch()
{
    // A repeated answer stops here, since the first one has moved the state on.
    if (m_state != State::installing || !m_offer)
        return;
    // busy() does not cover this state, which is why check(), reevaluate() and schedule() test for
    // it separately.
    m_state = State::relaunching;
    m_relaunchedTo = m_offer->version.toString();
    // Has to be on disk before the relaunch, because the new process reads it in start() to
    // announce its arrival.
    writeRecord();
    m_driver.installing(false, [] {});
    if (m_config.relaunch)
        m_config.relaunch(m_at.executable());
}

void Updater::fail(const QString &message, const QString &detail, Failure kind)
{
    if (m_fetch) {
        // Disconnected first, so a late done signal cannot enter a step whose offer is already
        // gone.
        m_fetch->disconnect(this);
        m_fetch->deleteLater();
        m_fetch = nullptr;
    }
    if (m_file && m_file->isOpen())
        dropDownload();
    m_offer.reset();
    ++m_offerSerial;
    // Idle before the driver is called, so it may start a new check from within updaterError();
    // schedule() then sees the work and leaves the timer off.
    m_state = State::idle;
    UpdateError e = error(message, detail);
    e.network = kind == Failure::network;
    e.refused = kind == Failure::refused;
    m_driver.updaterError(e, [] {});
    endCycle();
}

void Updater::endCycle()
{
    m_driver.cycleFinished();
    schedule();
}

void Updater::readRecord()
{
    QFile file(m_config.recordPath);
    // An oversized or unreadable record counts as none. Broken JSON gives an empty object, so no
    // last check is set and one is due at once.
    if (m_config.recordPath.isEmpty() || file.size() > 65536 || !file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    const QDateTime last = QDateTime::fromString(o.value(QLatin1String("lastCheck")).toString(), Qt::ISODateWithMs);
    if (last.isValid())
        m_lastCheck = last;
    m_relaunchedTo = o.value(QLatin1String("relaunchedTo")).toString();
    m_refused.clear();
    for (const QJsonValue &v : o.value(QLatin1String("refused")).toArray())
        if (v.isString() && m_refused.size() < kRefusedKept)
            m_refused.append(v.toString());
}

// Writes the whole record each time and leaves out empty fields, so clearing m_relaunchedTo and
// saving removes it from the file.
void Updater::writeRecord()
{
    if (m_config.recordPath.isEmpty())
        return;
    QJsonObject o;
    if (m_lastCheck)
        o.insert(QLatin1String("lastCheck"), m_lastCheck->toUTC().toString(Qt::ISODateWithMs));
    if (!m_relaunchedTo.isEmpty())
        o.insert(QLatin1String("relaunchedTo"), m_relaunchedTo);
    if (!m_refused.isEmpty())
        o.insert(QLatin1String("refused"), QJsonArray::fromStringList(m_refused));
    QDir().mkpath(QFileInfo(m_config.recordPath).absolutePath());
    // QSaveFile replaces the old record only on commit, so an interrupted write leaves the earlier
    // one intact.
    QSaveFile file(m_config.recordPath);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
        file.commit();
    }
}

} // namespace varno::update

// Its meta-object compiled with it, apart from the rest of the library's: the update model,
// which the executable links, then does not bring this file and the network libraries along.
#include "moc_Updater.cpp"
