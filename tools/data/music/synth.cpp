#include "tools/data/music/synth.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace kobrix::data::synth {

namespace {

constexpr int64_t kOne = int64_t{1} << 30;  // envelopes are Q30

// Sine table from a rational approximation (error below 0.2 %), so that no
// floating-point library decides the bytes.
const std::array<int32_t, 1024>& SineTable() {
  static const std::array<int32_t, 1024> table = [] {
    std::array<int32_t, 1024> t{};
    constexpr int64_t n = 512;
    for (int i = 0; i < 1024; ++i) {
      const int64_t p = i % 512;
      const int64_t q = p * (n - p);
      const int64_t num = 16 * q * 32767;
      const int64_t den = 5 * n * n - 4 * q;
      const int32_t v = static_cast<int32_t>((num + den / 2) / den);
      t[i] = i < 512 ? v : -v;
    }
    return t;
  }();
  return table;
}

// Per-sample factor of an exponential decay with the given half-life, Q30.
int64_t HalfLifeFactor(int samples) {
  const int64_t x = 744261118 / std::max(samples, 1);  // ln 2 in Q30 over the half-life
  const int64_t x2 = (x * x) >> 30;
  const int64_t x3 = (x2 * x) >> 30;
  return kOne - x + x2 / 2 - x3 / 6;
}

// An envelope falling from `from` towards `to` (both Q30) with a half-life.
class Glide {
 public:
  Glide(int64_t from, int64_t to, int half_life) : to_(to), rest_(from - to), factor_(HalfLifeFactor(half_life)) {}
  int64_t value() const { return to_ + rest_; }
  void Step() { rest_ = (rest_ * factor_) >> 30; }

 private:
  int64_t to_;
  int64_t rest_;
  int64_t factor_;
};

class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed) {}
  int Next() {  // -32768..32767
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<int>(state_ >> 16) - 32768;
  }

 private:
  uint32_t state_;
};

int64_t Q(int64_t value, int64_t q30) { return (value * q30) >> 30; }
int64_t Percent(int p) { return kOne / 100 * p; }

// Soft saturation of a Q15 value that may exceed full scale.
int64_t Saturate(int64_t x) {
  if (x >= 32768) return 21845;
  if (x <= -32768) return -21845;
  return x - (((x * x) >> 15) * x >> 15) / 3;
}

// Phase (16-bit) of a voice completing `cycles` turns every `span` samples.
uint32_t Phase(int64_t k, int64_t cycles, int64_t span) {
  return static_cast<uint32_t>((k * cycles * 65536) / span);
}

// Sum of harmonics 1..weights.size() of a fundamental phase, weights Q15.
int64_t Partials(uint32_t phase, const std::vector<int32_t>& weights) {
  int64_t sum = 0;
  uint32_t ph = phase;
  for (int32_t w : weights) {
    sum += static_cast<int64_t>(w) * Sine(ph);
    ph += phase;
  }
  return sum >> 15;
}

// Sawtooth (or, with odd_only, square-like) spectrum through a gentle
// low-pass: cutoff16 is the corner in sixteenths of a harmonic.
std::vector<int32_t> Spectrum(int count, int64_t cutoff16, int even_percent = 100) {
  std::vector<int32_t> w(count);
  const int64_t c2 = cutoff16 * cutoff16;
  for (int h = 1; h <= count; ++h) {
    int64_t v = 32768 * c2 / (h * (c2 + 256 * int64_t{h} * h));
    if (h % 2 == 0) v = v * even_percent / 100;
    w[h - 1] = static_cast<int32_t>(v);
  }
  return w;
}

// Scales to a peak of 120 with rounding half away from zero, fades the last
// `fade` samples of a one-shot sample, and starts it with a silent word.
mod::Sample Finish(const char* name, const std::vector<int64_t>& wave, int loop_start, int loop_length,
                   int volume, int fade = 0) {
  std::vector<int64_t> w = wave;
  if (w.size() % 2) w.push_back(loop_length ? w[loop_start] : 0);
  const int n = static_cast<int>(w.size());
  for (int i = 0; i < fade && i < n; ++i) w[n - 1 - i] = w[n - 1 - i] * i / fade;
  int64_t peak = 1;
  for (int64_t v : w) peak = std::max(peak, v < 0 ? -v : v);
  mod::Sample s;
  s.name = name;
  s.volume = volume;
  s.loop_start = loop_start;
  s.loop_length = loop_length;
  s.data.resize(n);
  for (int i = 0; i < n; ++i) {
    const int64_t v = w[i] * 120;
    const int64_t r = v >= 0 ? (v + peak / 2) / peak : -((-v + peak / 2) / peak);
    s.data[i] = static_cast<int8_t>(std::clamp<int64_t>(r, -127, 127));
  }
  // Players repeat the first word of a one-shot sample once it has ended.
  if (loop_length == 0 && n >= 2) s.data[0] = s.data[1] = 0;
  return s;
}

// Drum playback rates: at C-2 about 8287 samples a second, at C-3 twice that.
constexpr int64_t kRateC2 = 8287;
constexpr int64_t kRateC3 = 16574;
int64_t Increment(int64_t hertz, int64_t rate) { return hertz * 65536 / rate; }

// Six detuned square waves, the metallic core of hats and cymbals.
class Metal {
 public:
  int64_t Next() {
    static constexpr std::array<int64_t, 6> kHertz = {411, 609, 739, 1045, 1080, 1600};
    int64_t sum = 0;
    for (size_t i = 0; i < kHertz.size(); ++i) {
      phase_[i] += static_cast<uint32_t>(Increment(kHertz[i] * 2, kRateC3));
      sum += (phase_[i] & 0x8000) ? 5000 : -5000;
    }
    return sum;
  }

 private:
  std::array<uint32_t, 6> phase_{};
};

}  // namespace

int Sine(uint32_t phase) {
  const auto& t = SineTable();
  const uint32_t p = phase & 0xFFFF;
  const int a = t[p >> 6];
  const int b = t[((p >> 6) + 1) & 1023];
  return a + (((b - a) * static_cast<int>(p & 63)) >> 6);
}

mod::Sample Kick(bool hard) {
  const int length = hard ? 3600 : 2600;
  Glide pitch(kOne, 0, hard ? 150 : 110);
  Glide amp(kOne, 0, hard ? 1300 : 520);
  Noise noise(0x1234567u);
  const int64_t low = Increment(hard ? 48 : 46, kRateC2);
  const int64_t sweep = Increment(hard ? 210 : 150, kRateC2);
  std::vector<int64_t> w(length);
  uint32_t phase = 0;
  for (int k = 0; k < length; ++k) {
    int64_t v = Q(Sine(phase), amp.value());
    if (k < 24) v += noise.Next() * (24 - k) / 24 / 5;
    if (hard) v = Saturate(v * 3);
    w[k] = v * std::min(k + 1, 6) / 6;
    phase += static_cast<uint32_t>(low + Q(sweep, pitch.value()));
    pitch.Step();
    amp.Step();
  }
  return Finish(hard ? "kick hard" : "kick", w, 0, 0, 64, 300);
}

mod::Sample Snare() {
  const int length = 4000;
  Noise noise(0xBADC0DEu);
  Glide noise_env(kOne, 0, 700), body_env(kOne, 0, 380);
  int64_t lp = 0;
  uint32_t p1 = 0, p2 = 0;
  std::vector<int64_t> w(length);
  for (int k = 0; k < length; ++k) {
    const int64_t n = noise.Next();
    lp += (n - lp) >> 3;
    const int64_t body = Sine(p1) + Sine(p2) / 2;
    w[k] = Q((n - lp) * 7 / 10, noise_env.value()) + Q(body * 8 / 10, body_env.value());
    p1 += static_cast<uint32_t>(Increment(185, kRateC3));
    p2 += static_cast<uint32_t>(Increment(330, kRateC3));
    noise_env.Step();
    body_env.Step();
  }
  return Finish("snare", w, 0, 0, 64, 400);
}

mod::Sample Clap() {
  const int length = 3600;
  Noise noise(0xC1A9u);
  int64_t lp = 0, lp2 = 0;
  std::vector<int64_t> w(length);
  Glide tail(kOne, 0, 520);
  for (int k = 0; k < length; ++k) {
    const int64_t n = noise.Next();
    lp += (n - lp) >> 1;
    lp2 += (lp - lp2) >> 4;
    const int64_t band = lp - lp2;
    int64_t env;
    if (k < 540) {
      const int burst = k % 180;
      env = kOne * (180 - burst) / 180;
    } else {
      env = tail.value();
      tail.Step();
    }
    w[k] = Q(band, env);
  }
  return Finish("clap", w, 0, 0, 64, 300);
}

mod::Sample Hat(bool open) {
  const int length = open ? 6000 : 1400;
  Noise noise(open ? 0x0FE7u : 0xC105Eu);
  Metal metal;
  Glide env(kOne, 0, open ? 1500 : 230);
  int64_t lp = 0, lp2 = 0;
  std::vector<int64_t> w(length);
  for (int k = 0; k < length; ++k) {
    const int64_t x = metal.Next() + noise.Next() / 2;
    lp += (x - lp) >> 1;
    const int64_t hp = x - lp;
    lp2 += (hp - lp2) >> 1;
    w[k] = Q(hp - lp2 / 2, env.value()) * std::min(k + 1, 4) / 4;
    env.Step();
  }
  return Finish(open ? "hat open" : "hat", w, 0, 0, 64, open ? 800 : 200);
}

mod::Sample Crash() {
  const int length = 12000;
  Noise noise(0xC4A54u);
  Metal metal;
  Glide env(kOne, 0, 3000);
  int64_t lp = 0;
  std::vector<int64_t> w(length);
  for (int k = 0; k < length; ++k) {
    const int64_t x = metal.Next() / 2 + noise.Next();
    lp += (x - lp) >> 2;
    w[k] = Q(x - lp, env.value()) * std::min(k + 1, 8) / 8;
    env.Step();
  }
  return Finish("crash", w, 0, 0, 64, 2000);
}

namespace {

// A bass of one 128-sample cycle whose low-pass closes while it sounds:
// `attack` cycles of changing tone, then two cycles that loop.
struct BassShape {
  const char* name;
  int attack_cycles;
  int64_t cutoff_from16, cutoff_to16;
  int cutoff_half_life;
  int even_percent;
  int sub_percent;
  int drive;  // 0 = clean
};

mod::Sample MakeBass(const BassShape& b) {
  const int attack = b.attack_cycles * 128;
  const int length = attack + 256;
  Glide cutoff(b.cutoff_from16 << 20, b.cutoff_to16 << 20, b.cutoff_half_life);
  Glide amp(kOne, Percent(80), 900);
  std::vector<int32_t> weights;
  std::vector<int64_t> w(length);
  for (int k = 0; k < length; ++k) {
    if (k <= attack && k % 16 == 0) weights = Spectrum(40, cutoff.value() >> 20, b.even_percent);
    const uint32_t ph = Phase(k, 1, 128);
    int64_t v = Partials(ph, weights) + Sine(ph) * b.sub_percent / 100;
    v = Q(v, amp.value());
    if (b.drive) v = Saturate(v * b.drive / 4);
    w[k] = v;
    if (k < attack) {
      cutoff.Step();
      amp.Step();
    }
  }
  return Finish(b.name, w, attack, 256, 64);
}

}  // namespace

mod::Sample PluckBass() { return MakeBass({"bass pluck", 20, 26 * 16, 4 * 16, 350, 100, 40, 0}); }
mod::Sample SoftBass() { return MakeBass({"bass soft", 16, 6 * 16, 2 * 16 + 8, 600, 100, 80, 0}); }
mod::Sample HardBass() { return MakeBass({"bass hard", 12, 30 * 16, 7 * 16, 300, 30, 30, 10}); }

mod::Sample LeadVoice(Lead kind) {
  // Two voices a seventh of a semitone apart over a 4096-sample loop give
  // a slow chorus; the head is brighter (or, for brass, swells).
  const int head = kind == Lead::kBrass ? 1024 : 512;
  const int span = 4096;
  const int length = head + span;
  const int count = 15;
  int64_t from16 = 16 * 16, to16 = 9 * 16;
  int even = 20;
  if (kind == Lead::kBrass) from16 = 3 * 16, to16 = 10 * 16, even = 100;
  std::vector<int32_t> weights;
  const std::vector<int32_t> flute = {32767, 8000, 3600, 1400, 500};
  std::vector<int64_t> w(length);
  for (int k = 0; k < length; ++k) {
    const int t = std::min(k, head);
    if (kind == Lead::kFlute) {
      weights = flute;
    } else if (k <= head && k % 16 == 0) {
      weights = Spectrum(count, from16 + (to16 - from16) * t / head, even);
    }
    int64_t v = Partials(Phase(k, 128, span), weights) + Partials(Phase(k, 129, span), weights) / 2;
    if (kind == Lead::kFlute) v = v * std::min(k + 1, 400) / 400;
    w[k] = v;
  }
  const char* name = kind == Lead::kSquare ? "lead square" : kind == Lead::kFlute ? "lead flute" : "lead brass";
  return Finish(name, w, head, span, 64);
}

mod::Sample BellVoice(Bell kind) {
  // Two-operator FM: the index and the level fall to a sustain that loops.
  const int head = 3072;
  const int length = head + 64;
  const bool glass = kind == Bell::kGlass;
  Glide index(glass ? 16000 << 10 : 19000 << 10, glass ? 3000 << 10 : 4600 << 10, glass ? 500 : 280);
  Glide amp(kOne, Percent(glass ? 22 : 32), glass ? 1200 : 800);
  const uint32_t ratio = glass ? 3 : 1;
  std::vector<int64_t> w(length);
  for (int k = 0; k < length; ++k) {
    const uint32_t pc = Phase(k, 1, 32);
    const int64_t mod = (static_cast<int64_t>(Sine(pc * ratio)) * (index.value() >> 10)) >> 15;
    int64_t v = Sine(pc + static_cast<uint32_t>(mod));
    if (!glass) v += Sine(pc * 2) / 6;
    w[k] = Q(v, amp.value()) * std::min(k + 1, 12) / 12;
    if (k < head) {
      index.Step();
      amp.Step();
    }
  }
  return Finish(glass ? "bell glass" : "bell piano", w, head, 64, 64);
}

mod::Sample PadChord(bool minor) {
  // Root, third and fifth in just intonation over a 5120-sample loop, each
  // doubled one cycle sharper for a slow shimmer, with a sub octave.
  const int head = 2048;
  const int span = 5120;
  const int length = head + span;
  const std::array<int64_t, 3> tones = {80, minor ? 96 : 100, 120};
  const std::array<int, 3> level = {100, 80, 75};
  const std::vector<int32_t> weights = Spectrum(10, 5 * 16);
  std::vector<int64_t> w(length);
  for (int k = 0; k < length; ++k) {
    int64_t v = Partials(Phase(k, 40, span), weights) / 2;
    for (int i = 0; i < 3; ++i) {
      v += (Partials(Phase(k, tones[i], span), weights) + Partials(Phase(k, tones[i] + 1, span), weights)) *
           level[i] / 100;
    }
    if (k < head) v = v * k / head * k / head;
    w[k] = v;
  }
  return Finish(minor ? "pad minor" : "pad major", w, head, span, 64);
}

mod::Sample KeysChord(bool minor) {
  // An organ-like chord with a percussive start that settles to a loop.
  const int head = 2048;
  const int span = 2560;
  const int length = head + span;
  const std::array<int64_t, 3> tones = {40, minor ? 48 : 50, 60};
  const std::vector<int32_t> body = {32767, 19000, 13000, 8000, 0, 4000, 0, 3000};
  const std::vector<int32_t> click = {0, 6000, 9000, 9000, 7000, 6000, 5000, 4000};
  Glide amp(kOne, Percent(45), 500);
  Glide bright(kOne, 0, 150);
  std::vector<int64_t> w(length);
  for (int k = 0; k < length; ++k) {
    int64_t v = 0;
    for (int64_t tone : tones) {
      const uint32_t ph = Phase(k, tone, span);
      v += Partials(ph, body) + Q(Partials(ph, click), bright.value());
    }
    w[k] = Q(v, amp.value()) * std::min(k + 1, 16) / 16;
    if (k < head) {
      amp.Step();
      bright.Step();
    }
  }
  return Finish(minor ? "keys minor" : "keys major", w, head, span, 64);
}

mod::Sample Hoover() {
  // Five saws spread over a quarter tone and a sub octave: the rave stab.
  const int span = 4096;
  const std::array<int64_t, 5> voices = {64, 63, 65, 62, 66};
  const std::vector<int32_t> weights = Spectrum(14, 9 * 16);
  std::vector<int64_t> w(span);
  for (int k = 0; k < span; ++k) {
    int64_t v = Partials(Phase(k, 32, span), weights) * 6 / 10;
    for (int64_t m : voices) v += Partials(Phase(k, m, span), weights);
    w[k] = v;
  }
  return Finish("hoover", w, 0, span, 64);
}

mod::Sample Strings() {
  const int head = 2048;
  const int span = 8192;
  const int length = head + span;
  const std::vector<int32_t> weights = Spectrum(12, 6 * 16);
  std::vector<int64_t> w(length);
  for (int k = 0; k < length; ++k) {
    int64_t v = Partials(Phase(k, 128, span), weights) + Partials(Phase(k, 129, span), weights) +
                Partials(Phase(k, 127, span), weights) * 7 / 10;
    if (k < head) v = v * k / head;
    w[k] = v;
  }
  return Finish("strings", w, head, span, 64);
}

}  // namespace kobrix::data::synth
