// The readers' and the caption renderer's costs: one 640x480 record decoded
// through the window, one animation frame unpacked and drawn, one caption box.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "assets/readers.h"
#include "caption/caption.h"
#include "host/run/virtual_host.h"
#include "show/machine.h"
#include "show/report_script.h"

namespace kobrix {
namespace {

struct BenchDir {
  std::filesystem::path path;
  BenchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kobrix-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path = pattern;
  }
  ~BenchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  void Write(const char* name, const std::vector<uint8_t>& bytes) const {
    std::ofstream f(path / name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
};

struct Bench {
  BenchDir dir;
  HeadlessHost host{{}, 0};
  SilentMusic silent;
  Machine m{host, nullptr, dir.path, silent};
};

// A picture coded like a drawn one: runs of a few pixels mixed with single
// pixels, about 70 KB as the show's pictures are.
std::vector<uint8_t> RleRecord() {
  std::vector<uint8_t> v(128, 0);
  for (int p = 0, k = 0; p < kVesaVisibleBytes + 640; ++k) {
    const auto colour = static_cast<uint8_t>((p / 640 + p % 640 / 16) % 190);
    if (k % 3 == 0) {
      v.push_back(colour);
      p += 1;
    } else {
      const int count = 4 + k % 13;
      v.push_back(static_cast<uint8_t>(192 + count));
      v.push_back(colour);
      p += count;
    }
  }
  v.push_back(12);
  for (int i = 0; i < 768; ++i) v.push_back(static_cast<uint8_t>(i));
  return v;
}

void BM_DecodeRleRecord(benchmark::State& state) {
  Bench b;
  const std::vector<uint8_t> record = RleRecord();
  b.dir.Write(kRleArchive, record);
  b.m.display.SetVesaMode();
  for (auto _ : state) {
    ShowRlePicture(b.m, 0, static_cast<int32_t>(record.size()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(record.size()));
  state.counters["record_bytes"] = static_cast<double>(record.size());
}
BENCHMARK(BM_DecodeRleRecord)->Unit(benchmark::kMillisecond);

// One animation of frames 4900 bytes long; each iteration reads, unpacks and
// draws all of them, reported per frame.
void BM_AnimationFrame(benchmark::State& state) {
  Bench b;
  constexpr int kFrames = 64;
  std::vector<uint8_t> file = {kFrames - 1};
  for (int f = 0; f < kFrames; ++f) {
    file.push_back(19);
    file.push_back(55);
    for (int i = 0; i < 4900; ++i) file.push_back(static_cast<uint8_t>(i * 7 + f));
  }
  b.dir.Write(kAnimationArchive, file);
  b.m.display.SetVideoMode(0x13);
  for (auto _ : state) {
    PlayAnimation(b.m, 1, 0);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  state.counters["per_frame"] =
      benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AnimationFrame)->Unit(benchmark::kMicrosecond);

// The show's largest caption box (scene 35: 31 by 6, 208 codes).
void BM_CaptionBox(benchmark::State& state) {
  std::vector<uint8_t> screen(kScreenBytes, 0);
  const ReportScene& scene = BuiltInReport().scenes[34];
  for (auto _ : state) {
    DrawSceneCaption(screen.data(), scene);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CaptionBox)->Unit(benchmark::kMicrosecond);

// What a start-up with a REPORT.TXT costs before the show: the built-in
// script (37 scenes, 5 KB), then the largest a script may be (255 scenes and
// comments up to 1 MB), parsed and every caption's fit checked.
void BM_ReportScript(benchmark::State& state) {
  std::string text(BuiltInReportText());
  if (state.range(0) == 1) {
    // The built-in scenes over and over, each block from its header to the next.
    std::vector<std::string> blocks;
    for (size_t at = text.find("\n[") + 1, next; at != 0; at = next + 1) {
      next = text.find("\n[", at);
      blocks.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next + 1 - at) + "\n");
      if (next == std::string::npos) break;
    }
    std::string big;
    for (int n = 0; n < kMaxScenes; ++n) big += blocks[static_cast<size_t>(n) % blocks.size()];
    big += "#";
    big.resize(static_cast<size_t>(kMaxScriptBytes), 'x');
    text = big;
  }
  ScriptErrors error;
  for (auto _ : state) {
    std::optional<ReportScript> script = ParseReportScript(text, error);
    if (!script || script->scenes.size() != (state.range(0) == 1 ? size_t{kMaxScenes} : size_t{37})) {
      state.SkipWithError(script ? "not the scenes meant" : error.front().reason.c_str());
    }
    benchmark::DoNotOptimize(script);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReportScript)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kobrix

BENCHMARK_MAIN();
