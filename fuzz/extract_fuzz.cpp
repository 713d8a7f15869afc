// kobrix-data extract over a fuzzed set: the input's first byte chooses the
// data file, the rest is that file from its first byte, alone in the set.
// Every picture, animation and module it can read is handed over in memory
// (nothing is coded or written: the work is extract's own), and each must be
// whole. A small set: a file holds only the records the input reaches, so
// an input is extracted in a millisecond, not in the second a whole set takes.
// The set holds a REPORT.TXT of two scenes (a page of two scenes goes through
// the same code as one of the built-in script's many, in a tenth of the time);
// with the first byte's top bit set it has none and plays the built-in script.
#include <cstdlib>
#include <string_view>

#include "fuzz/check_layout.h"
#include "fuzz/fuzz_context.h"
#include "show/report_script.h"
#include "tools/data/toolkit/extract.h"

using namespace kobrix;
namespace fs = std::filesystem;

namespace {

class Checked : public data::ExtractOutput {
 public:
  std::string Directory(const std::string& rel) override { return Named(rel); }
  std::string File(const std::string& rel, std::span<const uint8_t>) override { return Named(rel); }
  std::string Picture(const std::string& rel, int width, int height, std::span<const uint8_t> pixels,
                      const data::Rgb8Palette&, int transparent) override {
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * height) std::abort();
    if (transparent < data::kNoTransparency || transparent > 255) std::abort();
    return Named(rel);
  }
  std::string Animation(const std::string& rel, int width, int height, const std::vector<std::vector<uint8_t>>& frames,
                        const data::Rgb8Palette&, uint16_t, uint16_t delay_den) override {
    if (frames.empty() || frames.size() > 256 || delay_den == 0) std::abort();
    for (const std::vector<uint8_t>& f : frames) {
      if (f.size() != static_cast<size_t>(width) * height) std::abort();
    }
    return Named(rel);
  }

 private:
  // Every name is one of the layout's, relative and within OUT.
  static std::string Named(const std::string& rel) {
    if (rel.empty() || rel[0] == '/' || rel.find("..") != std::string::npos) std::abort();
    return "";
  }
};

// Two scenes that share a photo, a note the page must escape. The show takes
// the script when the input is a KOBRIX01.RVX that holds photo 0; else it is
// refused, and the page says so.
constexpr std::string_view kScript =
    "# two scenes\n"
    "[photo 0; box 1 at 22, 28] setting <off> & \"on\"\n"
    "FRIDAY NOON. FIVE OF US\n"
    "\n"
    "[photo 0; box 8 at 150, 90]\n"
    "THE FIRST DISK SWAP.\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int n = fuzz::CheckFileNumber(data[0]);
  // The set holds this input's file alone: the one before goes.
  static int before = 0;
  const fs::path set = fuzz::Data().path() / "set";
  std::error_code ec;
  if (before == 0) fs::create_directories(set);
  // REPORT.TXT as the selector has it.
  static bool script = false;
  if (const bool want = data[0] < 128; want != script) {
    if (want) {
      fuzz::Data().Write(("set/" + std::string(kReportScriptFile)).c_str(), 0,
                         {reinterpret_cast<const uint8_t*>(kScript.data()), kScript.size()});
    } else {
      fs::remove(set / kReportScriptFile, ec);
    }
    script = want;
  }
  if (before != 0 && before != n) fs::remove(set / DataFileName(before), ec);
  before = n;
  fuzz::Data().Write(("set/" + DataFileName(n)).c_str(), 0, {data + 1, size - 1});
  Checked output;
  data::ExtractOptions options;
  options.output = &output;
  std::vector<std::string> problems;
  data::Extract(set, fuzz::Data().path() / "out", options, problems);
  // The other eight files are missing: each is named.
  if (problems.size() < static_cast<size_t>(kDataFileCount - 1)) std::abort();
  return 0;
}
