#pragma once

// The heap of the start on huge pages. A start with a large state makes tens of thousands of
// small allocations, each new page of them a fault, and on a virtual machine a fault costs
// several microseconds: a few megabyte-sized pages take their place.

#include <cstddef>

namespace varno::heap {

// First thing in the process, before any thread starts: blocks a start makes come from the
// heap rather than mappings of their own, the heap keeps what is freed at its top, and the main
// thread's heap grows onto huge pages where the kernel gives them on request.
void reserveStart();

// A thread about to make many allocations while the start runs (reading the state file): its
// heap grows by `bytes` onto huge pages. Nothing once the start is over, or when it was not
// reserved.
void stretchThisThread(std::size_t bytes);

// Once the window is up: the heap goes back to the allocator's usual ways.
void releaseStart();

} // namespace varno::heap
