// `kobrix-data info`: what each file of a data set holds.
#pragma once

#include <filesystem>
#include <string>

namespace kobrix::data {

// A short summary of a data set for people; `playable` tells whether the
// show can play it.
std::string DescribeDataSet(const std::filesystem::path& dir, bool& playable);

}  // namespace kobrix::data
