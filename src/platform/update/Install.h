#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVersionNumber>

class QProcess;

// A per-user installation: a folder of versions, each a release unpacked whole, and a link
// "current" naming the one to start.
//
//   <root>/current -> varno-0.2.0
//   <root>/varno-0.1.0/{varno, release.json, fonts/, varno.desktop}
//   <root>/varno-0.2.0/{…}
//
// A release folder carries release.json ({"version": "…"}); a copy started from a build
// folder has none and cannot update itself.
namespace varno::update {

inline constexpr auto kReleaseMarker = "release.json";
inline constexpr auto kCurrentLink = "current";
inline constexpr auto kExecutableName = "varno";

struct Installation {
    QString root;       // the folder of versions
    QString versionDir; // the running version's folder
    QString reason;     // why this copy cannot update itself; empty when it can

    bool updatable() const { return reason.isEmpty(); }
    QString link() const;
    QString executable() const; // the executable through the link: what a relaunch starts

    // Where the running executable lives decides.
    static Installation detect(const QString &executable);
};

// The version a release folder says it is; null when it has no readable marker.
QVersionNumber releaseVersion(const QString &folder);

// Unpacks a verified archive beside the running version and switches the link to it.
// Until the link is renamed into place nothing the running copy uses has changed; a failure
// at any step removes what was unpacked. Leftovers of an install that was killed are
// cleared first. The running version is kept (for going back); older ones are removed.
class Installer : public QObject {
    Q_OBJECT
public:
    Installer(Installation installation, QObject *parent = nullptr);
    ~Installer() override;

    void start(const QString &archive, const QVersionNumber &version);

Q_SIGNALS:
    void done(const QString &error); // empty: installed and switched

private:
    void unpacked();
    void fail(const QString &error);

    Installation m_at;
    QVersionNumber m_version;
    QString m_partial;
    QPointer<QProcess> m_tar;
};

} // namespace varno::update
