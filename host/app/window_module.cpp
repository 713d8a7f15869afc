// kobrix's way to the window on Linux: the window's code, with SDL, X11,
// libdbus and what they pull in, is the module kobrix-window.so, loaded here
// only when a window run starts, so that a headless run, --version and a
// capture never bind those libraries. The module is looked for beside the
// program (the build tree), then in the library folder of an installed one.
#include "host/app/window_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "display/path_text.h"
#include "host/platform/system.h"
#include "host/window/module.h"

namespace kobrix {
namespace {

constexpr char kModuleName[] = "kobrix-window.so";

int Fail(const std::string& message) {
  std::fprintf(stderr, "kobrix: %s\n", message.c_str());
  return 2;
}

}  // namespace

int RunWindowModule(const RunOptions& run, const LiveOptions& live, const WindowOptions& window) {
  std::string why;
  const std::string folder = platform::ProgramFolder(why);
  if (folder.empty()) return Fail(why);
  const std::string beside = folder + kModuleName;
  const std::string installed = folder + KOBRIX_WINDOW_MODULE_FOLDER "/" + kModuleName;
  const std::string& path = access(beside.c_str(), F_OK) == 0 ? beside : installed;
  if (access(path.c_str(), R_OK) != 0) {
    return Fail("the window's module " + ShownPath(path) + ": " + std::strerror(errno) +
                " (reinstall kobrix, or run it with --headless)");
  }
  // Bound at once, so that a module of another build fails here with its missing names.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return Fail("cannot load the window's module: " + ShownText(dlerror()));
  const auto stamp = reinterpret_cast<WindowModuleStampFunction>(dlsym(module, kWindowModuleStampName));
  const auto start = reinterpret_cast<WindowModuleRunFunction>(dlsym(module, kWindowModuleRunName));
  if (!stamp || !start || !SameWindowModuleStamp(stamp(), ThisWindowModuleStamp())) {
    return Fail("the window's module " + ShownPath(path) + " is of another build of kobrix (reinstall kobrix)");
  }
  // Never closed: SDL's and the libraries' exit handlers run at the process's end.
  return start(&run, &live, &window);
}

}  // namespace kobrix
