// kobrix-data's two jobs: making the whole data set (goal: under 2 s) and
// checking a data directory (goal: under 1 s).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench/scratch_dir.h"
#include "tools/data/check/check.h"
#include "tools/data/demo/data_set.h"
#include "tools/data/demo/records.h"

namespace {

namespace fs = std::filesystem;

using kobrix::bench::ScratchDir;

// The directory is made once, so passes after the first write into one that already holds a set.
void BM_MakeDataSet(benchmark::State& state) {
  ScratchDir dir;
  std::string error;
  for (auto _ : state) {
    if (!kobrix::data::MakeDataSet(dir.path, error)) state.SkipWithError(error.c_str());
  }
}
BENCHMARK(BM_MakeDataSet)->Unit(benchmark::kMillisecond);

// The benchmark's argument is the number of the file, 1 to 9; the passes share one buffer in
// memory.
void BM_MakeFile(benchmark::State& state) {
  std::vector<uint8_t> bytes;
  std::string error;
  for (auto _ : state) {
    kobrix::data::MakeFile(static_cast<int>(state.range(0)), bytes, error);
    benchmark::DoNotOptimize(bytes.data());
  }
  // Takes the size left by the last pass for all of them, as each pass makes the same file.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_MakeFile)->DenseRange(1, 9)->Unit(benchmark::kMillisecond);

// The set is made before the loop and so is not timed; without it there is nothing to check, hence
// the early return.
void BM_CheckDataSet(benchmark::State& state) {
  ScratchDir dir;
  std::string error;
  if (!kobrix::data::MakeDataSet(dir.path, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    auto verdicts = kobrix::data::CheckDataSet(dir.path);
    for (const auto& v : verdicts) {
      // A reported problem marks the run as failed, so a time stands only for a set that passed.
      if (!v.problem.empty()) state.SkipWithError(v.problem.c_str());
    }
    benchmark::DoNotOptimize(verdicts.data());
  }
}
BENCHMARK(BM_CheckDataSet)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
