#pragma once
// The state file read and decoded on a thread of its own while the process starts its toolkit
// and window system; the store takes the result instead of reading the file itself.

#include "model/AppState.h"
#include "store/FileOps.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace varno {

struct PreloadedState {
    fileops::ReadStatus status = fileops::ReadStatus::Missing;
    QString error;                // why the read failed
    std::optional<Result<AppState>> decoded; // when the file was read
};

class StatePreload {
public:
    // Starts reading `stateFile`; at most one preload runs, and it ends with the object.
    explicit StatePreload(const QString &stateFile);
    ~StatePreload(); // waits for a read still running
    StatePreload(const StatePreload &) = delete;
    StatePreload &operator=(const StatePreload &) = delete;

    // The preload of `stateFile`, once, waiting for it if needed; nothing when none was
    // started for that file (or it was taken already).
    static std::optional<PreloadedState> take(const QString &stateFile);
};

} // namespace varno
