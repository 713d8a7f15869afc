// The entry points of the window module (host/window/module.h).
#include "host/window/module.h"

#include "host/window/run.h"

extern "C" {

// The version and sizes are those compiled into this module, so a caller built with other option
// layouts gets values that differ from its own.
__attribute__((visibility("default"))) kobrix::WindowModuleStamp kobrix_window_stamp() {
  return kobrix::ThisWindowModuleStamp();
}

__attribute__((visibility("default"))) int kobrix_window_run(const kobrix::RunOptions* run,
                                                             const kobrix::LiveOptions* live,
                                                             const kobrix::WindowOptions* window) {
  // All three pointers are dereferenced unchecked, so none may be null.
  return kobrix::RunInWindow(*run, *live, *window);
}

}  // extern "C"
