// A music module loaded for playing: looping for ever, rendered on demand as
// 16-bit stereo. Shared by the audio device and the WAV output.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace openmpt {
class module;
}

namespace kobrix {

// The library's interpolation filter length for an --interpolation name
// (none 1, linear 2, cubic 4, sinc 8); 2 for a name it does not know.
int InterpolationFilterLength(std::string_view name);

// Says on stderr, in every kind of run, that a module which is there cannot be
// played and the show goes on without music. A missing file says nothing here:
// the show's own file error names it.
void ReportUnplayableModule(const std::filesystem::path& file, const std::string& error);

// The largest module the show loads: far above any module of the time, so
// that a device or a link to one never fills memory. The toolkit's check and
// pack hold modules to it too.
inline constexpr uintmax_t kLargestModule = 64 << 20;

class LoopingModule {
 public:
  // Nullptr with the reason in error when the file is missing, not a regular
  // file, over 64 MB, unreadable or no module. Never throws.
  static std::unique_ptr<LoopingModule> Load(const std::filesystem::path& file, std::string_view interpolation,
                                             std::string& error);
  // Whether Load would give a module, without building a player: the file is
  // read as Load reads it and only the library's probe of its format looks at
  // the bytes (no mixer, no resampler tables: about 0.2 ms against 10 ms for
  // the first load of a process). False with the reason as Load gives it.
  static bool Probe(const std::filesystem::path& file, std::string& error);
  ~LoopingModule();

  // Fills interleaved left/right frames; never blocks on anything but the CPU.
  void Render(int sample_rate, std::span<int16_t> interleaved);
  int channels() const;
  // Moves to where the module is after playing for seconds, looping.
  void SeekTo(double seconds);

 private:
  explicit LoopingModule(std::unique_ptr<openmpt::module> module);
  std::unique_ptr<openmpt::module> module_;
};

}  // namespace kobrix
