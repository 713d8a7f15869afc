/*
 * Finds the one gain that brings a run's sound to a target loudness. The plan is played into a
 * TimedMusic whose sink is the libebur128 meter instead of a file, so what is measured went
 * through the same rendering, volume and gain steps as any other TimedMusic. The measured figures
 * then become a gain in dB, limited by the true peak. Without the library, measuring fails with a
 * reason.
 */
#include "host/music/loudness.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "host/music/timed.h"

#ifdef KOBRIX_HAVE_EBUR128
#include <ebur128.h>
#endif

namespace kobrix {
namespace {

#ifdef KOBRIX_HAVE_EBUR128
// The samples as the run would write them, fed to the meter.
class Meter final : public TimedMusic {
 public:
  // ebur128_destroy takes the address of the pointer, hence the lambda. A failed init leaves a
  // null state, for which unique_ptr never calls the deleter.
  Meter(std::string interpolation, int rate, double gain)
      : TimedMusic(std::move(interpolation), rate),
        state_(ebur128_init(2, static_cast<unsigned long>(rate),
                            EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK),
               [](ebur128_state* s) { ebur128_destroy(&s); }) {
    SetGain(gain);
  }
  ebur128_state* state() const { return state_.get(); }
  bool failed() const { return failed_; }

 private:
  void Write(std::span<const int16_t> interleaved) override {
    if (ebur128_add_frames_short(state_.get(), interleaved.data(), interleaved.size() / 2) != EBUR128_SUCCESS) {
      failed_ = true;
    }
  }
  // RenderTo asks this before each chunk, so Write is not reached with a null state and rendering
  // ends at the first failure.
  bool Accepting() const override { return state_ && !failed_; }

  std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> state_;
  bool failed_ = false;
};
#endif

}  // namespace

bool CanMeasureLoudness() {
#ifdef KOBRIX_HAVE_EBUR128
  return true;
#else
  return false;
#endif
}

bool MeasureLoudness(const MusicPlan& plan, const std::string& interpolation, int rate, int volume, double gain,
                     Loudness& out, std::string& error) {
#ifdef KOBRIX_HAVE_EBUR128
  Meter meter(interpolation, rate, gain);
  if (!meter.state()) {
    error = "cannot measure the loudness: out of memory";
    return false;
  }
  // Must come before PlayPlan, which does all the rendering.
  meter.SetVolume(volume);
  PlayPlan(plan, meter);
  double integrated = 0, range = 0, peak = 0;
  for (unsigned c = 0; c < 2 && !meter.failed(); ++c) {
    double p = 0;
    if (ebur128_true_peak(meter.state(), c, &p) != EBUR128_SUCCESS) break;
    peak = std::max(peak, p);
  }
  if (meter.failed() || ebur128_loudness_global(meter.state(), &integrated) != EBUR128_SUCCESS ||
      ebur128_loudness_range(meter.state(), &range) != EBUR128_SUCCESS) {
    error = "cannot measure the loudness";
    return false;
  }
  out.integrated = integrated;
  out.range = range;
  // The meter gives the peak as a linear amplitude: 0.5 becomes about -6.0 dBTP. Zero has no
  // logarithm, so silence is set to minus infinity by hand.
  out.true_peak = peak > 0 ? 20 * std::log10(peak) : -HUGE_VAL;
  return true;
#else
  (void)plan, (void)interpolation, (void)rate, (void)volume, (void)gain, (void)out;
  error = "this build cannot measure loudness (it has no libebur128)";
  return false;
#endif
}

// Divided by 20, not 10, because the gain multiplies amplitudes: -20 dB gives 0.1.
double LoudnessGain::linear() const { return std::pow(10.0, db / 20); }

LoudnessGain GainFor(const Loudness& measured, double target) {
  LoudnessGain g;
  if (!std::isfinite(measured.integrated) || !std::isfinite(measured.true_peak)) return g;
  g.db = target - measured.integrated;
  // With a target of -14, a measured -20 LUFS and a peak of -4 dBTP, 6 dB are wanted but the
  // headroom is -1 - -4 = 3 dB. The gain becomes 3 dB, capped, and the sound ends at -17 LUFS.
  const double headroom = kLoudnessPeakCeiling - measured.true_peak;
  if (g.db > headroom) {
    g.db = headroom;
    g.capped = true;
  }
  return g;
}

std::optional<LoudnessGain> LoudnessGainForRun(const MusicPlan& plan, const std::string& interpolation, int rate,
                                               int volume, double target) {
  Loudness measured;
  std::string error;
  // Measured at gain 1.0 but at the run's volume, so the result is what has to be added after that
  // volume.
  if (!MeasureLoudness(plan, interpolation, rate, volume, 1.0, measured, error)) {
    std::fprintf(stderr, "kobrix: --loudness: %s\n", error.c_str());
    return std::nullopt;
  }
  const LoudnessGain gain = GainFor(measured, target);
  if (!std::isfinite(measured.integrated)) {
    std::fprintf(stderr, "kobrix: --loudness: the show's sound is silent; it stays so\n");
  } else if (gain.capped) {
    std::fprintf(stderr, "kobrix: --loudness %s: the show's sound reaches only %s, raised %s to a true peak of %s\n",
                 DecibelText(target, "").c_str(), DecibelText(measured.integrated + gain.db, "LUFS").c_str(),
                 DecibelText(gain.db, "dB").c_str(), DecibelText(kLoudnessPeakCeiling, "dBTP").c_str());
  }
  return gain;
}

std::string DecibelText(double value, const char* unit) {
  if (!std::isfinite(value)) return std::string("-inf ") + unit;
  char text[48];
  std::snprintf(text, sizeof text, *unit ? "%.1f %s" : "%.1f", value, unit);
  return text;
}

}  // namespace kobrix
