#include "model/AppState.h"
#include "model/testing/LargeState.h"

#include <benchmark/benchmark.h>

namespace {
const QByteArray &largeBytes()
{
    static const QByteArray bytes = *encodeState(makeLargeState());
    return bytes;
}
} // namespace

static void BM_DecodeState(benchmark::State &st)
{
    const QByteArray &bytes = largeBytes();
    for (auto _ : st) {
        Result<AppState> r = decodeState(bytes);
        benchmark::DoNotOptimize(r);
    }
    st.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_DecodeState)->Unit(benchmark::kMillisecond);
