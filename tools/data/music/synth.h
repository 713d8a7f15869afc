// Instruments of our modules, synthesised with integer arithmetic only so
// that every machine makes the same bytes.
//
// Tuning: a tonal sample whose cycle is 32, 64 or 128 samples long sounds as
// a C when played at note C; drums are cut for playback at C-2 (kick) or
// C-3 (everything else).
#pragma once

#include <cstdint>

#include "tools/data/music/format.h"

namespace kobrix::data::synth {

// Sine of a 16-bit phase (65536 = one turn), scaled to +-32767.
int Sine(uint32_t phase);

enum class Lead { kSquare, kFlute, kBrass };
enum class Bell { kPiano, kGlass };

mod::Sample Kick(bool hard);
mod::Sample Snare();
mod::Sample Clap();
mod::Sample Hat(bool open);
mod::Sample Crash();

// Cycle 128: C-1 is a low C.
mod::Sample PluckBass();
mod::Sample SoftBass();
mod::Sample HardBass();

// Cycle 32: C-2 is middle C.
mod::Sample LeadVoice(Lead kind);
mod::Sample BellVoice(Bell kind);

// Cycle 64 (of the root): C-2 is the C below middle C.
mod::Sample PadChord(bool minor);
mod::Sample KeysChord(bool minor);
mod::Sample Hoover();
mod::Sample Strings();

}  // namespace kobrix::data::synth
