// A tiny module writer for the tests: one looping square-wave sample, every
// channel striking a note on the first row, the pattern played once and over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kobrix::testing {

// signature: "M.K.", "FLT4", "6CHN", "8CHN" or "OCTA"; channels to match.
std::vector<uint8_t> MakeTestModule(const std::string& signature, int channels);

}  // namespace kobrix::testing
