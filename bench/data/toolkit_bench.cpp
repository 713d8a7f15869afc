// kobrix-data extract (goal: under 2 s) and pack (goal: under 1 s) of the
// demo data set, wall-clock time as the user waits for them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench/scratch_dir.h"
#include "tools/data/demo/data_set.h"
#include "tools/data/toolkit/extract.h"
#include "tools/data/toolkit/pack.h"

namespace {

namespace fs = std::filesystem;

using kobrix::bench::ScratchDir;

void BM_Extract(benchmark::State& state) {
  // Its destructor removes the directory on every return, the early ones included.
  ScratchDir dir;
  std::string error;
  // Made before the loop, so only Extract is timed.
  if (!kobrix::data::MakeDataSet(dir.path / "data", error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<std::string> problems;
  for (auto _ : state) {
    // Each pass names the same output directory, so from the second pass on it holds the files of
    // the one before.
    if (!kobrix::data::Extract(dir.path / "data", dir.path / "out", {}, problems)) {
      state.SkipWithError(problems.front().c_str());
      break;
    }
  }
}
// UseRealTime makes wall-clock time decide the iteration count, so waiting for the disk counts
// too.
BENCHMARK(BM_Extract)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Pack(benchmark::State& state) {
  ScratchDir dir;
  std::string error;
  std::vector<std::string> problems, notes;
  // The || stops at the first failure, so Extract runs only on a data set that was made.
  if (!kobrix::data::MakeDataSet(dir.path / "data", error) ||
      !kobrix::data::Extract(dir.path / "data", dir.path / "out", {}, problems)) {
    state.SkipWithError("no data set to pack");
    return;
  }
  for (auto _ : state) {
    if (!kobrix::data::Pack(dir.path / "out", dir.path / "packed", problems, notes)) {
      state.SkipWithError(problems.front().c_str());
      break;
    }
  }
}
BENCHMARK(BM_Pack)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
