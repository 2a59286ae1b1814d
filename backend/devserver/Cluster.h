// A throwaway or reusable PostgreSQL 15 cluster in a folder, reached only through a Unix socket.
#pragma once

#include <QString>

namespace devbackend {

class Cluster {
public:
    explicit Cluster(QString dataDir);
    ~Cluster();

    // Creates the cluster when the folder holds none, then starts it. Runs postgres as an
    // unprivileged user when this process is root (postgres refuses to run as root).
    bool start(QString* error);
    void stop();
    bool running() const { return started_; }

    QString conninfo() const;
    QString pgDir() const { return pgDir_; }
    QString logFile() const;

private:
    bool runTool(const QStringList& args, QString* output, int timeoutMs) const;
    bool prepareOwnership(QString* error);

    QString dataDir_;
    QString pgDir_;
    QString runAs_;   // empty: as ourselves
    bool started_ = false;
};

} // namespace devbackend
