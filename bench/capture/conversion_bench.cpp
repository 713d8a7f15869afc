// The capture's colour conversion (0RGB to BT.709 YUV 4:2:0 at the default
// 1440x1080, with the capture's flags) for a number of swscale threads: wall
// and CPU time per frame. The capture uses the count past which the wall time
// no longer falls much while the CPU time grows.
//
//   build/release/bench/capture/conversion_bench [WIDTH HEIGHT]
extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  const int w = argc > 2 ? std::atoi(argv[1]) : 1440, h = argc > 2 ? std::atoi(argv[2]) : 1080;
  std::printf("%-8s %12s %12s\n", "threads", "wall_ms", "cpu_ms");
  for (const int threads : {1, 2, 3, 4, 6, 8, 0}) {
    SwsContext* sws = sws_alloc_context();
    av_opt_set_int(sws, "srcw", w, 0);
    av_opt_set_int(sws, "srch", h, 0);
    av_opt_set_int(sws, "src_format", AV_PIX_FMT_0RGB32, 0);
    av_opt_set_int(sws, "dstw", w, 0);
    av_opt_set_int(sws, "dsth", h, 0);
    av_opt_set_int(sws, "dst_format", AV_PIX_FMT_YUV420P, 0);
    av_opt_set_int(sws, "sws_flags", SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, 0);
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
    std::printf("%-8s %12.2f %12.2f\n", threads ? std::to_string(threads).c_str() : "auto", wall / n * 1e3,
                cpu / n * 1e3);
    sws_freeContext(sws);
    av_frame_free(&src);
    av_frame_free(&dst);
  }
  return 0;
}
