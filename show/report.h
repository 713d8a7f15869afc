// The report section's caption steps.
#pragma once

#include <cstdint>

#include "show/machine.h"
#include "show/report_script.h"

namespace kobrix {

// Saves the Screen, draws the scene's caption box, waits, and restores the Screen.
void ShowCaption(Machine& m, const ReportScene& scene);
// Returns at a key with a character, or at the first reading of the time of
// day whose seconds lie 8 or more past those read at the start.
void WaitForKeyOrTimeout(Machine& m);

}  // namespace kobrix
