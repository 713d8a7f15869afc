// The window host: the show's picture in an SDL window, its keys from the
// keyboard, its retrace clock on the steady clock of the machine.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/host.h"
#include "host/options.h"
#include "host/scaler.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
union SDL_Event;

namespace kobrix {

class SdlHost final : public Host {
 public:
  // Nullptr with the reason when there is no display to open a window on.
  static std::unique_ptr<SdlHost> Create(const Options& options, std::string& error);
  ~SdlHost() override;
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  Ticks Now() override;
  // Sleeps to the deadline, handling window events on the way. Throws
  // ProgramExit when the window is closed or a signal asks the run to end.
  void SleepUntil(Ticks t) override;
  void Present(const FrameView& frame) override;
  std::optional<uint8_t> TakeArrivedKey() override;
  Ticks NextKeyTime() override { return kKeyTimeUnknown; }
  Ticks TimeOfDay() override;

 private:
  explicit SdlHost(const Options& options);
  bool Open(std::string& error);
  void HandleEvents();
  void HandleEvent(const SDL_Event& e);
  void ThrowIfEnding();
  bool UseMode(VideoMode mode);
  void Convert(const FrameView& frame);
  void Draw();
  void DrawOnSurface();
  void ChangedPart(int& x0, int& y0, int& x1, int& y1) const;

  Options options_;
  std::chrono::steady_clock::time_point start_;
  Ticks time_of_day_at_start_ = 0;

  SDL_Window* window_ = nullptr;
  // With a graphics processor, a renderer scales; without one, the Scaler
  // draws straight into the window's surface, only where the picture changed.
  SDL_Renderer* renderer_ = nullptr;
  SDL_Surface* surface_ = nullptr;
  Scaler scaler_;
  SDL_Texture* picture_ = nullptr;    // the mode's own size, nearest
  SDL_Texture* prescaled_ = nullptr;  // whole multiples of it, linear to the window
  int prescale_x_ = 0, prescale_y_ = 0;
  bool prescaled_current_ = false;
  bool shown_ = false;
  bool fullscreen_ = false;

  std::optional<VideoMode> mode_;
  int width_ = 0, height_ = 0;
  std::vector<uint32_t> pixels_;  // the converted picture, 0x00RRGGBB
  std::vector<uint32_t> drawn_;   // what the window's surface shows of it
  uint64_t blink_step_ = UINT64_MAX;
  bool blink_visible_ = false;
  bool picture_dirty_ = true;  // pixels_ not yet in the texture
  bool window_dirty_ = true;   // the window needs drawing again

  std::deque<uint8_t> keys_;
  // --keys: typed ahead, each arriving at its time.
  std::vector<ScriptedKey> script_;
  size_t script_next_ = 0;
};

}  // namespace kobrix
