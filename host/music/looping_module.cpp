#include "host/music/looping_module.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <libopenmpt/libopenmpt.hpp>
#include <ostream>
#include <system_error>
#include <vector>

#include "assets/dos_file.h"
#include "display/path_text.h"

namespace kobrix {

int InterpolationFilterLength(std::string_view name) {
  if (name == "none") return 1;
  if (name == "cubic") return 4;
  if (name == "sinc") return 8;
  return 2;  // linear, as the sound card of the time mixed
}

LoopingModule::LoopingModule(std::unique_ptr<openmpt::module> module) : module_(std::move(module)) {}
LoopingModule::~LoopingModule() = default;

namespace {

// DIFFERENCE(module-read-bounded): the whole file, or false with the reason.
// Only a regular file of at most kLargestModule bytes is read, and the open
// never blocks (a FIFO in the data directory must not hang the show).
bool ReadModuleFile(const std::filesystem::path& file, std::string& bytes, std::string& error) {
  const std::string name = ShownPath(file);
  std::string reason;
  switch (ReadWholeDataFile(file, static_cast<size_t>(kLargestModule), bytes, reason)) {
    case WholeFile::Read: return true;
    case WholeFile::TooLarge:
      error = name + " is too large for a module (" + std::to_string(DataFileSize(file)) + " bytes, at most " +
              std::to_string(kLargestModule) + ")";
      return false;
    case WholeFile::Missing:
    case WholeFile::Failed: break;
  }
  if (reason.starts_with("not a regular file")) {
    error = name + " is not a regular file";
  } else if (reason == "cannot be read") {
    error = "cannot read " + name;
  } else {
    error = "cannot open " + name + ": " + reason;
  }
  return false;
}

}  // namespace

void ReportUnplayableModule(const std::filesystem::path& file, const std::string& error) {
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) std::fprintf(stderr, "kobrix: %s; no music\n", error.c_str());
}

std::unique_ptr<LoopingModule> LoopingModule::Load(const std::filesystem::path& file, std::string_view interpolation,
                                                   std::string& error) {
  // Nothing escapes: a module that cannot be read or loaded plays silent.
  try {
    std::string bytes;
    if (!ReadModuleFile(file, bytes, error)) return nullptr;
    // The library's own messages would go to the terminal; we report in one line.
    std::ostream quiet(nullptr);
    try {
      auto module =
          std::make_unique<openmpt::module>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), quiet);
      module->set_repeat_count(-1);
      module->set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH,
                               InterpolationFilterLength(interpolation));
      // Dither would add random noise of 1-2 LSB: two runs must give the same samples.
      module->ctl_set_integer("dither", 0);
      // A seek sounds the notes that would still ring there.
      module->ctl_set_boolean("seek.sync_samples", true);
      return std::unique_ptr<LoopingModule>(new LoopingModule(std::move(module)));
    } catch (const std::exception& e) {
      error = ShownPath(file) + " is no module the player can load (" + e.what() + ")";
      return nullptr;
    }
  } catch (const std::exception& e) {
    error = "cannot load " + ShownPath(file) + " (" + e.what() + ")";
    return nullptr;
  }
}

bool LoopingModule::Probe(const std::filesystem::path& file, std::string& error) {
  try {
    std::string bytes;
    if (!ReadModuleFile(file, bytes, error)) return false;
    // The whole file and its size, so a format whose header alone leaves the
    // answer open is decided as the load decides it.
    const int result =
        bytes.empty() ? openmpt::probe_file_header_result_failure
                      : openmpt::probe_file_header(openmpt::probe_file_header_flags_default2,
                                                   reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                                   bytes.size());
    if (result == openmpt::probe_file_header_result_success) return true;
    error = ShownPath(file) + " is no module the player can load (" +
            (bytes.empty() ? "empty file" : "no module format it knows") + ")";
    return false;
  } catch (const std::exception& e) {
    error = "cannot load " + ShownPath(file) + " (" + e.what() + ")";
    return false;
  }
}

void LoopingModule::Render(int sample_rate, std::span<int16_t> interleaved) {
  const size_t frames = interleaved.size() / 2;
  size_t done = 0;
  while (done < frames) {
    const size_t n = module_->read_interleaved_stereo(sample_rate, frames - done, interleaved.data() + 2 * done);
    if (n == 0) break;
    done += n;
  }
  std::fill(interleaved.begin() + static_cast<std::ptrdiff_t>(2 * done), interleaved.end(), int16_t{0});
}

int LoopingModule::channels() const { return module_->get_num_channels(); }

void LoopingModule::SeekTo(double seconds) {
  // One pass is the duration; a module that loops goes round from its start.
  const double pass = module_->get_duration_seconds();
  if (std::isfinite(pass) && pass > 0) seconds = std::fmod(std::max(seconds, 0.0), pass);
  module_->set_position_seconds(seconds);
}

}  // namespace kobrix
