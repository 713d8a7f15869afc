// A whole headless show on each video path, every caption timing out.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "bench/scratch_dir.h"
#include "display/trace.h"
#include "host/run/virtual_host.h"
#include "show/program.h"
#include "tools/data/demo/data_set.h"

namespace kobrix {
namespace {

RunOutcome Run(std::vector<ScriptedKey> keys, bool traced, Ticks* end = nullptr) {
  HeadlessHost host(std::move(keys), 0);
  Trace trace;
  if (traced) trace.OpenInMemory();
  SilentMusic silent;
  Machine m(host, traced ? &trace : nullptr, bench::DemoData(), silent);
  RunOutcome out = RunProgram(m);
  if (end) *end = host.Now();
  return out;
}

// Menu answers for speed 2, mood 1 and the path; on the VESA path the key
// that ends the last closing text, typed just as it starts waiting.
std::vector<ScriptedKey> Keys(bool vesa) {
  std::vector<ScriptedKey> keys = {{0, '2'}, {0, static_cast<uint8_t>(vesa ? '1' : '2')}, {0, '1'}};
  if (vesa) {
    Ticks end = 0;
    Run(keys, false, &end);
    keys.push_back({end, ' '});
  }
  return keys;
}

void BM_WholeShow(benchmark::State& state) {
  const bool vesa = state.range(0) == 1;
  const bool traced = state.range(1) == 1;
  const auto keys = Keys(vesa);
  Ticks show_time = 0;
  for (auto _ : state) {
    const RunOutcome out = Run(keys, traced, &show_time);
    if (out.code != 0) state.SkipWithError("the show did not end with 0");
  }
  state.counters["show_s"] = static_cast<double>(show_time) / kTicksPerSecond;
  state.SetLabel(std::string(vesa ? "vesa640" : "vga320") + (traced ? " traced" : ""));
}
BENCHMARK(BM_WholeShow)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
}  // namespace kobrix

BENCHMARK_MAIN();
