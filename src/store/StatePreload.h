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
    enum class Decoding { Now, WhenReleased };

    // Starts reading `stateFile`; at most one preload runs, and it ends with the object. Held,
    // the bytes are read at once but the records are made only after `releaseDecoding()`, or
    // when the result is taken or the preload ends, whichever comes first.
    explicit StatePreload(const QString &stateFile, Decoding decoding = Decoding::Now);
    ~StatePreload(); // waits for a read still running
    StatePreload(const StatePreload &) = delete;
    StatePreload &operator=(const StatePreload &) = delete;

    // The preload of `stateFile`, once, waiting for it if needed; nothing when none was
    // started for that file (or it was taken already).
    static std::optional<PreloadedState> take(const QString &stateFile);

    // Lets a held preload decode; nothing when none is held.
    static void releaseDecoding();
};

} // namespace varno
