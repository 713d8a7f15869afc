/*
 * Checks the module generator and the module checker against each other and against libopenmpt.
 * Generated modules must pass the checker, come out identical on a second call, and play through
 * the library long enough, loud enough and on all their channels. Damaged copies of one generated
 * module then show which words the checker's message must contain. A last test runs the checker
 * over a directory of module files, and is skipped where that directory does not exist.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <libopenmpt/libopenmpt.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/testing.h"
#include "tools/data/music/modules.h"

namespace kobrix::data {
namespace {

struct Made {
  int n;
  const char* signature;
  int channels;
};
constexpr Made kMade[] = {{5, "FLT4", 4}, {6, "6CHN", 6}, {7, "M.K.", 4}, {8, "8CHN", 8}};

// The four signature bytes sit at offsets 1080 to 1083, so anything under 1084 bytes gives an
// empty string instead of reading past the end.
std::string SignatureOf(const std::vector<uint8_t>& bytes) {
  return bytes.size() < 1084 ? "" : std::string(bytes.begin() + 1080, bytes.begin() + 1084);
}

TEST(MakeModule, PlaysAMinuteOrMoreOnEveryChannelWithoutClipping) {
  for (const Made& made : kMade) {
    SCOPED_TRACE("KOBRIX0" + std::to_string(made.n));
    const std::vector<uint8_t> bytes = MakeModule(made.n);
    EXPECT_EQ(SignatureOf(bytes), made.signature);
    EXPECT_EQ(CheckModule(bytes), "");
    EXPECT_EQ(MakeModule(made.n), bytes);

    std::ostringstream log;
    openmpt::module m(bytes, log);
    // Fatal on a mismatch, because the loops below index channels by the table's count.
    ASSERT_EQ(m.get_num_channels(), made.channels);
    EXPECT_GE(m.get_duration_seconds(), 60.0);

    // Every channel gets notes somewhere in the song as it is played.
    std::vector<bool> used(made.channels, false);
    // Walks the order list rather than the stored patterns, so notes in a pattern that is never
    // played do not count.
    for (int32_t order = 0; order < m.get_num_orders(); ++order) {
      const int32_t pattern = m.get_order_pattern(order);
      for (int32_t row = 0; row < m.get_pattern_num_rows(pattern); ++row)
        for (int32_t ch = 0; ch < made.channels; ++ch)
          if (m.get_pattern_row_channel_command(pattern, row, ch, openmpt::module::command_note) != 0) used[ch] = true;
    }
    for (int32_t ch = 0; ch < made.channels; ++ch) EXPECT_TRUE(used[ch]) << "channel " << ch;

    // Audible all through, and never past full scale.
    constexpr int kRate = 22050;
    // One second of sound per channel, so each full read below is one second of the song.
    std::vector<float> left(kRate), right(kRate);
    double sum = 0, peak = 0;
    size_t frames = 0;
    int quiet_seconds = 0;
    while (size_t got = m.read(kRate, left.size(), left.data(), right.data())) {
      double second = 0;
      for (size_t i = 0; i < got; ++i) {
        second += left[i] * left[i] + right[i] * right[i];
        peak = std::max({peak, std::fabs(double(left[i])), std::fabs(double(right[i]))});
      }
      // The sum covers two channels, hence twice the frames. A shorter last read is not judged, as
      // a fading end would count as a quiet second.
      if (got == left.size() && std::sqrt(second / (2.0 * got)) < 0.01) ++quiet_seconds;
      sum += second;
      frames += got;
    }
    const double rms = std::sqrt(sum / (2.0 * frames));
    EXPECT_GT(rms, 0.05);
    EXPECT_LT(peak, 1.0);
    EXPECT_LE(quiet_seconds, 1);
  }
}

TEST(MakeModule, OnlyTheFourModulesOfTheSet) {
  EXPECT_TRUE(MakeModule(4).empty());
  EXPECT_TRUE(MakeModule(9).empty());
}

TEST(CheckModule, NamesWhatIsWrong) {
  const std::vector<uint8_t> good = MakeModule(7);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    std::vector<std::string> expected;  // all must appear; none for a good file
  };
  // Byte counts follow from the layout: cut to its 1084-byte header, the file lacks everything
  // after it. The order table is bytes 952 to 1079; raising its last entry to one above the
  // highest pattern calls for 64 rows * 4 channels * 4 bytes = 1024 more.
  const std::vector<Case> cases = {
      {"good", [](auto&) {}, {}},
      {"empty", [](auto& b) { b.clear(); }, {"too short", "0 bytes"}},
      {"shorter than the header", [](auto& b) { b.resize(1083); }, {"too short", "1083 bytes"}},
      {"header only", [&](auto& b) { b.resize(1084); }, {std::to_string(good.size() - 1084) + " bytes before"}},
      {"last bytes of a sample missing", [](auto& b) { b.resize(b.size() - 100); }, {"100 bytes before"}},
      {"one pattern more in the order table than in the file",
       [](auto& b) { b[952 + 127] = static_cast<uint8_t>(*std::max_element(b.begin() + 952, b.begin() + 1080) + 1); },
       {std::to_string(64 * 4 * 4) + " bytes before"}},
      {"unknown signature", [](auto& b) { std::copy_n("ABCD", 4, b.begin() + 1080); }, {"signature \"ABCD\""}},
      {"unprintable signature", [](auto& b) { std::fill_n(b.begin() + 1080, 4, 0); },
       {"signature \"\\x00\\x00\\x00\\x00\""}},
      {"refused by the player", [](auto& b) {
         // Sets finetune and volume in all 31 sample headers, volume 200 being above the format's
         // 64. Sample lengths stay as they were, so the size still adds up and the refusal has to
         // come from the library.
         for (int i = 0; i < 31; ++i) b[20 + 30 * i + 24] = 0xFF, b[20 + 30 * i + 25] = 200;
       }, {"module library"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    c.change(bytes);
    const std::string problem = CheckModule(bytes);
    if (c.expected.empty()) EXPECT_EQ(problem, "");
    else EXPECT_NE(problem, "");
    for (const std::string& e : c.expected) EXPECT_NE(problem.find(e), std::string::npos) << problem;
  }
}

TEST(CheckModule, AcceptsModulesMadeElsewhere) {
  const char* source = std::getenv("KOBRIX_SOURCE_DIR");
  // An unset or empty variable falls back to the path compiled in.
  const std::filesystem::path dir =
      std::filesystem::path(source && *source ? source : KOBRIX_SOURCE_ROOT) / ".." / "shared" / "testdata" / "modules";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no modules at " << dir;
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".md") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::vector<uint8_t> bytes = testing::ReadFile(entry.path());
    const std::string sig = SignatureOf(bytes);
    const std::string problem = CheckModule(bytes);
    if (sig == "M.K." || sig == "FLT4" || sig == "6CHN" || sig == "8CHN" || sig == "OCTA") {
      EXPECT_EQ(problem, "");
      ++checked;
    } else {
      EXPECT_NE(problem.find("unknown module signature"), std::string::npos) << problem;
    }
  }
  // Fails if the directory held no file with an accepted signature, so the test cannot pass
  // without checking one.
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace kobrix::data
