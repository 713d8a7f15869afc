// What a jump in the window costs: the show replayed from the start to the
// target on its own clock, unpresented and silent, then the frame there drawn
// and the music sought to where it would be. The window is SDL's offscreen
// one, the sound device SDL's dummy; the data set is the demo one.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench/scratch_dir.h"
#include "host/window/audio.h"
#include "host/window/host.h"
#include "show/program.h"
#include "tools/data/demo/data_set.h"

namespace kobrix {
namespace {

struct Landed {};

// Menu answers: speed 2, the path (1 VESA, 2 VGA), mood 1.
void BM_Jump(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  RunOptions options;
  WindowOptions window;
  options.data_dir = bench::DemoData();
  options.clock_given = true;
  window.window_width = 640;
  window.window_height = 480;
  const char path = state.range(0) == 1 ? '1' : '2';
  options.keys = {{0, '2'}, {0, static_cast<uint8_t>(path)}, {0, '1'}};
  const Ticks target = state.range(1) * kTicksPerSecond;
  std::string error;
  std::unique_ptr<WindowHost> host = WindowHost::Create(options, window, error);
  if (!host) {
    state.SkipWithError(error.c_str());
    return;
  }
  {
    WindowMusic music(options.interpolation);
    host->SetMusic(&music);
    host->SetOnLive([&](Ticks t) {
      music.EndReplay(t);
      throw Landed{};  // measured up to the moment the show would go on live
    });
    for (auto _ : state) {
      host->BeginReplay(LiveJump{target, false, std::nullopt});
      music.BeginReplay();
      try {
        Machine machine(*host, nullptr, options.data_dir, music);
        RunProgram(machine);
        state.SkipWithError("the show ended before the target");
        break;
      } catch (const Landed&) {
      }
    }
    music.Close();
  }
  host.reset();
  state.SetLabel(std::string(path == '1' ? "vesa640" : "vga320") + " to " + std::to_string(state.range(1)) + " s");
}
// Early, in the middle, and near the end of the report and the closing.
BENCHMARK(BM_Jump)->ArgsProduct({{1, 2}, {10, 200, 380}})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kobrix

BENCHMARK_MAIN();
