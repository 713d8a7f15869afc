// A report script from the input, as a data set's REPORT.TXT: parsed and
// checked, and every caption of a script that passes drawn, as the show does.
#include <vector>

#include "assets/readers.h"
#include "display/display.h"
#include "show/report_script.h"

using namespace kobrix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ScriptErrors error;
  // The demo set's sizes: 78 photos, all 37 animations.
  const ScriptFileSizes sizes{int64_t{78} * kPhotoRecordBytes, int64_t{kAnimationOffsetTable[37]} + 1};
  const auto script = CheckedReportScript({reinterpret_cast<const char*>(data), size}, sizes, error);
  if (!script) return 0;
  // Exactly the size of the Screen, so that a stray write is seen.
  std::vector<uint8_t> screen(kScreenBytes, 0);
  for (const ReportScene& scene : script->scenes) DrawSceneCaption(screen.data(), scene);
  return 0;
}
