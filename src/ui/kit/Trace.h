#pragma once
// The kit's steps, traced where the app points them (the capture trace, VARNO_TRACE_CAPTURE):
// the kit knows nothing of where they go, and with nothing pointed they go nowhere.
#include <cstdint>

namespace varno::kit {

using TraceSink = void (*)(const char *what, uint32_t arg);
void setTrace(TraceSink sink);
void trace(const char *what, uint32_t arg = 0);

} // namespace varno::kit
