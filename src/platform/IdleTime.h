#pragma once

#include <memory>
#include <optional>

// Seconds since the user last touched keyboard or mouse.
namespace varno::platform {

class IdleSource {
public:
    virtual ~IdleSource() = default;
    // None when the system cannot tell; callers then treat the user as present.
    virtual std::optional<double> secondsSinceInput() = 0;
};

// MIT-SCREEN-SAVER on X11; a source that always answers none elsewhere.
std::unique_ptr<IdleSource> createIdleSource();

} // namespace varno::platform
