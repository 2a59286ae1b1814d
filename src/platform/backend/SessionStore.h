#pragma once

#include "platform/backend/Session.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace varno::backend {

// The desktop keyring, behind an interface so tests can stand in for it.
class Keyring {
public:
    enum class Status { Ok, NotFound, Unavailable };
    struct Answer {
        Status status = Status::Unavailable;
        QByteArray data;
    };
    using Done = std::function<void(Answer)>;

    virtual ~Keyring() = default;
    // Each calls `done` exactly once on the main thread, unless `context` is gone by then.
    virtual void read(const QString &key, QObject *context, Done done) = 0;
    virtual void write(const QString &key, const QByteArray &data, QObject *context, Done done) = 0;
    virtual void remove(const QString &key, QObject *context, Done done) = 0;

    // The system keyring through QtKeychain (service "varno"); a keyring that does not answer
    // within `timeoutMs` counts as unavailable.
    static std::unique_ptr<Keyring> system(int timeoutMs = 8000);
};

// Keeps the signed-in session across launches.
//
// With a keyring: the tokens live in the keyring; the file "<key>.json" in the session folder
// keeps only the user (id, e-mail) and the expiry, so the user is known synchronously at start
// while the keyring answers in the background. Without one (none given, or it fails), the whole
// session lives in that file. The file is written atomically (temporary file, then rename) and
// is readable by the user alone (0600).
class SessionStore : public QObject {
    Q_OBJECT
public:
    // Reads the file at once (synchronously); a keyring read, if needed, starts right away.
    SessionStore(QString dir, QString key, std::unique_ptr<Keyring> keyring, QObject *parent = nullptr);
    ~SessionStore() override;

    // The stored session as known now: without tokens while the keyring read is in flight.
    const std::optional<Session> &cached() const { return cached_; }
    // True once the keyring (if any) has answered for the session read at start.
    bool loaded() const { return loaded_; }
    // Calls `done` once the start-up read has finished (at once when it already has).
    void whenLoaded(QObject *context, std::function<void()> done);

    // Replaces the stored session; `done` (optional) runs when it is written.
    void save(const Session &session, std::function<void()> done = {});
    void clear(std::function<void()> done = {});

    // The PKCE code verifier of the last code sent; kept in the same file.
    QString codeVerifier() const { return codeVerifier_; }
    void setCodeVerifier(const QString &verifier);

    QString filePath() const;

    // Pure helpers for the file's content, used by the store and its tests.
    struct FileContent {
        enum class Where { None, File, Keyring } where = Where::None;
        std::optional<Session> session; // full for File; user + expiry only for Keyring
        QString codeVerifier;
    };
    static QByteArray encodeFile(const FileContent &c);
    static FileContent decodeFile(const QByteArray &bytes); // anything unreadable gives Where::None

    // Writes `bytes` to `path` through a temporary file in the same folder, mode 0600, then
    // renames it into place. Returns an error text, empty on success.
    static QString writeFileAtomically(const QString &path, const QByteArray &bytes);

Q_SIGNALS:
    void loadedChanged();

private:
    void finishLoad();
    void writeFile(const FileContent &c);

    QString dir_;
    QString key_;
    std::unique_ptr<Keyring> keyring_;
    std::optional<Session> cached_;
    QString codeVerifier_;
    bool loaded_ = false;
    bool inKeyring_ = false;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiting_;
    quint64 writeGen_ = 0;
};

} // namespace varno::backend
