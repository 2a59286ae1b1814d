#pragma once

// The heap of the start on huge pages. A start with a large state makes tens of thousands of
// small allocations on the main thread, each new page of them a fault, and on a virtual machine a
// fault costs several microseconds: a few megabyte-sized pages take their place.

namespace varno::platform {

// First thing in the process, before any thread starts: the heap grows once by what a start
// needs, and the kernel is asked to back that with huge pages where it does so on request.
void reserveStartHeap();

// Once the window is up: the heap's free top goes back to the system again as it usually does.
void releaseStartHeap();

} // namespace varno::platform
