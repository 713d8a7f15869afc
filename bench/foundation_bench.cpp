/*
 * Times single display steps (a fade step, a picture copy, two CRCs) and one complete headless
 * run. The display benchmarks set up once outside the timed loop, while the headless run builds
 * its host and machine anew in each pass. DoNotOptimize and ClobberMemory keep the compiler from
 * dropping work whose result nobody reads.
 */
#include <benchmark/benchmark.h>
#include <zlib.h>

#include "display/crc.h"
#include "display/fades.h"
#include "host/run/virtual_host.h"
#include "show/program.h"

namespace kobrix {
namespace {

void BM_FadeStep(benchmark::State& state) {
  HeadlessHost host({}, 0);
  Display d(host);
  d.SetVideoMode(0x13);
  FadeState f;
  // Targets cycle through 0..63, so entry 64 is 0 again.
  for (size_t i = 0; i < 768; ++i) f.target[i] = static_cast<uint8_t>(i % 64);
  for (auto _ : state) {
    // f outlives the pass, so without this each pass would start from what the last one left.
    f.accumulators.fill(0);
    FadeIn(d, f, 1, FadeWait::No);
    benchmark::DoNotOptimize(f.working.data());
  }
}
BENCHMARK(BM_FadeStep);

void BM_CopyPicture(benchmark::State& state) {
  HeadlessHost host({}, 0);
  Display d(host);
  d.AllocateOffscreenBuffer();
  for (auto _ : state) {
    d.CopyPicture(Picture::Offscreen, Picture::Screen);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kScreenBytes);
}
BENCHMARK(BM_CopyPicture);

// The trace's CRC of a frame, and zlib's for the same bytes beside it.
void BM_FrameCrc(benchmark::State& state) {
  std::vector<uint8_t> picture(static_cast<size_t>(state.range(0)), 7);
  for (auto _ : state) benchmark::DoNotOptimize(Crc32(picture));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameCrc)->Arg(kScreenBytes)->Arg(kVesaVisibleBytes);

void BM_FrameCrcZlib(benchmark::State& state) {
  std::vector<uint8_t> picture(static_cast<size_t>(state.range(0)), 7);
  for (auto _ : state) {
    // Starting value 0, with the size and fill of BM_FrameCrc, so the two rates compare directly.
    benchmark::DoNotOptimize(crc32(0, picture.data(), static_cast<uInt>(picture.size())));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameCrcZlib)->Arg(kScreenBytes)->Arg(kVesaVisibleBytes);

void BM_HeadlessRun(benchmark::State& state) {
  for (auto _ : state) {
    // Built inside the loop, so set-up is part of the measured time.
    std::vector<ScriptedKey> keys = {{0, '2'}, {0, '2'}, {0, '1'}};
    HeadlessHost host(keys, 0);
    SilentMusic silent;
    Machine m(host, nullptr, "/nonexistent", silent);
    benchmark::DoNotOptimize(RunProgram(m).code);
  }
}
BENCHMARK(BM_HeadlessRun)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kobrix

BENCHMARK_MAIN();
