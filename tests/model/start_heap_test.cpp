// The start's heap, with the allocator the app really runs on: this program is built without
// the sanitizers, whose own allocator has no heap to grow.
#include "model/StartHeap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

bool hugePagesOnRequest()
{
    std::ifstream f("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return text.find("[madvise]") != std::string::npos || text.find("[always]") != std::string::npos;
}

struct Mapping {
    bool found = false;
    bool huge = false; // marked for huge pages
    bool heap = false; // the main thread's heap
};

Mapping mappingOf(const void *p)
{
    const auto at = std::uintptr_t(p);
    std::ifstream smaps("/proc/self/smaps");
    Mapping m;
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> from >> dash >> to && dash == '-') {
            inside = from <= at && at < to;
            if (inside) {
                m.found = true;
                m.heap = line.find("[heap]") != std::string::npos;
            }
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            m.huge = (" " + line + " ").find(" hg ") != std::string::npos;
            return m;
        }
    }
    return m;
}

// Many small blocks, as a start makes: the last of them comes from the heap's fresh top.
void *lastOfMany(std::vector<void *> &keep, int n)
{
    for (int i = 0; i < n; ++i) {
        keep.push_back(std::malloc(64));
        std::memset(keep.back(), 1, 64);
    }
    return keep.back();
}

} // namespace

TEST(StartHeap, TheStartsBlocksLandOnHugePages)
{
    if (!hugePagesOnRequest())
        GTEST_SKIP() << "this kernel gives no transparent huge pages on request";
    std::vector<void *> keep;
    keep.reserve(200000);
    varno::heap::reserveStart();

    const Mapping main = mappingOf(lastOfMany(keep, 100000));
    ASSERT_TRUE(main.found);
    EXPECT_TRUE(main.heap);
    EXPECT_TRUE(main.huge);

    // A thread that reads the state makes room of its own, on huge pages too.
    Mapping reader;
    std::thread([&] {
        varno::heap::stretchThisThread(16 << 20);
        std::vector<void *> mine;
        reader = mappingOf(lastOfMany(mine, 40000));
        for (void *p : mine)
            std::free(p);
    }).join();
    ASSERT_TRUE(reader.found);
    EXPECT_TRUE(reader.huge);

    varno::heap::releaseStart();
    for (void *p : keep)
        std::free(p);
}
