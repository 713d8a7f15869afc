// The report section's caption steps.
#pragma once

#include <cstdint>

#include "show/machine.h"

namespace kobrix {

// Saves the Screen, draws the caption box, waits, and restores the Screen.
void ShowCaption(Machine& m, uint16_t box, uint16_t first, uint16_t last, uint16_t x, uint16_t y);
// Returns at a key with a character, or at the first reading of the time of
// day whose seconds lie 8 or more past those read at the start.
void WaitForKeyOrTimeout(Machine& m);

}  // namespace kobrix
