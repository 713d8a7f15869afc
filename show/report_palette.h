// The report's colour table, which the background, the photos, the
// animations and the caption boxes are drawn in.
#pragma once

#include "display/display.h"

namespace kobrix {

extern const Palette kReportPalette;

}  // namespace kobrix
