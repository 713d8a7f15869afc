// The page's program: the page starts a run with the options it read from its
// address and its data files in /data, feeds it keys, pulls its music, and
// may end it to start another (other data).
#include <emscripten.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/cli/options.h"
#include "host/web/host.h"
#include "host/web/keys.h"
#include "host/web/music.h"
#include "show/program.h"
#include "show/report_script.h"

namespace {

EM_JS(void, kobrix_page_outcome, (int code, const char* out, const char* err),
      { kobrixPage.outcome(code, UTF8ToString(out), UTF8ToString(err)); });

kobrix::WebHost* g_host = nullptr;

}  // namespace

extern "C" {

// args: the command-line options, one per line. Returns the exit code once
// the run is over (the page awaits it); 2 with the message for bad options.
EMSCRIPTEN_KEEPALIVE int kobrix_web_run(const char* args, double stop_frame) {
  std::vector<std::string> words{"kobrix"};
  std::istringstream in(args);
  for (std::string w; std::getline(in, w);) words.push_back(w);
  std::vector<const char*> argv;
  for (const auto& w : words) argv.push_back(w.c_str());
  std::string error;
  const std::optional<kobrix::Options> options =
      kobrix::ParseOptions(static_cast<int>(argv.size()), argv.data(), error);
  if (!options) {
    kobrix_page_outcome(2, "", ("kobrix: " + error).c_str());
    return 2;
  }
  // The data set's REPORT.TXT, when the page gave one, is checked before the show starts.
  std::string report_error;
  const std::shared_ptr<const kobrix::ReportScript> report =
      kobrix::LoadReportScript(options->run.data_dir, report_error);
  if (!report) {
    kobrix_page_outcome(2, "", ("kobrix: " + report_error).c_str());
    return 2;
  }
  kobrix::WebHost::Setup setup;
  setup.virtual_clock = options->headless;
  setup.keys = options->run.keys;
  setup.clock_at_start = options->run.clock;
  setup.vesa = !options->run.no_vesa;
  setup.stop_frame = static_cast<int64_t>(stop_frame);
  kobrix::WebHost host(std::move(setup));
  kobrix::WebMusic music(options->run.interpolation);
  kobrix::Machine machine(host, nullptr, options->run.data_dir, music);
  machine.report = report;
  host.SetMusic(&music);
  g_host = &host;
  const kobrix::RunOutcome out = kobrix::RunProgram(machine);
  g_host = nullptr;
  kobrix_page_outcome(out.code, out.stdout_text.c_str(), out.stderr_text.c_str());
  return out.code;
}

// A key went down on the page. Returns what it is (WebKeyAction::Kind): the
// page keeps the browser's own use of the key only for kNothing, and does
// the fullscreen, screenshot and volume keys itself.
EMSCRIPTEN_KEEPALIVE int kobrix_web_key(const char* key, int ctrl, int alt, int shift) {
  using A = kobrix::WebKeyAction;
  const A a = kobrix::ClassifyWebKey(key, ctrl != 0, alt != 0, shift != 0);
  if (g_host) {
    if (a.kind == A::kCode) g_host->PushKey(a.code);
    if (a.kind == A::kPause) g_host->TogglePause();
    if (a.kind == A::kQuit) g_host->RequestEnd("kobrix: quit (Ctrl+Q)");
  }
  return a.kind;
}

EMSCRIPTEN_KEEPALIVE int kobrix_web_paused() { return g_host && g_host->paused() ? 1 : 0; }

EMSCRIPTEN_KEEPALIVE void kobrix_web_stop() {
  if (g_host) g_host->RequestEnd();
}

}  // extern "C"
