// The window as a module (kobrix-window.so) that kobrix loads when a window
// run starts: its one entry point, and the stamp of the build both come from,
// which kobrix checks before it calls in (the options cross as they are laid
// out in this build).
#pragma once

#include <cstddef>
#include <cstring>

#include "host/cli/options.h"

namespace kobrix {

struct WindowModuleStamp {
  const char* version;
  size_t run_options;
  size_t live_options;
  size_t window_options;
};

inline WindowModuleStamp ThisWindowModuleStamp() {
  return {KOBRIX_VERSION, sizeof(RunOptions), sizeof(LiveOptions), sizeof(WindowOptions)};
}

inline bool SameWindowModuleStamp(const WindowModuleStamp& a, const WindowModuleStamp& b) {
  return std::strcmp(a.version, b.version) == 0 && a.run_options == b.run_options &&
         a.live_options == b.live_options && a.window_options == b.window_options;
}

// The module's exported names (C linkage, so that they are found by these names).
inline constexpr char kWindowModuleStampName[] = "kobrix_window_stamp";
inline constexpr char kWindowModuleRunName[] = "kobrix_window_run";
using WindowModuleStampFunction = WindowModuleStamp (*)();
using WindowModuleRunFunction = int (*)(const RunOptions*, const LiveOptions*, const WindowOptions*);

}  // namespace kobrix
