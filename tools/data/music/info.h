// What the module library reads from a module: for the index page and `info`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kobrix::data {

struct ModuleInfo {
  bool loaded = false;
  std::string problem;  // why it did not load
  std::string title;
  std::string type;  // the library's name of the format
  int channels = 0;
  int orders = 0;
  int patterns = 0;
  double seconds = 0;  // one pass through the song
  std::vector<std::string> sample_names;
};

ModuleInfo ReadModuleInfo(const std::vector<uint8_t>& bytes);

// A module's length as M:SS; a song that never ends (the library says
// infinity) or a length past any clock's "no fixed length".
std::string ModuleLengthText(double seconds);

}  // namespace kobrix::data
