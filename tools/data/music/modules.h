// The demo data set's four music modules: our own samples and patterns,
// synthesised in code.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kobrix::data {

// Module n of the data set, n = 5..8 for KOBRIX05.RVX .. KOBRIX08.RVX.
// Deterministic: the same bytes on every run and machine.
std::vector<uint8_t> MakeModule(int n);

// Checks a module file's bytes: a known signature (M.K., FLT4, 6CHN, 8CHN,
// OCTA), the file long enough for its patterns and samples, and loadable by
// the module library. Returns "" when it is fine, else the problem in plain words.
std::string CheckModule(std::span<const uint8_t> bytes);

}  // namespace kobrix::data
