#include "host/run/show_length.h"

#include "display/music_backend.h"
#include "host/run/virtual_host.h"
#include "show/machine.h"
#include "show/program.h"

namespace kobrix {

Ticks ShowLength(const RunOptions& run, std::shared_ptr<const ReportScript> report, Ticks hold_when_dry,
                 Ticks last_screen_hold, MusicBackend* music, RunOutcome* outcome) {
  HeadlessHost host(run.keys, run.clock);
  host.SetLastScreenHold(last_screen_hold);
  host.SetVesaAvailable(!run.no_vesa);
  host.SetHoldWhenKeysRunDry(hold_when_dry);
  // The music does not move the show's time: silence is as good as the modules.
  SilentMusic silent;
  Machine machine(host, nullptr, run.data_dir, music ? *music : silent);
  machine.report = std::move(report);
  const RunOutcome out = RunProgram(machine);
  if (outcome) *outcome = out;
  return host.Now();
}

}  // namespace kobrix
