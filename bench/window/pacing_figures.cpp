// The window's pacing figures from outside it, by the readout's own code
// (host/live/pacing.h): each picture the window handed to the screen (the
// times present_shim.c logged) against the retrace of the frame it showed
// (the trace's frame lines), for bench/window/present_timing.sh.
//
//   pacing_figures PRESENT_LOG TRACE   one line: frames median_ms p99_ms late
//   pacing_figures --display-rate      the refresh rate SDL tells for the display, 0 for none
//
// The window draws a frame whose picture or colours changed, at its retrace,
// and a few more (the text screen's blink); Match says which present is
// whose. The trace counts from show time 0, the log from the machine's
// start: show time 0 is put where no frame is presented before its retrace
// (the window sleeps to each retrace), so the errors count from the quickest
// present (the readout in the window measures on its own clock, with no such
// guess).
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "display/timebase.h"
#include "host/live/pacing.h"
#include "host/window/pacing.h"

namespace {

// How far before its retrace a present may be and still be the frame's: the clocks' rounding.
constexpr double kSlackMs = 0.05;
// A present is another frame's, late, only within this many retraces of it.
constexpr size_t kLatestBy = 4;

struct Frame {
  double due_ms;
  double next_due_ms;
  bool changed;  // its picture or colours differ from the frame before's
};

std::vector<Frame> TraceFrames(const char* trace) {
  std::vector<Frame> frames;
  std::ifstream in(trace);
  std::string last;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    long long us = 0;
    std::string event, number, mode, pix, pal;
    if (!(words >> us >> event)) continue;
    if (event == "mode") last.clear();  // a mode's first frame is drawn whatever it holds
    if (event != "frame" || !(words >> number >> mode >> pix >> pal)) continue;
    const std::string shown = mode + " " + pix + " " + pal;
    const double period = 1000.0 * static_cast<double>(mode == "101h" ? kobrix::kPeriodVesa : kobrix::kPeriodText) /
                          kobrix::kTicksPerSecond;
    frames.push_back({us / 1000.0, us / 1000.0 + period, shown != last});
    last = shown;
  }
  return frames;
}

std::vector<double> Presents(const char* log) {
  std::vector<double> ms;
  std::ifstream in(log);
  for (long long ns = 0; in >> ns;) ms.push_back(static_cast<double>(ns) / 1e6);
  return ms;
}

// Each present, on show time with this origin, is the frame of the last
// retrace before it when that one changed and has no present yet; else the
// last changed frame a few retraces before it that has none (it came late);
// else it is none of the frames' (the text screen's blink, an exposed window).
// A frame whose change left no pixel different has no present at all.
std::vector<kobrix::PresentSample> Match(const std::vector<Frame>& frames, const std::vector<double>& presents,
                                         double origin) {
  std::vector<kobrix::PresentSample> out;
  std::vector<bool> taken(frames.size(), false);
  for (double p : presents) {
    const double at = p - origin + kSlackMs;
    const auto after =
        std::upper_bound(frames.begin(), frames.end(), at, [](double t, const Frame& f) { return t < f.due_ms; });
    if (after == frames.begin()) continue;
    const size_t g = static_cast<size_t>(after - frames.begin()) - 1;
    for (size_t back = 0; back <= std::min(g, kLatestBy); ++back) {
      const size_t j = g - back;
      if (!frames[j].changed) continue;
      if (taken[j]) break;
      taken[j] = true;
      out.push_back({frames[j].due_ms, p - origin, frames[j].next_due_ms});
      break;
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--display-rate") {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      std::printf("0\n");
      return 0;
    }
    std::printf("%d\n", kobrix::WindowRefreshRate(nullptr));
    SDL_Quit();
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: pacing_figures PRESENT_LOG TRACE | --display-rate\n");
    return 2;
  }
  const std::vector<Frame> frames = TraceFrames(argv[2]);
  const std::vector<double> presents = Presents(argv[1]);
  const bool any_changed = std::any_of(frames.begin(), frames.end(), [](const Frame& f) { return f.changed; });
  if (!any_changed || presents.empty()) {
    std::fprintf(stderr, "pacing_figures: no frames in %s or no presents in %s\n", argv[2], argv[1]);
    return 1;
  }
  // Show time 0 on the machine's clock is in neither file: it is sought over
  // the second before the first present as the origin where the presents fit
  // their frames best, each off by its error and each frame that comes late
  // or has no present by a retrace (an origin a retrace or more off makes
  // both wherever the picture stood still between two changes). The best
  // fit is the latest origin with no present before its frame's retrace.
  const double first = std::find_if(frames.begin(), frames.end(), [](const Frame& f) { return f.changed; })->due_ms;
  const size_t changed =
      static_cast<size_t>(std::count_if(frames.begin(), frames.end(), [](const Frame& f) { return f.changed; }));
  auto misfit = [&](double origin) {
    double sum = 0;
    size_t late = 0;
    const std::vector<kobrix::PresentSample> m = Match(frames, presents, origin);
    for (const auto& s : m) {
      sum += s.presented_ms - s.due_ms;
      late += kobrix::IsLate(s);
    }
    return sum + (1000.0 / 70) * static_cast<double>(late + changed - m.size());
  };
  const double start = presents.front() - first;
  double origin = start, least = std::numeric_limits<double>::max();
  for (double o = start - 1000; o <= start + 50; o += 0.5) {
    if (const double f = misfit(o); f < least) least = f, origin = o;
  }
  const double coarse = origin;
  for (double o = coarse - 1; o <= coarse + 1; o += 0.01) {
    if (const double f = misfit(o); f < least) least = f, origin = o;
  }
  const std::vector<kobrix::PresentSample> matched = Match(frames, presents, origin);
  kobrix::PacingStats stats(matched.size());
  for (const auto& s : matched) stats.Presented(s);
  const kobrix::PacingFigures f =
      stats.Figures(std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity());
  std::printf("%zu %.3f %.3f %llu\n", f.frames, f.median_ms, f.p99_ms, static_cast<unsigned long long>(f.late));
  return 0;
}
