#include "tools/data/music/modules.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "tools/data/music/format.h"
#include "tools/data/music/songs.h"

#ifdef KOBRIX_HAVE_OPENMPT
#include <libopenmpt/libopenmpt.hpp>
#endif

namespace kobrix::data {

namespace {

struct Signature {
  std::string_view tag;
  int channels;
};
constexpr std::array<Signature, 5> kSignatures = {
    {{"M.K.", 4}, {"FLT4", 4}, {"6CHN", 6}, {"8CHN", 8}, {"OCTA", 8}}};

// Makes file bytes printable for a message. Quotes and backslashes are escaped as well, so the
// result can be read only one way; a zero byte shows as \x00.
std::string Quoted(const uint8_t* bytes, int n) {
  std::string out = "\"";
  for (int i = 0; i < n; ++i) {
    const uint8_t c = bytes[i];
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "\"";
}

}  // namespace

std::vector<uint8_t> MakeModule(int n) {
  switch (n) {
    case 5: return mod::Write(songs::Melancholy());
    case 6: return mod::Write(songs::Violence());
    case 7: return mod::Write(songs::Groove());
    case 8: return mod::Write(songs::Closing());
    default: return {};
  }
}

std::string CheckModule(std::span<const uint8_t> bytes) {
  const size_t size = bytes.size();
  if (size < static_cast<size_t>(mod::kHeaderBytes)) {
    return "too short for a module header (" + std::to_string(size) + " bytes, " +
           std::to_string(mod::kHeaderBytes) + " needed)";
  }
  const uint8_t* tag = bytes.data() + mod::kSignatureOffset;
  int channels = 0;
  for (const Signature& s : kSignatures)
    if (std::string_view(reinterpret_cast<const char*>(tag), 4) == s.tag) channels = s.channels;
  if (channels == 0) return "unknown module signature " + Quoted(tag, 4);

  // The player reads as many patterns as the highest entry anywhere in the
  // order table names, then the samples one after another.
  int patterns = 0;
  for (int i = 0; i < 128; ++i) patterns = std::max(patterns, bytes[952 + i] + 1);
  size_t need = mod::kHeaderBytes + static_cast<size_t>(patterns) * mod::kRows * channels * 4;
  for (int i = 0; i < mod::kMaxSamples; ++i) {
    const size_t at = 20 + 30 * i + 22;
    need += 2 * ((static_cast<size_t>(bytes[at]) << 8) | bytes[at + 1]);
  }
  if (size < need) {
    return "file ends " + std::to_string(need - size) + " bytes before its patterns and samples do (" +
           std::to_string(size) + " of " + std::to_string(need) + " bytes)";
  }

#ifdef KOBRIX_HAVE_OPENMPT
  // The library's probe of the whole file, as the show decides whether a
  // module plays (LoopingModule::Probe): no player is built, so no mixer or
  // resampler tables (some 10 ms for a process's first load).
  const int probed =
      openmpt::probe_file_header(openmpt::probe_file_header_flags_default2, bytes.data(), bytes.size(), bytes.size());
  if (probed != openmpt::probe_file_header_result_success) {
    return "the module library cannot load it: no module format it knows";
  }
#endif
  return "";
}

}  // namespace kobrix::data
