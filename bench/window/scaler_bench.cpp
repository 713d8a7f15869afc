// The CPU scaler drawing a whole picture into a window's surface, as a fade
// does at every retrace: per filter, picture size and window size.
//
//   build/release/bench/window/scaler_bench
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "host/picture/scaler.h"
#include "host/picture/view.h"

namespace kobrix {
namespace {

void WholePicture(benchmark::State& state) {
  const int pw = static_cast<int>(state.range(0)), ph = static_cast<int>(state.range(1));
  const int ow = static_cast<int>(state.range(2)), oh = static_cast<int>(state.range(3));
  const ScaleFilter filter = state.range(4) ? ScaleFilter::Nearest : ScaleFilter::Sharp;
  std::mt19937 rng(1);
  std::vector<uint32_t> picture(static_cast<size_t>(pw) * ph);
  for (auto& p : picture) p = rng() & 0xFFFFFF;
  std::vector<uint32_t> out(static_cast<size_t>(ow) * oh);
  Scaler s;
  s.Configure(pw, ph, FitFourThree(ow, oh), filter);
  for (auto _ : state) {
    s.Draw(picture.data(), out.data(), ow, 0, 0, pw, ph);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

// picture w, h; window w, h; 0 sharp, 1 nearest
BENCHMARK(WholePicture)
    ->Args({320, 200, 1280, 960, 0})
    ->Args({320, 200, 1920, 1080, 0})
    ->Args({320, 200, 1280, 960, 1})
    ->Args({640, 480, 1920, 1080, 0})
    ->Args({720, 400, 1280, 960, 0})
    ->Args({720, 400, 1920, 1080, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kobrix

BENCHMARK_MAIN();
