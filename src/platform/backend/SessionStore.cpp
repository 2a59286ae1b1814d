/*
 * Keeps one session across launches in a JSON file and, when a keyring is given, tries to hold the
 * tokens there instead. The constructor reads the file at once; if that file points to the
 * keyring, a background read fills in the tokens and ends in finishLoad(), which releases the
 * waiting callbacks. save() and clear() change the cached session first, then storage, and raise
 * writeGen_ so that a late answer to an older keyring write leaves the file alone. The code
 * verifier shares the file with the session, so a rewrite has to carry both.
 */
#include "platform/backend/SessionStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varno::backend {

namespace {

// Part of the address of each keyring entry. With another name the existing entries would not be
// found, and the next start would then drop the session and its file.
const QString kService = QStringLiteral("varno");

class SystemKeyring final : public Keyring {
public:
    explicit SystemKeyring(int timeoutMs) : timeoutMs_(timeoutMs) {}

    void read(const QString &key, QObject *context, Done done) override
    {
        auto *job = new QKeychain::ReadPasswordJob(kService);
        job->setKey(key);
        // The data is fetched through a lambda because the job holds it just after it has
        // finished; run() calls it from the finished handler, while the job is still alive.
        run(job, context, std::move(done), [job] { return job->binaryData(); });
    }
    void write(const QString &key, const QByteArray &data, QObject *context, Done done) override
    {
        auto *job = new QKeychain::WritePasswordJob(kService);
        job->setKey(key);
        job->setBinaryData(data);
        run(job, context, std::move(done), [] { return QByteArray(); });
    }
    void remove(const QString &key, QObject *context, Done done) override
    {
        auto *job = new QKeychain::DeletePasswordJob(kService);
        job->setKey(key);
        run(job, context, std::move(done), [] { return QByteArray(); });
    }

private:
    // One answer per call: the job's, or "unavailable" when the keyring does not answer in time.
    void run(QKeychain::Job *job, QObject *context, Done done, std::function<QByteArray()> data)
    {
        job->setAutoDelete(true);
        // The finished handler and the timer share this flag and the callback. Whichever comes
        // first sets the flag, and the other returns without calling `done` again.
        auto answered = std::make_shared<bool>(false);
        auto shared = std::make_shared<Done>(std::move(done));
        // With a context, its destruction drops both connections and so the answer. Without one
        // the job takes that role, so the timer cannot fire after the job has deleted itself.
        QObject::connect(job, &QKeychain::Job::finished, context ? context : job,
                         [answered, shared, data = std::move(data)](QKeychain::Job *j) {
                             if (*answered)
                                 return;
                             *answered = true;
                             Answer a;
                             if (j->error() == QKeychain::NoError) {
                                 a.status = Status::Ok;
                                 a.data = data();
                             } else if (j->error() == QKeychain::EntryNotFound) {
                                 a.status = Status::NotFound;
                             } else {
                                 // Other errors, such as a locked or absent keyring, keep the
                                 // default status Unavailable. They must stay distinct from
                                 // NotFound, on which the store deletes its file.
                                 qInfo().noquote() << QStringLiteral("[backend] keyring: ") + j->errorString();
                             }
                             (*shared)(a);
                         });
        QTimer::singleShot(timeoutMs_, context ? context : job, [answered, shared] {
            if (*answered)
                return;
            *answered = true;
            qInfo().noquote() << QStringLiteral("[backend] keyring: no answer");
            (*shared)(Answer{});
        });
        job->start();
    }

    int timeoutMs_;
};

} // namespace

std::unique_ptr<Keyring> Keyring::system(int timeoutMs)
{
    return std::make_unique<SystemKeyring>(timeoutMs);
}

SessionStore::SessionStore(QString dir, QString key, std::unique_ptr<Keyring> keyring, QObject *parent)
    : QObject(parent), dir_(std::move(dir)), key_(std::move(key)), keyring_(std::move(keyring))
{
    QFile f(filePath());
    FileContent c;
    // Reads at most 1 MiB (1 << 20 = 1048576 bytes). If the file cannot be opened, `c` keeps its
    // defaults and the store starts without a session.
    if (f.open(QIODevice::ReadOnly))
        c = decodeFile(f.read(1 << 20));
    codeVerifier_ = c.codeVerifier;
    switch (c.where) {
    case FileContent::Where::None:
        // loaded_ is set directly in the cases that need no keyring; nobody can be connected to
        // loadedChanged() or waiting during construction.
        loaded_ = true;
        break;
    case FileContent::Where::File:
        cached_ = c.session;
        loaded_ = true;
        break;
    case FileContent::Where::Keyring:
        cached_ = c.session;
        if (cached_) {
            cached_->accessToken.clear();
            cached_->refreshToken.clear();
        }
        inKeyring_ = true;
        // The tokens are out of reach without a keyring, so the user alone is not kept as a
        // session.
        if (!keyring_) {
            cached_.reset();
            loaded_ = true;
            break;
        }
        keyring_->read(key_, this, [this](Keyring::Answer a) {
            if (loaded_)
                return; // a sign-in or sign-out got here first and wins over the older entry
            std::optional<Session> full;
            if (a.status == Keyring::Status::Ok) {
                const QJsonDocument doc = QJsonDocument::fromJson(a.data);
                full = Session::fromStored(doc.object());
            }
            // The entry must belong to the user named in the file and hold both tokens. Otherwise
            // tokens of one account could be paired with the user of another.
            if (full && cached_ && full->user.id == cached_->user.id && full->hasTokens()) {
                cached_ = full;
            } else {
                cached_.reset();
                // The keyring says the entry is gone: so is the session. When the keyring did
                // not answer, the file stays so a later launch can still find the tokens.
                if (a.status == Keyring::Status::NotFound)
                    QFile::remove(filePath());
            }
            // Comes last, so that the callbacks see the final cached_.
            finishLoad();
        });
        break;
    }
}

SessionStore::~SessionStore() = default;

QString SessionStore::filePath() const
{
    return QDir(dir_).filePath(key_ + QStringLiteral(".json"));
}

void SessionStore::finishLoad()
{
    if (loaded_)
        return;
    // Set before the callbacks run: one that calls whenLoaded() again is then served at once, and
    // one that calls save() or clear() does not enter this function a second time.
    loaded_ = true;
    auto waiting = std::move(waiting_);
    waiting_.clear();
    // A context destroyed while waiting leaves a null QPointer, and its callback is skipped.
    for (auto &[ctx, fn] : waiting)
        if (ctx)
            fn();
    Q_EMIT loadedChanged();
}

void SessionStore::whenLoaded(QObject *context, std::function<void()> done)
{
    if (loaded_) {
        done();
        return;
    }
    waiting_.emplace_back(QPointer<QObject>(context ? context : this), std::move(done));
}

void SessionStore::save(const Session &session, std::function<void()> done)
{
    cached_ = session;
    // Numbers this write. If save() runs twice, giving 1 and 2, the answer to write 1 finds
    // writeGen_ at 2 and does not touch the file; its `done` still runs.
    const quint64 gen = ++writeGen_;
    // A sign-in that lands before the keyring answered wins over what it would have said.
    finishLoad();
    if (!keyring_) {
        inKeyring_ = false;
        // Without a keyring the write is synchronous, so `done` runs before save() returns.
        writeFile({FileContent::Where::File, session, codeVerifier_});
        if (done)
            done();
        return;
    }
    const QByteArray secret = QJsonDocument(session.toStored()).toJson(QJsonDocument::Compact);
    keyring_->write(key_, secret, this, [this, gen, session, done = std::move(done)](Keyring::Answer a) {
        if (gen == writeGen_) {
            // The file is written after the keyring has answered, because the answer decides its
            // form: user and expiry when the tokens were stored, the full session when they were
            // not. codeVerifier_ is read at this point too, so a verifier set in the meantime is
            // kept.
            inKeyring_ = a.status == Keyring::Status::Ok;
            if (inKeyring_) {
                Session userOnly = session;
                userOnly.accessToken.clear();
                userOnly.refreshToken.clear();
                writeFile({FileContent::Where::Keyring, userOnly, codeVerifier_});
            } else {
                writeFile({FileContent::Where::File, session, codeVerifier_});
            }
        }
        if (done)
            done();
    });
}

void SessionStore::clear(std::function<void()> done)
{
    cached_.reset();
    // Outdates a save() still waiting for the keyring, whose answer would otherwise write the
    // signed-out session back to the file.
    ++writeGen_;
    finishLoad();
    const bool hadKeyring = inKeyring_;
    inKeyring_ = false;
    // A pending code verifier has to outlive the sign-out, so the file is then rewritten with it
    // alone instead of being deleted.
    if (codeVerifier_.isEmpty())
        QFile::remove(filePath());
    else
        writeFile({FileContent::Where::None, std::nullopt, codeVerifier_});
    if (keyring_ && hadKeyring) {
        keyring_->remove(key_, this, [done = std::move(done)](Keyring::Answer) {
            if (done)
                done();
        });
        return;
    }
    if (done)
        done();
}

void SessionStore::setCodeVerifier(const QString &verifier)
{
    codeVerifier_ = verifier;
    FileContent c;
    c.codeVerifier = verifier;
    if (cached_) {
        c.where = inKeyring_ ? FileContent::Where::Keyring : FileContent::Where::File;
        c.session = cached_;
        // The file form for the keyring carries no tokens. `c` holds its own copy of the session,
        // so clearing them here leaves cached_ intact.
        if (inKeyring_) {
            c.session->accessToken.clear();
            c.session->refreshToken.clear();
        }
    }
    if (c.where == FileContent::Where::None && verifier.isEmpty())
        QFile::remove(filePath());
    else
        writeFile(c);
}

void SessionStore::writeFile(const FileContent &c)
{
    const QString err = writeFileAtomically(filePath(), encodeFile(c));
    if (!err.isEmpty())
        qInfo().noquote() << QStringLiteral("[backend] session file: ") + err;
}

QByteArray SessionStore::encodeFile(const FileContent &c)
{
    QJsonObject o;
    o.insert(QStringLiteral("version"), 1);
    switch (c.where) {
    case FileContent::Where::None:
        break;
    case FileContent::Where::File:
        o.insert(QStringLiteral("where"), QStringLiteral("file"));
        break;
    case FileContent::Where::Keyring:
        o.insert(QStringLiteral("where"), QStringLiteral("keyring"));
        break;
    }
    if (c.where != FileContent::Where::None && c.session) {
        QJsonObject s = c.session->toStored();
        // Removes the tokens whatever the caller passed, so a file marked "keyring" does not
        // contain them.
        if (c.where == FileContent::Where::Keyring) {
            s.remove(QStringLiteral("access_token"));
            s.remove(QStringLiteral("refresh_token"));
        }
        o.insert(QStringLiteral("session"), s);
    }
    if (!c.codeVerifier.isEmpty())
        o.insert(QStringLiteral("code_verifier"), c.codeVerifier);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

SessionStore::FileContent SessionStore::decodeFile(const QByteArray &bytes)
{
    FileContent c;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return c;
    const QJsonObject o = doc.object();
    const QJsonValue cv = o.value(QStringLiteral("code_verifier"));
    // Taken before the session is checked, so a verifier survives in a file that has no usable
    // session.
    if (cv.isString())
        c.codeVerifier = cv.toString();
    const QString where = o.value(QStringLiteral("where")).toString();
    auto session = Session::fromStored(o.value(QStringLiteral("session")).toObject());
    if (!session)
        return c;
    // A "file" entry without both tokens falls through to Where::None, as does an unknown `where`.
    if (where == u"file" && session->hasTokens()) {
        c.where = FileContent::Where::File;
        c.session = session;
    } else if (where == u"keyring") {
        session->accessToken.clear();
        session->refreshToken.clear();
        c.where = FileContent::Where::Keyring;
        c.session = session;
    }
    return c;
}

QString SessionStore::writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    QDir dir = info.absoluteDir();
    if (!dir.exists() && !dir.mkpath(QStringLiteral(".")))
        return QStringLiteral("cannot create ") + dir.path();
    // The temporary file sits beside the target because rename() replaces a file atomically just
    // within one file system. mkstemp() fills in the X characters in place, so `tmpl` holds the
    // real name afterwards.
    QByteArray tmpl = QFile::encodeName(info.absoluteFilePath()) + ".tmp-XXXXXX";
    const int fd = ::mkstemp(tmpl.data()); // created with mode 0600
    if (fd < 0)
        return QStringLiteral("cannot create a temporary file: ") + QString::fromLocal8Bit(std::strerror(errno));
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    qsizetype off = 0;
    while (off < bytes.size()) {
        // write() may take fewer bytes than asked: of 1000 bytes it may take 600, and the next
        // round then starts at offset 600 with 400 left. An interrupted call is simply repeated.
        const ssize_t n = ::write(fd, bytes.constData() + off, size_t(bytes.size() - off));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The text is taken before close() and unlink(), which may change errno.
            const QString why = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            ::unlink(tmpl.constData());
            return QStringLiteral("write failed: ") + why;
        }
        off += n;
    }
    // Flushed before the rename, so that the target name does not come to point at data that has
    // not reached the disk. errno is saved because close() follows and may overwrite it.
    const bool synced = ::fsync(fd) == 0;
    const int syncErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (!synced || !closed) {
        const QString why = QString::fromLocal8Bit(std::strerror(synced ? errno : syncErrno));
        ::unlink(tmpl.constData());
        return QStringLiteral("write failed: ") + why;
    }
    // Until this succeeds the old file stays untouched; on failure just the temporary file is
    // removed.
    if (::rename(tmpl.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        ::unlink(tmpl.constData());
        return QStringLiteral("rename failed: ") + why;
    }
    return {};
}

} // namespace varno::backend
