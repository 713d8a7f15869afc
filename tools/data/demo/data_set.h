// The demo data set: all nine files the show reads, made by us.
#pragma once

#include <filesystem>
#include <string>

namespace kobrix::data {

// Writes KOBRIX01.RVX .. KOBRIX09.RVX into dir (created if needed).
// Returns false with a message naming the file and the problem.
bool MakeDataSet(const std::filesystem::path& dir, std::string& error);

}  // namespace kobrix::data
