// The capture's AAC coders and tools side by side at its 256 kb/s: for each of
// the demo data set's four modules (60 s each, as the capture renders them at
// 48 kHz), the CPU time to encode and the noise-to-signal ratio of the decoded
// sound against the source (lower is closer): over the whole, loudness
// weighted (both through the K-weighting filter of loudness meters, so the
// noise counts as much as it is heard), and the 99th percentile of the
// weighted ratio in blocks of 1024 and of 128 samples that hold sound (where
// a tool's local harm shows: the short blocks catch noise spread ahead of an
// attack). Prints one line per module and setting.
//
//   build/release/bench/capture/aac_coder_bench [SECONDS]
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "assets/data_files.h"
#include "bench/scratch_dir.h"
#include "host/music/looping_module.h"

namespace {

// Counts only the calling thread's CPU time, so work a codec did on other threads would not show.
// The clock's start means nothing by itself; callers subtract two readings.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Coded {
  std::vector<float> decoded;  // interleaved, the encoder's delay removed
  // Time inside the encoder's send and receive calls only; filling frames and decoding stay
  // outside the readings.
  double cpu_s = 0;
};

struct Setting {
  const char* name;
  const char* coder;
  int pns, is, ms, tns;  // the encoder's tools: 1 on, 0 off, -1 its default
};

// The K-weighting filter at 48 kHz (a shelf up above 1.5 kHz, then a high-pass
// at 38 Hz), one channel of interleaved stereo.
std::vector<double> KWeighted(const std::vector<float>& in) {
  std::vector<double> out(in.size());
  // Each channel runs on its own with its filter memory starting at zero, stepping by two through
  // the interleaved samples.
  for (size_t c = 0; c < 2; ++c) {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0, u1 = 0, u2 = 0;
    for (size_t i = c; i < in.size(); i += 2) {
      const double x = in[i];
      // The shelf's output y feeds the high-pass below, so y1 and y2 serve as both the shelf's
      // past outputs and the high-pass's past inputs.
      const double y = 1.53512485958697 * x - 2.69169618940638 * x1 + 1.19839281085285 * x2 + 1.69065929318241 * y1 -
                       0.73248077421585 * y2;
      // The weights 1, -2, 1 on y sum to zero, so a constant offset in the sound dies away.
      const double u = y - 2 * y1 + y2 + 1.99004745483398 * u1 - 0.99007225036621 * u2;
      // Older values are overwritten first: x2 must take x1 before x1 takes x, or both would hold
      // the newest sample.
      x2 = x1, x1 = x, y2 = y1, y1 = y, u2 = u1, u1 = u;
      out[i] = u;
    }
  }
  return out;
}

Coded EncodeAndDecode(const std::vector<float>& source, const Setting& setting) {
  Coded out;
  const AVCodec* enc = avcodec_find_encoder(AV_CODEC_ID_AAC);
  const AVCodec* dec = avcodec_find_decoder(AV_CODEC_ID_AAC);
  AVCodecContext* e = avcodec_alloc_context3(enc);
  AVCodecContext* d = avcodec_alloc_context3(dec);
  e->sample_rate = 48000;
  e->time_base = {1, 48000};
  av_channel_layout_default(&e->ch_layout, 2);
  e->sample_fmt = AV_SAMPLE_FMT_FLTP;
  e->bit_rate = 256000;
  e->profile = FF_PROFILE_AAC_LOW;
  av_opt_set(e->priv_data, "aac_coder", setting.coder, 0);
  // A tool at -1 is not set at all, which leaves the encoder's own default. These options must be
  // in place before avcodec_open2, which configures the coder from them.
  if (setting.pns >= 0) av_opt_set_int(e->priv_data, "aac_pns", setting.pns, 0);
  if (setting.is >= 0) av_opt_set_int(e->priv_data, "aac_is", setting.is, 0);
  if (setting.ms >= 0) av_opt_set_int(e->priv_data, "aac_ms", setting.ms, 0);
  if (setting.tns >= 0) av_opt_set_int(e->priv_data, "aac_tns", setting.tns, 0);
  if (avcodec_open2(e, enc, nullptr) < 0) std::exit(1);
  d->sample_rate = 48000;
  av_channel_layout_default(&d->ch_layout, 2);
  // The packets carry no stream header, so the decoder gets the encoder's configuration here. The
  // copy comes from FFmpeg's allocator because the decoder's context frees it, and the zeroed
  // padding allows for parsers that read past the end.
  if (e->extradata) {
    d->extradata = static_cast<uint8_t*>(av_mallocz(e->extradata_size + AV_INPUT_BUFFER_PADDING_SIZE));
    std::copy_n(e->extradata, e->extradata_size, d->extradata);
    d->extradata_size = e->extradata_size;
  }
  if (avcodec_open2(d, dec, nullptr) < 0) std::exit(1);
  AVFrame* f = av_frame_alloc();
  AVFrame* g = av_frame_alloc();
  AVPacket* p = av_packet_alloc();
  const size_t frames = source.size() / 2;
  // Known only once the encoder is open, and counted in samples per channel.
  const int delay = e->initial_padding;
  std::vector<float> decoded;
  // Moves every packet that is ready through the decoder. A negative result ends it: the encoder
  // wants more input or, after the flush, has nothing left.
  auto drain = [&] {
    while (true) {
      const double t0 = CpuSeconds();
      const int r = avcodec_receive_packet(e, p);
      out.cpu_s += CpuSeconds() - t0;
      if (r < 0) break;
      avcodec_send_packet(d, p);
      av_packet_unref(p);
      while (avcodec_receive_frame(d, g) >= 0) {
        // Decoded sound comes as one plane per channel and is interleaved again to line up with
        // the source.
        const auto* l = reinterpret_cast<const float*>(g->data[0]);
        const auto* r2 = reinterpret_cast<const float*>(g->data[1]);
        for (int i = 0; i < g->nb_samples; ++i) {
          decoded.push_back(l[i]);
          decoded.push_back(r2[i]);
        }
      }
    }
  };
  for (size_t at = 0; at < frames; at += static_cast<size_t>(e->frame_size)) {
    f->format = AV_SAMPLE_FMT_FLTP;
    f->sample_rate = 48000;
    av_channel_layout_copy(&f->ch_layout, &e->ch_layout);
    // The last frame may be short: 60 s is 2880000 samples per channel, and at 1024 a frame that
    // leaves 512 for the last.
    f->nb_samples = static_cast<int>(std::min<size_t>(e->frame_size, frames - at));
    // Allocates from the format, layout and sample count, so those come first. The unref after
    // sending resets them, which is why each pass sets them again.
    av_frame_get_buffer(f, 0);
    auto* l = reinterpret_cast<float*>(f->data[0]);
    auto* r = reinterpret_cast<float*>(f->data[1]);
    for (int i = 0; i < f->nb_samples; ++i) {
      l[i] = source[2 * (at + i)];
      r[i] = source[2 * (at + i) + 1];
    }
    f->pts = static_cast<int64_t>(at);
    const double t0 = CpuSeconds();
    avcodec_send_frame(e, f);
    out.cpu_s += CpuSeconds() - t0;
    av_frame_unref(f);
    drain();
  }
  // A null frame tells the encoder that the input has ended, so the drain after it gets the
  // packets still held back.
  avcodec_send_frame(e, nullptr);
  drain();
  // Doubled because the samples are interleaved stereo; without this cut the decoded sound would
  // lag the source and the lag would count as noise.
  const size_t skip = 2 * static_cast<size_t>(delay);
  if (decoded.size() > skip) out.decoded.assign(decoded.begin() + static_cast<std::ptrdiff_t>(skip), decoded.end());
  av_frame_free(&f);
  av_frame_free(&g);
  av_packet_free(&p);
  avcodec_free_context(&e);
  avcodec_free_context(&d);
  return out;
}

// What follows "fast-" names the tools switched off; those at -1 keep their defaults.
const Setting kSettings[] = {
    {"twoloop", "twoloop", -1, -1, -1, -1}, {"fast", "fast", -1, -1, -1, -1},
    {"fast-tns", "fast", -1, -1, -1, 0},    {"fast-pns", "fast", 0, -1, -1, -1},
    {"fast-is", "fast", -1, 0, -1, -1},     {"fast-ms", "fast", -1, -1, 0, -1},
    {"fast-tns-ms", "fast", -1, -1, 0, 0},  {"fast-tns-pns-is", "fast", 0, 0, -1, 0},
    {"fast-all", "fast", 0, 0, 0, 0},
};

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
  av_log_set_level(AV_LOG_ERROR);
  const auto& data = kobrix::bench::DemoData();
  std::printf("%-13s %-15s %8s %8s %10s %10s %10s %10s\n", "module", "setting", "cpu_s", "x_real", "nsr_db", "k_nsr_db",
              "k_p99_db", "k_p99_128");
  for (int n = 1; n <= kobrix::kDataFileCount; ++n) {
    if (!kobrix::IsModuleFile(n)) continue;
    const std::string name = kobrix::DataFileName(n);
    std::string error;
    auto module = kobrix::LoopingModule::Load(data / name, "linear", error);
    if (!module) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    std::vector<int16_t> pcm(2 * static_cast<size_t>(seconds * 48000));
    module->Render(48000, pcm);
    std::vector<float> source(pcm.size());
    for (size_t i = 0; i < pcm.size(); ++i) source[i] = static_cast<float>(pcm[i]) / 32768.0f;
    // The source is the same for every setting, so it is filtered once per module.
    const std::vector<double> heard = KWeighted(source);
    for (const Setting& setting : kSettings) {
      const Coded c = EncodeAndDecode(source, setting);
      const size_t n = std::min(c.decoded.size(), source.size());
      double noise = 0, signal = 0;
      for (size_t i = 0; i < n; ++i) {
        const double diff = static_cast<double>(c.decoded[i]) - source[i];
        noise += diff * diff;
        signal += static_cast<double>(source[i]) * source[i];
      }
      // The filter is linear, so filtering the difference gives the same as subtracting two
      // filtered sounds.
      std::vector<float> difference(n);
      for (size_t i = 0; i < n; ++i) difference[i] = c.decoded[i] - source[i];
      const std::vector<double> heard_noise = KWeighted(difference);
      double wnoise = 0, wsignal = 0;
      std::vector<double> blocks, shorts;
      // 256 interleaved values are 128 samples per channel; an incomplete block at the end is
      // dropped.
      for (size_t b = 0; b + 256 <= n; b += 256) {
        double bn = 0, bs = 0;
        for (size_t i = b; i < b + 256; ++i) {
          bn += heard_noise[i] * heard_noise[i];
          bs += heard[i] * heard[i];
        }
        // Near-silent blocks would give huge ratios, so they are left out. The 1e-30 keeps the
        // logarithm finite when a block has no noise; noise at a hundredth of the sound's energy
        // gives -20 dB.
        if (bs > 256 * 1e-6) shorts.push_back(10 * std::log10((bn + 1e-30) / bs));
      }
      for (size_t b = 0; b + 2048 <= n; b += 2048) {
        double bn = 0, bs = 0;
        for (size_t i = b; i < b + 2048; ++i) {
          bn += heard_noise[i] * heard_noise[i];
          bs += heard[i] * heard[i];
        }
        // Quiet blocks still count towards the weighted total; only the percentile leaves them
        // out.
        wnoise += bn, wsignal += bs;
        if (bs > 2048 * 1e-6) blocks.push_back(10 * std::log10((bn + 1e-30) / bs));  // above -60 dBFS
      }
      std::sort(blocks.begin(), blocks.end());
      std::sort(shorts.begin(), shorts.end());
      // Sorted ascending, so the worst blocks are last: of 2812 blocks, index 2783 is taken. The
      // index stays below the size for any non-empty list.
      const double p99 = blocks.empty() ? 0 : blocks[blocks.size() * 99 / 100];
      const double short_p99 = shorts.empty() ? 0 : shorts[shorts.size() * 99 / 100];
      std::printf("%-13s %-15s %8.2f %8.0f %10.1f %10.1f %10.1f %10.1f\n", name.c_str(), setting.name, c.cpu_s,
                  seconds / c.cpu_s, 10 * std::log10(noise / signal), 10 * std::log10(wnoise / wsignal), p99,
                  short_p99);
    }
  }
  return 0;
}
