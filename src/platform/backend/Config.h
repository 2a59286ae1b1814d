#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <vector>

namespace varno::backend {

// Where the hosted project is and how the client behaves towards it.
struct Config {
    QUrl url;           // project URL, e.g. https://abcdefghijklmnopqrst.supabase.co
    QString key;        // the project's publishable key (sent as "apikey")
    QString sessionDir; // folder holding the session file (the application folder)
    QString storageKey; // session key; empty means defaultStorageKey(url)

    int requestTimeoutMs = 20000; // every HTTP request

    // Realtime (the hosted client's usual values).
    int heartbeatMs = 25000;
    int joinTimeoutMs = 10000;
    // Socket reconnection: one delay per attempt, the last one repeating. A channel refused
    // on rejoin tries once per delay and then ends. Kept short: edits made during an outage
    // wait for the channel to be back, so the repeating delay is how late they can arrive
    // after the server answers again (a connection attempt a second is cheap).
    std::vector<int> reconnectDelaysMs{250, 500, 1000, 1000, 1000};
    int idleDisconnectMs = 50000; // close the socket this long after the last channel is gone

    // Access tokens are refreshed this long before they expire (at most half their lifetime).
    int refreshMarginMs = 60000;

    // True when a project URL (http or https) and a key are known. Without them teams are
    // unavailable and every call fails with Error::Kind::NotConfigured.
    bool configured() const;

    // The session key actually used: storageKey, else defaultStorageKey(url).
    QString effectiveStorageKey() const;

    // URL and key compiled in (CMake cache variables VARNO_BACKEND_URL / VARNO_BACKEND_KEY,
    // empty by default), each overridden by the environment variable of the same name when
    // that is set and not empty. storageKey comes from VARNO_STATE_DIR (see storageKeyFor).
    static Config fromBuildAndEnvironment(const QString &sessionDir);
    // The same, with the session kept in the application folder (AppPaths::dir()).
    static Config forApplication();
};

// The session key for a VARNO_STATE_DIR value: empty for an empty value; otherwise
// "varno-auth-" + base 36 of the 64-bit djb2 hash (h = h*33 + byte, from 5381, wrapping)
// over the value's bytes. Two copies with different state folders keep separate sessions.
QString storageKeyFor(const QByteArray &stateDir);

// The hosted client's own default key: "sb-" + first label of the host + "-auth-token".
QString defaultStorageKey(const QUrl &projectUrl);

} // namespace varno::backend
