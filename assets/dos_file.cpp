#include "assets/dos_file.h"

#include <cerrno>
#include <cstring>

namespace kobrix {

uint16_t FileSystem::TakeIoResult() {
  const uint16_t code = pending_;
  pending_ = 0;
  detail_.clear();
  return code;
}

void FileSystem::Fail(uint16_t code, std::string detail) {
  pending_ = code;
  detail_ = std::move(detail);
}

DosFile::~DosFile() {
  if (file_) std::fclose(file_);
}

void DosFile::Open(std::string_view name) {
  if (file_) Close();
  name_ = std::string(name);
  const auto path = fs_.PathOf(name);
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) {
    fs_.Fail(kErrorFileNotOpen, name_ + ": cannot open " + path.string() + " (" + std::strerror(errno) + ")");
  }
}

bool DosFile::CheckOpen(const char* operation) {
  if (file_) return true;
  fs_.Fail(kErrorFileNotOpen, name_ + ": " + operation + " on a file that did not open");
  return false;
}

void DosFile::Seek(int64_t position) {
  if (!CheckOpen("seek")) return;
  if (position < 0 || std::fseek(file_, static_cast<long>(position), SEEK_SET) != 0) {
    fs_.Fail(kErrorReadPastEnd, name_ + ": cannot seek to " + std::to_string(position));
  }
}

size_t DosFile::ReadUpTo(void* buf, size_t n) {
  if (!CheckOpen("read")) return 0;
  return std::fread(buf, 1, n, file_);
}

size_t DosFile::Read(void* buf, size_t n) {
  if (!file_) return ReadUpTo(buf, n);
  const long at = std::ftell(file_);
  const size_t got = std::fread(buf, 1, n, file_);
  if (got < n) {
    fs_.Fail(kErrorReadPastEnd, name_ + ": file ends early: read of " + std::to_string(n) + " bytes at offset " +
                                    std::to_string(at) + " got " + std::to_string(got));
  }
  return got;
}

void DosFile::Close() {
  if (!CheckOpen("close")) return;
  std::fclose(file_);
  file_ = nullptr;
}

}  // namespace kobrix
