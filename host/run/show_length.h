// How long a run lasts: the show is the same on the same keys, clock and
// data, so playing it once on the virtual clock with no outputs (a few tens
// of milliseconds) tells where a capture will end or how far a jump can go.
#pragma once

#include <memory>

#include "display/music_backend.h"
#include "display/timebase.h"
#include "host/cli/options.h"
#include "show/program.h"
#include "show/report_script.h"

namespace kobrix {

// The tick at which the run ends, on a host that holds the picture
// hold_when_dry where the key script runs dry (HeadlessHost::SetHoldWhenKeysRunDry)
// and the last screen last_screen_hold (Host::LastScreenHold). With a music
// backend given, it hears what the show asks of the music; with outcome
// given, it gets how the run ended (its exit code, its messages).
Ticks ShowLength(const RunOptions& run, std::shared_ptr<const ReportScript> report, Ticks hold_when_dry,
                 Ticks last_screen_hold, MusicBackend* music = nullptr, RunOutcome* outcome = nullptr);

}  // namespace kobrix
