#include "host/window/no_data.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "display/display.h"
#include "host/cli/data_directory.h"
#include "host/cli/values.h"
#include "host/run/show_length.h"

namespace kobrix {
namespace {

constexpr Ticks kLongestWait = 30 * kTicksPerSecond;
constexpr size_t kWidth = 76;  // within the 80 columns, after the margin

// Text for the screen's font: ASCII kept, anything else shown as '?', a long
// line cut at its start (the end of a path says most).
std::string ScreenText(std::string_view s) {
  std::string out;
  for (const char c : s) out.push_back(static_cast<unsigned char>(c) < 0x80 && c >= ' ' ? c : '?');
  if (out.size() > kWidth) out = "..." + out.substr(out.size() - (kWidth - 3));
  return out;
}

}  // namespace

bool HasNoDataAtAll(const std::filesystem::path& dir) { return !DataDirNotice(dir).empty(); }

int ShowNoDataScreen(WindowHost& host, const RunOptions& run, std::shared_ptr<const ReportScript> report) {
  // The code the show would give: played once on the virtual clock, with the
  // menu's answers of the key script, or the usual ones when it has none.
  RunOptions as_played = run;
  RunOutcome outcome;
  ShowLength(as_played, report, Host::kNoHold, 0, nullptr, &outcome);
  if (outcome.code == 2) {
    std::string error;
    as_played.keys.clear();
    ParseKeyScript("2,2,1", as_played.keys, error);
    ShowLength(as_played, report, Host::kNoHold, 0, nullptr, &outcome);
  }

  Display d(host, nullptr);
  d.SetVideoMode(3);
  TextConsole& t = d.text();
  const std::filesystem::path user = UserDataDir();
  const std::string lines[] = {
      "",
      "No data for the show in",
      "  " + AbsoluteDir(run.data_dir).string(),
      "",
      "The show reads its nine files, KOBRIX01.RVX to KOBRIX09.RVX, from there.",
      "Make the demo data set with",
      "  kobrix-data make",
      user.empty() ? std::string() : "which writes it to " + user.string() + ", where kobrix looks too,",
      "or start kobrix with --data DIR.",
      "",
      "Press a key.",
  };
  for (const std::string& line : lines) {
    t.Write("  " + ScreenText(line));
    t.EndLine();
  }
  try {
    const Ticks until = d.Now() + kLongestWait;
    while (d.Now() < until && d.PollKey() == 0) {
    }
  } catch (const ProgramExit& e) {
    // A closed window, Ctrl+Q or a signal ends it as it would end the show.
    if (!e.stderr_text.empty()) std::fprintf(stderr, "%s\n", e.stderr_text.c_str());
    return e.code;
  }
  return outcome.code;
}

}  // namespace kobrix
