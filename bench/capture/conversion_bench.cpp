// The capture's colour conversion (0RGB to BT.709 YUV 4:2:0 at the default
// 1440x1080, with the capture's flags) for a number of swscale threads: wall
// and CPU time per frame. The capture uses the count past which the wall time
// no longer falls much while the CPU time grows.
//
// Also for other flags: the cost, and how far their picture is from the one
// with accurate rounding (the largest difference of any Y, U or V byte).
//
//   build/release/bench/capture/conversion_bench [WIDTH HEIGHT]
extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  const int w = argc > 2 ? std::atoi(argv[1]) : 1440, h = argc > 2 ? std::atoi(argv[2]) : 1080;
  struct Flags {
    const char* name;
    int flags;
  };
  const Flags flag_sets[] = {{"accurate+full_chroma", SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP},
                             {"capture", SWS_BICUBIC | SWS_FULL_CHR_H_INP},
                             {"bicubic+accurate", SWS_BICUBIC | SWS_ACCURATE_RND},
                             {"bicubic", SWS_BICUBIC},
                             {"bilinear", SWS_BILINEAR},
                             {"fast_bilinear", SWS_FAST_BILINEAR}};
  std::vector<uint8_t> reference;
  std::printf("%-20s %-8s %12s %12s %9s\n", "flags", "threads", "wall_ms", "cpu_ms", "max_diff");
  for (const Flags& f : flag_sets)
  for (const int threads : {1, 2, 3, 4, 6, 8, 0}) {
    if (&f != &flag_sets[1] && threads != 1 && threads != 4) continue;
    SwsContext* sws = sws_alloc_context();
    av_opt_set_int(sws, "srcw", w, 0);
    av_opt_set_int(sws, "srch", h, 0);
    av_opt_set_int(sws, "src_format", AV_PIX_FMT_0RGB32, 0);
    av_opt_set_int(sws, "dstw", w, 0);
    av_opt_set_int(sws, "dsth", h, 0);
    av_opt_set_int(sws, "dst_format", AV_PIX_FMT_YUV420P, 0);
    av_opt_set_int(sws, "sws_flags", f.flags, 0);
    av_opt_set_int(sws, "threads", threads, 0);
    AVFrame* src = av_frame_alloc();
    AVFrame* dst = av_frame_alloc();
    src->format = AV_PIX_FMT_0RGB32;
    dst->format = AV_PIX_FMT_YUV420P;
    src->width = dst->width = w;
    src->height = dst->height = h;
    if (sws_init_context(sws, nullptr, nullptr) < 0 || av_frame_get_buffer(src, 0) < 0 ||
        av_frame_get_buffer(dst, 0) < 0) {
      return 1;
    }
    sws_setColorspaceDetails(sws, sws_getCoefficients(SWS_CS_DEFAULT), 1, sws_getCoefficients(SWS_CS_ITU709), 0, 0,
                             1 << 16, 1 << 16);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < 4 * w; ++x) src->data[0][y * src->linesize[0] + x] = static_cast<uint8_t>(x * 7 + y * 3);
    }
    sws_scale_frame(sws, dst, src);
    const int n = 200;
    const double cpu0 = CpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) sws_scale_frame(sws, dst, src);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double cpu = CpuSeconds() - cpu0;
    // The planes one after another, without the padding at the rows' ends.
    std::vector<uint8_t> planes;
    for (int p = 0; p < 3; ++p) {
      const int pw = p ? w / 2 : w, ph = p ? h / 2 : h;
      for (int y = 0; y < ph; ++y) {
        const uint8_t* row = dst->data[p] + y * dst->linesize[p];
        planes.insert(planes.end(), row, row + pw);
      }
    }
    if (reference.empty()) reference = planes;
    int diff = 0;
    for (size_t i = 0; i < planes.size(); ++i) diff = std::max(diff, std::abs(planes[i] - reference[i]));
    std::printf("%-20s %-8s %12.2f %12.2f %9d\n", f.name, threads ? std::to_string(threads).c_str() : "auto",
                wall / n * 1e3, cpu / n * 1e3, diff);
    sws_freeContext(sws);
    av_frame_free(&src);
    av_frame_free(&dst);
  }
  return 0;
}
