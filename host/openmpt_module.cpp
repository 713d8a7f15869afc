/*
 * Plays modules through libopenmpt. Load reads the whole file into memory, lets the library parse
 * it and sets endless repeat and the interpolation filter; Render then pulls frames from that one
 * module, so each call carries on where the last one ended.
 */
#include "host/openmpt_module.h"

#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <ostream>
#include <vector>

namespace kobrix {

int InterpolationFilterLength(std::string_view name) {
  if (name == "none") return 1;
  if (name == "cubic") return 4;
  if (name == "sinc") return 8;
  return 2;  // linear, as the sound card of the time mixed
}

LoopingModule::LoopingModule(std::unique_ptr<openmpt::module> module) : module_(std::move(module)) {}
// Defined here because the unique_ptr needs the complete openmpt::module to delete it, and the
// header only declares that class.
LoopingModule::~LoopingModule() = default;

std::unique_ptr<LoopingModule> LoopingModule::Load(const std::filesystem::path& file, std::string_view interpolation,
                                                   std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot open " + file.string();
    return nullptr;
  }
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The library's own messages would go to the terminal; we report in one line.
  std::ostream quiet(nullptr);
  try {
    auto module = std::make_unique<openmpt::module>(bytes, quiet);
    module->set_repeat_count(-1);
    module->set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH,
                             InterpolationFilterLength(interpolation));
    return std::unique_ptr<LoopingModule>(new LoopingModule(std::move(module)));
  } catch (const std::exception& e) {
    error = file.string() + " is no module the player can load (" + e.what() + ")";
    return nullptr;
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
  // Whatever the library did not deliver becomes silence, so the caller's buffer holds no leftover
  // samples.
  std::fill(interleaved.begin() + static_cast<std::ptrdiff_t>(2 * done), interleaved.end(), int16_t{0});
}

int LoopingModule::channels() const { return module_->get_num_channels(); }

}  // namespace kobrix
