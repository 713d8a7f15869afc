#include "host/window/quiet_libraries.h"

#ifdef __linux__
#include <dlfcn.h>

#include <cstdarg>
#endif

namespace kobrix {

#ifdef __linux__
namespace {

// The libraries' own handler types, declared here: SDL loads them at run time
// and so do we, only to hand them a handler that prints nothing.
using SoundErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);
using SetSoundErrorHandler = int (*)(SoundErrorHandler);
using DisplayLogHandler = void (*)(const char* fmt, va_list args);
using SetDisplayLogHandler = void (*)(DisplayLogHandler);

void NoSoundError(const char*, int, const char*, int, const char*, ...) {}
void NoDisplayLog(const char*, va_list) {}

// The library stays loaded (never closed): SDL opens the same one later, and
// the handler set here is the one it prints through.
void* Loaded(const char* name) { return dlopen(name, RTLD_NOW | RTLD_GLOBAL); }

}  // namespace

void QuietLibraryMessages() {
  if (void* sound = Loaded("libasound.so.2")) {
    if (auto set = reinterpret_cast<SetSoundErrorHandler>(dlsym(sound, "snd_lib_error_set_handler"))) {
      set(&NoSoundError);
    }
  }
  if (void* display = Loaded("libwayland-client.so.0")) {
    if (auto set = reinterpret_cast<SetDisplayLogHandler>(dlsym(display, "wl_log_set_handler_client"))) {
      set(&NoDisplayLog);
    }
  }
}
#else
void QuietLibraryMessages() {}
#endif

}  // namespace kobrix
