/*
 * Measures encoding and decoding the large generated state, with Qt's JSON parser and writer on
 * the same bytes as a baseline. One state and its encoded form are built on first use and shared
 * by the benchmarks, which only read them. Each benchmark fetches its input before its loop, so
 * the building is not timed.
 */
#include "model/AppState.h"
#include "model/testing/LargeState.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

// state.json of 10,000 cards over 50 folders, 5,000 timeline entries and
// 5 teams of 500 cards, against Qt's own parse and write of the same bytes.

namespace {
const AppState &largeState()
{
    static const AppState s = makeLargeState();
    return s;
}
const QByteArray &largeBytes()
{
    // Built once from largeState(), so every benchmark that parses gets identical bytes.
    static const QByteArray bytes = *encodeState(largeState());
    return bytes;
}
} // namespace

static void BM_DecodeState(benchmark::State &st)
{
    const QByteArray &bytes = largeBytes();
    for (auto _ : st) {
        Result<AppState> r = decodeState(bytes);
        if (!r)
            st.SkipWithError("decode failed");
        benchmark::DoNotOptimize(r);
    }
    // Input size as a plain count, not a rate, so the time can be related to the amount of JSON.
    st.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_DecodeState)->Unit(benchmark::kMillisecond);

static void BM_EncodeState(benchmark::State &st)
{
    const AppState &s = largeState();
    for (auto _ : st) {
        Result<QByteArray> r = encodeState(s);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_EncodeState)->Unit(benchmark::kMillisecond);

static void BM_QtParseOnly(benchmark::State &st)
{
    const QByteArray &bytes = largeBytes();
    for (auto _ : st) {
        // The document is destroyed at the end of each pass, so freeing it is part of the measured
        // time.
        QJsonDocument doc = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(doc);
    }
}
BENCHMARK(BM_QtParseOnly)->Unit(benchmark::kMillisecond);

static void BM_QtWriteOnly(benchmark::State &st)
{
    const QJsonDocument doc = QJsonDocument::fromJson(largeBytes());
    for (auto _ : st) {
        QByteArray out = doc.toJson(QJsonDocument::Compact);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_QtWriteOnly)->Unit(benchmark::kMillisecond);

static void BM_QtParseAndWrite(benchmark::State &st)
{
    const QByteArray &bytes = largeBytes();
    for (auto _ : st) {
        QByteArray out = QJsonDocument::fromJson(bytes).toJson(QJsonDocument::Compact);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_QtParseAndWrite)->Unit(benchmark::kMillisecond);

static void BM_CompareEqualStates(benchmark::State &st)
{
    const AppState a = largeState();
    // A copy of a would share its Qt containers' buffers, and their comparison returns early on
    // shared data; decoding forces the element-by-element walk.
    const AppState b = *decodeState(largeBytes()); // equal values, separate storage
    for (auto _ : st) {
        bool same = a == b;
        benchmark::DoNotOptimize(same);
    }
}
BENCHMARK(BM_CompareEqualStates)->Unit(benchmark::kMillisecond);

static void BM_ReadParsedState(benchmark::State &st)
{
    const QJsonDocument doc = QJsonDocument::fromJson(largeBytes());
    // Parsed and wrapped before the loop, leaving only the conversion from JSON values to AppState
    // in the timing.
    const QJsonValue root(doc.object());
    for (auto _ : st) {
        Result<AppState> r = readState(root);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ReadParsedState)->Unit(benchmark::kMillisecond);
