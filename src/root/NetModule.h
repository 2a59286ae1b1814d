#pragma once

// The network side of the application (the team client, the updater, the watch on the
// network's state) lives in a module of its own, "libvarno-net.so" beside the executable, and
// with it the network libraries: opened when first needed, which is after the first paint,
// they no longer lengthen every start.

#include "platform/update/UpdaterPort.h"
#include "platform/update/UserDriver.h"
#include "team/TeamBackend.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace varno::net {

// What the module hands out. Built by the same build as the executable: the layout is the
// same on both sides, and `version` only catches a module from another build.
struct Api {
    int version;
    std::unique_ptr<team::TeamBackend> (*makeClient)(const QString &sessionDir);
    // The updater from the build's configuration, its record in `storeFolder`; with `testFeed`
    // set (test builds' journeys), that feed, `testKey` and the authority in `testCa` instead.
    std::unique_ptr<update::UpdaterPort> (*makeUpdater)(update::UserDriver &driver, const QString &storeFolder,
                                                        const QString &testFeed, const QByteArray &testKey,
                                                        const QString &testCa);
    void (*watchNetwork)(QObject *context, std::function<void()> online);
};

inline constexpr int kApiVersion = 1;
inline constexpr auto kEntryName = "varno_net_api";
inline constexpr auto kFileName = "libvarno-net.so";

// The module, opened on first call; null (said once on the log) when it cannot be opened.
const Api *api();

} // namespace varno::net
