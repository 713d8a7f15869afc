/*
 * Decides in two stages whether drawing through a renderer is worth it. Before a renderer exists,
 * the environment, the render nodes and the X server's extensions can each rule it out; once one
 * exists, SDL's description of it and the name GL reports tell whether the CPU does the work.
 * WindowHost::Open asks both when the renderer choice is Auto.
 */
#include "host/window/gpu_probe.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#ifdef KOBRIX_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace kobrix {
namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

bool SoftwareGlAskedFor() {
  const char* always = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  // Unset, empty, "0" and "false" in any letter case do not count as asking; "1" or other text
  // does.
  if (always && *always && std::strcmp(always, "0") != 0 && Lower(always) != "false") return true;
  const char* gallium = std::getenv("GALLIUM_DRIVER");
  if (!gallium) return false;
  const std::string g = Lower(gallium);
  return g == "llvmpipe" || g == "softpipe" || g == "swrast";
}

#ifdef __linux__
// A DRM render node this process may open: how GL reaches a graphics processor on Linux.
bool RenderNodeOpenable() {
  std::error_code ec;
  // With the error code, a missing /dev/dri gives an empty loop and so false, not an exception.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    const std::string name = entry.path().filename().string();
    // A test for the prefix: "renderD128" passes, "card0" does not. The node must open for both
    // reading and writing.
    if (name.rfind("renderD", 0) == 0 && access(entry.path().c_str(), R_OK | W_OK) == 0) return true;
  }
  return false;
}
#endif

}  // namespace

bool GraphicsProcessorMayDraw(SDL_Window* window) {
  if (SoftwareGlAskedFor()) return false;
#ifdef __linux__
  if (!RenderNodeOpenable()) return false;
#endif
#ifdef KOBRIX_HAVE_X11
  // An X server without DRI3 or DRI2 (a virtual display, a plain frame
  // buffer) gives GL clients only its software rasteriser.
  SDL_SysWMinfo wm;
  // SDL_GetWindowWMInfo needs the caller's SDL version filled in first, or it fails and the X11
  // test is skipped.
  SDL_VERSION(&wm.version);
  if (SDL_GetWindowWMInfo(window, &wm) && wm.subsystem == SDL_SYSWM_X11 && wm.info.x11.display) {
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(wm.info.x11.display, "DRI3", &opcode, &event, &error) &&
        !XQueryExtension(wm.info.x11.display, "DRI2", &opcode, &event, &error)) {
      return false;
    }
  }
#else
  (void)window;
#endif
  // Means only that nothing ruled it out; the renderer still has to pass RendersInSoftware.
  return true;
}

bool RendersInSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  // A renderer that cannot be described counts as software, so Open drops it under Auto.
  if (SDL_GetRendererInfo(renderer, &info) != 0) return true;
  if (info.flags & SDL_RENDERER_SOFTWARE) return true;
  // Six letters match both "opengl" and "opengles2"; other backends have no GL name to ask for.
  if (!info.name || std::strncmp(info.name, "opengl", 6) != 0) return false;
  // The renderer made its context current; GL_RENDERER names the rasteriser.
  using GetString = const unsigned char* (*)(unsigned int);
  constexpr unsigned int kGlRenderer = 0x1F01;
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* gl = get_string ? get_string(kGlRenderer) : nullptr;
  if (!gl) return false;
  const std::string lower = Lower(reinterpret_cast<const char*>(gl));
  // Searched for within the name, as drivers add more text around it.
  for (const char* soft : {"llvmpipe", "softpipe", "swrast"}) {
    if (lower.find(soft) != std::string::npos) return true;
  }
  return false;
}

}  // namespace kobrix
