/*
 * Times building modules 5 to 8, singly and as a set, and checking finished ones.
 */
#include <benchmark/benchmark.h>

#include "tools/data/music/modules.h"

namespace kobrix::data {
namespace {

void BM_MakeModule(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  size_t bytes = 0;
  for (auto _ : state) {
    std::vector<uint8_t> m = MakeModule(n);
    // m dies with each pass, so its size is saved for the counter.
    bytes = m.size();
    benchmark::DoNotOptimize(m.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
// DenseRange includes both ends: 5, 6, 7 and 8.
BENCHMARK(BM_MakeModule)->DenseRange(5, 8)->Unit(benchmark::kMillisecond);

void BM_MakeAllFour(benchmark::State& state) {
  for (auto _ : state)
    for (int n = 5; n <= 8; ++n) benchmark::DoNotOptimize(MakeModule(n).data());
}
BENCHMARK(BM_MakeAllFour)->Unit(benchmark::kMillisecond);

// The check loads the module with the module library, the larger part of its cost.
void BM_CheckModule(benchmark::State& state) {
  // Built before the loop, so the time is the check's alone.
  const std::vector<uint8_t> m = MakeModule(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(CheckModule(m));
}
BENCHMARK(BM_CheckModule)->DenseRange(5, 8)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kobrix::data

BENCHMARK_MAIN();
