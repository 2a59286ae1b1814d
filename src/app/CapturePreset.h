#pragma once

#include "store/Store.h"

#include <QString>
#include <optional>

namespace varno {

// A capture destination handed to quick capture: where, and which folder
// (none: the destination's default folder).
struct CapturePreset {
    Store::CaptureTarget target;
    std::optional<QString> folder;
    bool operator==(const CapturePreset &o) const { return target == o.target && folder == o.folder; }
};

} // namespace varno
