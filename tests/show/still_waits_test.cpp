// What the show tells its host of the waits in which it only counts retraces
// (Host::HoldsStill): a window sleeps through the frames it names, so none of
// them may show anything new.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/host.h"
#include "show/machine.h"
#include "show/program.h"
#include "tests/show/show_testing.h"
#include "tests/testing.h"

namespace kobrix {
namespace {

using testing::DemoData;
using testing::Keys;

// The headless clock with the key script, and a watch on the still stretches.
class StillWatch final : public Host {
 public:
  StillWatch(std::vector<ScriptedKey> keys, Ticks clock) : keys_(std::move(keys)), clock_(clock) {}

  Ticks Now() override { return now_; }
  void SleepUntil(Ticks t) override { now_ = std::max(now_, t); }
  void HoldsStill(Ticks after, Ticks until) override {
    EXPECT_GE(until, after) << "at " << now_;
    EXPECT_GT(after, now_) << "a still stretch after a retrace that has been";
    after_ = after;
    until_ = until;
  }
  void Present(const FrameView& f) override {
    ++frames;
    if (f.time <= after_ || f.time > until_) return;
    ++still;
    if (f.picture_changed || f.colours_changed) changed.push_back(f.number);
  }
  std::optional<uint8_t> TakeArrivedKey() override {
    if (next_ >= keys_.size() || keys_[next_].time > now_) return std::nullopt;
    until_ = -1;  // the show may answer it
    return keys_[next_++].code;
  }
  Ticks NextKeyTime() override { return next_ < keys_.size() ? keys_[next_].time : kNoMoreKeys; }
  Ticks TimeOfDay() override { return (clock_ + now_) % (24 * 3600 * kTicksPerSecond); }
  Ticks HoldWhenKeysRunDry() const override { return 2 * kTicksPerSecond; }
  Ticks LastScreenHold() const override { return 3 * kTicksPerSecond; }

  int frames = 0, still = 0;
  std::vector<uint64_t> changed;  // frames said to repeat that did not

 private:
  std::vector<ScriptedKey> keys_;
  Ticks clock_;
  Ticks now_ = 0;
  size_t next_ = 0;
  Ticks after_ = 0, until_ = -1;
};

TEST(StillWaits, NoFrameSaidToRepeatShowsAnythingNew) {
  // Both paths to the end, with keys typed into holds, captions and the
  // menu's waits, on clocks that put the captions' second marks anywhere.
  const struct {
    const char* keys;
    Ticks clock;
  } runs[] = {
      {"2,2,1", 0},
      {"2,2,1,x@20.5,y@41.25,z@41.3", 12 * 3600 * kTicksPerSecond + 37 * kTicksPerHundredth},
      {"2,1,1,a@3,b@50", 23 * 3600 * kTicksPerSecond + 59 * 60 * kTicksPerSecond + 57 * kTicksPerSecond},
      {"3,2,3,q@30,r@30", 5 * kTicksPerSecond + 99 * kTicksPerHundredth},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.keys);
    StillWatch host(Keys(run.keys), run.clock);
    Trace no_trace;
    SilentMusic silent;
    Machine m(host, &no_trace, DemoData(), silent);
    m.display.set_check_marks(true);
    const RunOutcome out = RunProgram(m);
    EXPECT_EQ(out.code, 0) << out.stderr_text;
    EXPECT_EQ(host.changed, std::vector<uint64_t>{});
    // Most of the show is holds, captions and the menu.
    EXPECT_GT(host.still, host.frames / 2) << host.still << " of " << host.frames;
  }
}

}  // namespace
}  // namespace kobrix
