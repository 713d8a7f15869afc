// The page's program: the page starts a run with the options it read from its
// address and its data files in /data, feeds it keys, pulls its music, and
// may end it to start another (other data).
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/cli/options.h"
#include "host/live/jump.h"
#include "host/live/player.h"
#include "host/live/tap.h"
#include "host/web/host.h"
#include "host/web/keys.h"
#include "host/web/music.h"
#include "host/web/pacing.h"
#include "show/program.h"
#include "show/report_script.h"

namespace {

EM_JS(void, kobrix_page_outcome, (int code, const char* out, const char* err),
      { kobrixPage.outcome(code, UTF8ToString(out), UTF8ToString(err)); });

kobrix::WebHost* g_host = nullptr;

// A frame number from the page: a whole number a double holds exactly, else none.
int64_t StopFrame(double frame) {
  if (!std::isfinite(frame) || frame < 0 || frame > 9007199254740991.0 || frame != std::floor(frame)) return -1;
  return static_cast<int64_t>(frame);
}

}  // namespace

extern "C" {

// argv: argc options, each its own string, as a command line has them (the
// page never joins them into one text to be split again; its ?t= and ?scene=
// are --start-at there: a virtual run stops at the start point, a live one is
// replayed up to it). stop_frame: a virtual run's frame to stop on, or -1.
// Returns the exit code once the run is over; the page learns it from
// kobrixPage.outcome, as the call returns early whenever the run sleeps. 2
// with the message for bad options.
EMSCRIPTEN_KEEPALIVE int kobrix_web_run(int argc, const char* const* argv, double stop_frame) {
  // Copied before the run first sleeps: the page frees argv when the call returns.
  std::vector<std::string> words{"kobrix"};
  for (int i = 0; i < argc; ++i) words.emplace_back(argv[i]);
  std::vector<const char*> args;
  for (const auto& w : words) args.push_back(w.c_str());
  std::string error;
  const std::optional<kobrix::Options> parsed =
      kobrix::ParseOptions(static_cast<int>(args.size()), args.data(), error, /*page=*/true);
  if (!parsed) {
    kobrix_page_outcome(2, "", ("kobrix: " + error).c_str());
    return 2;
  }
  // Only what the page acts on: the option test holds the table to it.
  const kobrix::Options options = kobrix::PageOptions(*parsed);
  const int64_t wanted_frame = StopFrame(stop_frame);
  kobrix::WebHost host(options.run, options.live, options.headless, wanted_frame);
  // The data set's REPORT.TXT, when it has one, is checked before the show
  // starts: the page fetches it first of all, and knows the sizes of the
  // files the check looks at before they have arrived.
  std::string report_error;
  std::shared_ptr<const kobrix::ReportScript> report;
  g_host = &host;
  try {
    host.AwaitFile(options.run.data_dir / kobrix::kReportScriptFile);
    report = kobrix::LoadReportScript(options.run.data_dir, report_error,
                                      [&host](const std::filesystem::path& p) { return host.DataFileSize(p); });
  } catch (const kobrix::ProgramExit& e) {
    g_host = nullptr;
    kobrix_page_outcome(e.code, e.stdout_text.c_str(), e.stderr_text.c_str());
    return e.code;
  }
  g_host = nullptr;
  if (!report) {
    kobrix_page_outcome(2, "", kobrix::PrefixedLines("kobrix: ", report_error).c_str());
    return 2;
  }
  kobrix::WebMusic music(options.run.interpolation);
  host.SetMusic(&music);
  auto await_file = [&host](const std::filesystem::path& path) { host.AwaitFile(path); };
  music.SetArrivalWait(await_file);
  // Live, a start point or a jump runs the show again from its start,
  // replayed up to there, as the window does.
  const std::optional<kobrix::StartPoint>& start_at = options.live.start_at;
  std::optional<kobrix::LiveJump> start;
  if (start_at && !options.headless) {
    start = kobrix::JumpTo(*start_at);
    // Past the report's last scene it lands on the last screen, and says why.
    host.SetLandingNote(kobrix::StartBeyondReport(*start_at, *report));
  }
  g_host = &host;
  kobrix::RunOutcome out = kobrix::PlayLive(
      start, [&host](const kobrix::LiveJump& jump) { host.BeginReplay(jump); },
      [&] {
        kobrix::Machine machine(host, nullptr, options.run.data_dir, music);
        machine.report = report;
        machine.files.SetArrivalWait(await_file);
        return kobrix::RunProgram(machine);
      });
  // A start past the end ends as the show ends, on its last screen: the
  // page's last word says where that is.
  if (const std::string landed = host.EndReplay(); !landed.empty() && out.code == 0) {
    out.stdout_text = landed + " " + out.stdout_text;
  }
  g_host = nullptr;
  if (start_at && options.headless && !host.reached_start() && out.code == 0) {
    out.code = 2;
    out.stderr_text = "kobrix: this run does not get to " + StartPointText(*start_at);
  }
  if (wanted_frame >= 0 && !host.reached_stop_frame() && out.code == 0) {
    out.code = 2;
    out.stderr_text = "kobrix: frame " + std::to_string(wanted_frame) + " is past the end of this run, whose last frame is " +
                      std::to_string(host.last_frame());
  }
  kobrix_page_outcome(out.code, out.stdout_text.c_str(), out.stderr_text.c_str());
  return out.code;
}

// A key went down on the page. Returns what it is (WebKeyAction::Kind): the
// page keeps the browser's own use of the key only for kNothing, and does
// the fullscreen, screenshot and volume keys itself. The page calls it
// directly, never through ccall, which hands back a Promise while a run sleeps.
EMSCRIPTEN_KEEPALIVE int kobrix_web_key(const char* key, int ctrl, int alt, int shift) {
  using A = kobrix::WebKeyAction;
  const A a = kobrix::ClassifyWebKey(key, ctrl != 0, alt != 0, shift != 0);
  if (g_host) {
    if (a.kind == A::kCode) g_host->PushKey(a.code);
    if (a.kind == A::kPause) g_host->TogglePause();
    if (a.kind == A::kQuit) g_host->RequestEnd("kobrix: quit (Ctrl+Q)");
    if (a.kind == A::kSkipAhead) g_host->RequestJump(kobrix::JumpKind::kSkipAhead);
    if (a.kind == A::kSkipBack) g_host->RequestJump(kobrix::JumpKind::kSkipBack);
    if (a.kind == A::kNextPart) g_host->RequestJump(kobrix::JumpKind::kNextPart);
    if (a.kind == A::kPartBack) g_host->RequestJump(kobrix::JumpKind::kPartBack);
  }
  return a.kind;
}

// A tap or click on the canvas in text mode, on row (0-based): the menu line
// there types its answer key. Returns the key, or 0 when the row offers none.
EMSCRIPTEN_KEEPALIVE int kobrix_web_tap_row(int row) {
  if (!g_host) return 0;
  const uint8_t key = g_host->AnswerKeyOnRow(row);
  if (key) g_host->PushKey(key);
  return key;
}

// The answer the menu line on row offers, for the page's answer buttons
// (nothing is typed): its key, 0 for none, and its text as UTF-8 into text
// (size bytes with the terminating 0).
EMSCRIPTEN_KEEPALIVE int kobrix_web_answer_row(int row, char* text, int size) {
  if (!g_host || size < 1) return 0;
  const uint8_t key = g_host->AnswerKeyOnRow(row);
  const std::string line = key ? g_host->AnswerTextOnRow(row) : "";
  // Cut only between UTF-8 sequences.
  size_t n = std::min(line.size(), static_cast<size_t>(size - 1));
  while (n > 0 && n < line.size() && (static_cast<uint8_t>(line[n]) & 0xC0) == 0x80) --n;
  line.copy(text, n);
  text[n] = 0;
  return key;
}

// A tap or click on the picture in a graphics mode: a key with a character
// code, as the show takes any key there.
EMSCRIPTEN_KEEPALIVE void kobrix_web_tap() {
  if (g_host) g_host->PushKey(kobrix::kTapKey);
}

EMSCRIPTEN_KEEPALIVE int kobrix_web_paused() { return g_host && g_host->paused() ? 1 : 0; }

// The page hidden or shown: the same pause as Ctrl+P. Returns the pause state.
EMSCRIPTEN_KEEPALIVE int kobrix_web_set_paused(int paused) {
  if (g_host && g_host->paused() != (paused != 0)) g_host->TogglePause();
  return kobrix_web_paused();
}

EMSCRIPTEN_KEEPALIVE void kobrix_web_stop() {
  if (g_host) g_host->RequestEnd();
}

// The pacing readout (F2, page/pacing.js): on or off with fresh counts; a
// frame on the canvas and a repaint, at their times on the page's clock; the
// lines to show into text (size bytes), returning their length. The page
// calls them directly, as kobrix_web_key, also while the run sleeps.
EMSCRIPTEN_KEEPALIVE void kobrix_web_pacing_show(int on) { kobrix::ThePagePacing().Show(on != 0); }
EMSCRIPTEN_KEEPALIVE void kobrix_web_pacing_drawn(double frame, double now_ms) {
  if (frame >= 0) kobrix::ThePagePacing().OnCanvas(static_cast<uint64_t>(frame), now_ms);
}
EMSCRIPTEN_KEEPALIVE void kobrix_web_pacing_repaint(double ms) { kobrix::ThePagePacing().Repaint(ms); }
EMSCRIPTEN_KEEPALIVE int kobrix_web_pacing_text(double now_ms, char* text, int size) {
  const std::string lines = kobrix::ThePagePacing().Text(now_ms);
  if (size <= 0) return 0;
  const size_t n = std::min(lines.size(), static_cast<size_t>(size - 1));
  std::copy_n(lines.data(), n, text);
  text[n] = 0;
  return static_cast<int>(n);
}

}  // extern "C"
