// Steps of the show run in-process on a fresh machine.
#include <gtest/gtest.h>

#include <cstring>

#include "show/program.h"
#include "show/report.h"
#include "show/report_script.h"
#include "tests/show/show_testing.h"
#include "tests/testing.h"

namespace kobrix {
namespace {

using testing::Keys;
using testing::Rig;

Ticks Seconds(double s) { return static_cast<Ticks>(s * kTicksPerSecond); }

TEST(CaptionWait, EndsAtTheEighthSecondCountedAcrossTheMinute) {
  struct Case {
    double clock_s;    // time of day at the start
    double ends_at_s;  // the reading that ends the wait, as time of day
  };
  // 55 -> 03 of the next minute; 10 -> 18; a start late in its second still
  // waits for the 8th whole second after it.
  const Case cases[] = {{55.0, 63.0}, {10.0, 18.0}, {10.99, 18.0}, {59.5, 67.0}};
  for (const auto& c : cases) {
    Rig r({}, Seconds(c.clock_s));
    r.m.display.SetVideoMode(0x13);
    WaitForKeyOrTimeout(r.m);
    const double now = c.clock_s + static_cast<double>(r.host.Now()) / kTicksPerSecond;
    // The reading that ends it is followed by the loop's last poll, one
    // retrace wait: the wait returns within two periods of that second.
    EXPECT_GE(now, c.ends_at_s) << c.clock_s;
    EXPECT_LT(now, c.ends_at_s + 2 * 449.0 / 31468.75) << c.clock_s;
  }
}

TEST(CaptionWait, KeysWithACharacterEndItAndOthersAreTakenAndIgnored) {
  Rig r(Keys("Up@1,F5@2,z@3"), 0);
  r.m.display.SetVideoMode(0x13);
  WaitForKeyOrTimeout(r.m);
  EXPECT_GE(r.host.Now(), Seconds(3));
  EXPECT_LT(r.host.Now(), Seconds(3) + kPeriodText + kRetraceLength);
  EXPECT_EQ(r.m.display.queued_keys(), 0u);
  EXPECT_EQ(r.Events("key").size(), 3u);
}

TEST(ShowCaption, EveryCaptionLeavesTheScreenAsItWas) {
  uint32_t seed = 12345;
  for (const ReportScene& scene : BuiltInReport().scenes) {
    std::vector<uint8_t> before(kScreenBytes);
    for (auto& b : before) {
      seed = seed * 1103515245u + 12345u;
      b = static_cast<uint8_t>(seed >> 24);
    }
    // A key waits, so the caption comes down at once.
    Rig r(Keys("k"));
    r.m.display.AllocateOffscreenBuffer();
    r.m.display.SetVideoMode(0x13);
    std::memcpy(r.m.display.Screen(), before.data(), kScreenBytes);
    const auto& c = scene.caption;
    ShowCaption(r.m, scene);
    EXPECT_EQ(std::memcmp(r.m.display.Screen(), before.data(), kScreenBytes), 0) << "box " << c.box;
    EXPECT_EQ(std::memcmp(r.m.display.Offscreen(), before.data(), kScreenBytes), 0) << "box " << c.box;
  }
}

// The headless host, keeping one row of the text frames it is given each time
// it changes, and optionally holding the last screen as a window does.
class ShownRows final : public Host {
 public:
  ShownRows(const std::string& keys, int row, Ticks hold = 0) : keys_(testing::Keys(keys), 0), row_(row), hold_(hold) {}
  Ticks Now() override { return keys_.Now(); }
  void SleepUntil(Ticks t) override { keys_.SleepUntil(t); }
  void Present(const FrameView& f) override {
    last_frame = f.time;
    if (f.mode != VideoMode::Text3) return;
    std::string row;
    for (int c = 0; c < kTextColumns; ++c) {
      row.push_back(static_cast<char>(f.picture[2 * ((row_ - 1) * kTextColumns + c)]));
    }
    if (rows.empty() || rows.back() != row) {
      rows.push_back(row);
      changed.push_back(f.picture_changed);
      since.push_back(f.time);
    }
  }
  std::optional<uint8_t> TakeArrivedKey() override { return keys_.TakeArrivedKey(); }
  Ticks NextKeyTime() override { return keys_.NextKeyTime(); }
  Ticks TimeOfDay() override { return keys_.TimeOfDay(); }
  Ticks LastScreenHold() const override { return hold_; }

  std::vector<std::string> rows;
  std::vector<bool> changed;  // the frame's picture_changed where the row changed
  std::vector<Ticks> since;   // when it changed
  Ticks last_frame = 0;

 private:
  HeadlessHost keys_;
  int row_;
  Ticks hold_;
};

TEST(Shutdown, AWindowHoldsTheLastScreenUntilAKeyOrThreeSeconds) {
  struct Case {
    const char* after_credit;  // a key typed this long after the credit line, or none
    double held_s;
  };
  // The time of the credit line, from a run that does not hold.
  ShownRows plain("1,2,1", 1);
  SilentMusic silent;
  {
    Machine m(plain, nullptr, testing::DemoData(), silent);
    ASSERT_EQ(RunProgram(m).code, 0);
  }
  const Ticks credit = plain.Now();
  EXPECT_LT(plain.last_frame, credit);  // a run that does not hold shows no frame of the last screen
  for (const Case c : {Case{nullptr, 3.0}, Case{"1.0", 1.0}}) {
    std::string keys = "1,2,1";
    if (c.after_credit) {
      keys += ",z@" + std::to_string(static_cast<double>(credit) / kTicksPerSecond + std::stod(c.after_credit));
    }
    ShownRows host(keys, 1, 3 * kTicksPerSecond);
    Machine m(host, nullptr, testing::DemoData(), silent);
    const RunOutcome out = RunProgram(m);
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(out.stdout_text, std::string(kCreditLine) + "\n");
    ASSERT_FALSE(host.rows.empty());
    EXPECT_EQ(host.rows.back().substr(0, std::strlen(kCreditLine)), kCreditLine);
    EXPECT_LT(host.since.back() - credit, kPeriodText + 1);  // on screen at the next retrace
    EXPECT_NEAR(static_cast<double>(host.Now() - credit) / kTicksPerSecond, c.held_s, 0.03) << keys;
    EXPECT_GE(host.last_frame + kPeriodText, host.Now());
  }
}

TEST(Shutdown, TheCreditLineStandsInTheTopRowDarkGreyOnBlack) {
  const auto run_dir = testing::DemoData();
  Rig r(Keys("1,2,1"), 0, run_dir);
  const RunOutcome out = RunProgram(r.m);
  ASSERT_EQ(out.code, 0) << out.stderr_text;
  const TextConsole& t = r.m.display.text();
  const std::string credit = kCreditLine;
  for (size_t i = 0; i < credit.size(); ++i) {
    ASSERT_EQ(t.CharAt(static_cast<int>(i), 0), static_cast<uint8_t>(credit[i]));
    ASSERT_EQ(t.AttrAt(static_cast<int>(i), 0), 0x08);
  }
  EXPECT_EQ(t.cursor_row, 1);
  EXPECT_EQ(t.cursor_col, 0);
  EXPECT_EQ(r.m.display.mode(), VideoMode::Text3);
}

}  // namespace
}  // namespace kobrix

namespace kobrix {
namespace {

std::string Row(const TextConsole& t, int row) {
  std::string s;
  for (int c = 0; c < kTextColumns; ++c) s.push_back(static_cast<char>(t.CharAt(c, row - 1)));
  return s;
}

TEST(SetupMenu, DrawsEachQuestionOverTheLastAndEchoesNothing) {
  // Stop at the second question: its rows stand over the first one's.
  testing::Rig second(testing::Keys("x,1"));
  EXPECT_EQ(RunProgram(second.m).code, 2);
  const TextConsole& t2 = second.m.display.text();
  EXPECT_EQ(Row(t2, 10), std::string(20, ' ') + "\xFE" "1\xFE 640x480x256 Colors (VESA) Enabled" +
                             std::string(8 + 15, ' '));
  EXPECT_EQ(Row(t2, 11), std::string(20, ' ') + "\xFE" "2\xFE Standard VGA Mode" + std::string(24 + 15, ' '));
  EXPECT_EQ(Row(t2, 12), std::string(80, ' '));

  testing::Rig r(testing::Keys("3,3,9,2,1"));
  RunSetupMenu(r.m);
  const TextConsole& t = r.m.display.text();
  EXPECT_EQ(Row(t, 6), std::string(9, ' ') + "F a X o N ' 9 4   K O B R I X X e N   P a R T Y   R e P o R T" +
                           std::string(10, ' '));
  EXPECT_EQ(Row(t, 8).substr(0, 79),
            std::string(20, ' ') + "[ K   O   L  -  D  R  A  V  E  N  S ]" + std::string(22, ' '));
  EXPECT_EQ(Row(t, 9), std::string(80, ' '));
  EXPECT_EQ(Row(t, 10).substr(0, 65),
            std::string(17, ' ') + "\xFE" "1\xFE The \"Tulvo makes me horny\" Mode" + std::string(13, ' '));
  EXPECT_EQ(Row(t, 11).substr(0, 65),
            std::string(17, ' ') + "\xFE" "2\xFE The \"It was Violent Hard-Core\" Mode" + std::string(9, ' '));
  EXPECT_EQ(Row(t, 12).substr(0, 64),
            std::string(17, ' ') + "\xFE" "3\xFE The \"It was so nice it makes me cry\" Mode" + std::string(2, ' '));
  struct Cell {
    int col, row;
    uint8_t attr;
  };
  const Cell cells[] = {{1, 1, 0x00},  {2, 1, 0x09},   {79, 5, 0x09}, {10, 6, 0x09}, {21, 8, 0x0F},
                        {18, 10, 0x0B}, {63, 10, 0x0B}, {18, 12, 0x0B}};
  for (const auto& c : cells) EXPECT_EQ(t.AttrAt(c.col - 1, c.row - 1), c.attr) << c.col << "," << c.row;
  EXPECT_EQ(t.cursor_col, 0);  // parked at the top left
  EXPECT_EQ(t.cursor_row, 0);
  EXPECT_EQ(r.m.settings.speed_class, '3');
  EXPECT_EQ(r.m.settings.video_path, VideoPath::Vga320);
  EXPECT_EQ(r.m.settings.mood, '1');
  EXPECT_EQ(r.m.settings.frame_delay, 9);
  EXPECT_EQ(t.attribute, 0x00);  // black on black for the rest of the run
}

TEST(SetupMenu, EachQuestionReachesTheFramesAfterTheKeyBeforeIt) {
  ShownRows host("2@0.5,x@1,2@1.5,3@2", 10);
  SilentMusic silent;
  Machine m(host, nullptr, ".", silent);
  m.display.SetVideoMode(3);
  RunSetupMenu(m);
  m.display.WaitRetrace();
  // The menu is drawn before the first retrace, so no blank screen comes before it.
  ASSERT_EQ(host.rows.size(), 3u);
  EXPECT_NE(host.rows[0].find("Slow PeeCee"), std::string::npos) << host.rows[0];
  EXPECT_NE(host.rows[1].find("640x480x256 Colors (VESA) Enabled"), std::string::npos) << host.rows[1];
  EXPECT_NE(host.rows[2].find("Tulvo makes me horny"), std::string::npos) << host.rows[2];
  for (const bool changed : host.changed) EXPECT_TRUE(changed);
}

}  // namespace
}  // namespace kobrix
