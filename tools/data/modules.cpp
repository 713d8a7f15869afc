/*
 * Gives an empty module for every number and accepts any non-empty file.
 */
#include "tools/data/modules.h"

namespace kobrix::data {

std::vector<uint8_t> MakeModule(int) { return {}; }

std::string CheckModule(const std::vector<uint8_t>& bytes) {
  return bytes.empty() ? "empty file" : "";
}

}  // namespace kobrix::data
