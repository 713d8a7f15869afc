/*
 * Hashes files through FFmpeg's libraries, as lower-case hex. One path streams the raw bytes into
 * a SHA-256, whatever the file holds. The other demuxes the file, sends each packet to the video
 * or audio decoder by its stream index and takes an MD5 of each decoded frame, laid out without
 * padding. Both report a failure through the error string.
 */
#include "host/capture/checksums.h"

#include <cstdio>
#include <memory>

#include "display/path_text.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/md5.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libavutil/sha.h>
}

namespace kobrix {
namespace {

// High nibble first, and two digits for each byte, so leading zeros stay: 0x0a gives "0a", and a
// 16-byte sum gives 32 digits.
std::string Hex(const uint8_t* bytes, size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += kDigits[bytes[i] >> 4];
    s += kDigits[bytes[i] & 15];
  }
  return s;
}

std::string Md5(const uint8_t* bytes, size_t n) {
  uint8_t sum[16];
  av_md5_sum(sum, bytes, n);
  return Hex(sum, sizeof sum);
}

std::string AvError(int r) {
  char text[AV_ERROR_MAX_STRING_SIZE] = "";
  av_strerror(r, text, sizeof text);
  return text;
}

// With stream at -1 no packet matches, and ctx stays null, which the destructor accepts.
struct Decoder {
  int stream = -1;
  AVCodecContext* ctx = nullptr;
  ~Decoder() { avcodec_free_context(&ctx); }
};

}  // namespace

std::string FileSha256(const std::filesystem::path& file, std::string& error) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.string().c_str(), "rb"), &std::fclose);
  if (!in) {
    error = "cannot read " + PathText(file);
    return "";
  }
  std::unique_ptr<AVSHA, void (*)(void*)> sha(av_sha_alloc(), &av_free);
  if (!sha || av_sha_init(sha.get(), 256) < 0) {
    error = "out of memory";
    return "";
  }
  // One buffer of 1 MiB used again for each read, so memory does not grow with the file.
  std::vector<uint8_t> buf(1 << 20);
  for (size_t n; (n = std::fread(buf.data(), 1, buf.size(), in.get())) > 0;) {
    av_sha_update(sha.get(), buf.data(), n);
  }
  // fread returns 0 at the end and on an error alike; without this check a file read in part would
  // get a plausible sum.
  if (std::ferror(in.get())) {
    error = "cannot read " + PathText(file);
    return "";
  }
  uint8_t sum[32];
  av_sha_final(sha.get(), sum);
  return Hex(sum, sizeof sum);
}

// Appends to out's lists without clearing them, and after a failure the sums of the frames already
// decoded remain there.
bool FrameMd5(const std::filesystem::path& file, FrameChecksums& out, std::string& error) {
  const std::string name = PathText(file);
  AVFormatContext* raw = nullptr;
  if (const int r = avformat_open_input(&raw, file.string().c_str(), nullptr, nullptr); r < 0) {
    error = "cannot read " + name + ": " + AvError(r);
    return false;
  }
  // Holds the address of raw, not its value, as avformat_close_input wants; raw is declared first
  // and so outlives it.
  std::unique_ptr<AVFormatContext*, void (*)(AVFormatContext**)> format(&raw, &avformat_close_input);
  if (const int r = avformat_find_stream_info(raw, nullptr); r < 0) {
    error = "cannot read " + name + ": " + AvError(r);
    return false;
  }
  Decoder video, audio;
  for (Decoder* d : {&video, &audio}) {
    const AVMediaType type = d == &video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
    const AVCodec* codec = nullptr;
    d->stream = av_find_best_stream(raw, type, -1, -1, &codec, 0);
    // A file without such a stream is no error: its list stays empty.
    if (d->stream < 0) continue;
    d->ctx = avcodec_alloc_context3(codec);
    if (!d->ctx || avcodec_parameters_to_context(d->ctx, raw->streams[d->stream]->codecpar) < 0 ||
        avcodec_open2(d->ctx, codec, nullptr) < 0) {
      error = "cannot decode " + name;
      return false;
    }
  }
  std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
  std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
  if (!frame || !packet) {
    error = "out of memory";
    return false;
  }
  std::vector<uint8_t> bytes;
  // Every frame the decoder gives for what it was sent (nullptr: the end).
  const auto drain = [&](Decoder& d, const AVPacket* p) {
    if (avcodec_send_packet(d.ctx, p) < 0) return false;
    // Takes frames until the decoder wants more input, so that it has room for the next packet.
    for (;;) {
      const int r = avcodec_receive_frame(d.ctx, frame.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      if (&d == &video) {
        const auto fmt = static_cast<AVPixelFormat>(frame->format);
        // Alignment 1 leaves out the padding that linesize may include: a 2880x2160 picture at 4
        // bytes a pixel is 24883200 bytes, whatever the decoder's row stride.
        const int size = av_image_get_buffer_size(fmt, frame->width, frame->height, 1);
        if (size < 0) return false;
        bytes.resize(static_cast<size_t>(size));
        av_image_copy_to_buffer(bytes.data(), size, frame->data, frame->linesize, fmt, frame->width, frame->height, 1);
        out.video.push_back(Md5(bytes.data(), bytes.size()));
        out.video_format = av_get_pix_fmt_name(fmt);
      } else {
        const auto fmt = static_cast<AVSampleFormat>(frame->format);
        // Interleaved samples as they are; planar ones would be interleaved first, which our own files never need.
        if (av_sample_fmt_is_planar(fmt) && frame->ch_layout.nb_channels > 1) return false;
        const int size = av_samples_get_buffer_size(nullptr, frame->ch_layout.nb_channels, frame->nb_samples, fmt, 1);
        if (size < 0) return false;
        // The samples are interleaved or of one channel here, so data[0] holds them all; 4096
        // stereo samples of 16 bits make 16384 bytes.
        out.audio.push_back(Md5(frame->data[0], static_cast<size_t>(size)));
        out.audio_format = av_get_sample_fmt_name(fmt);
      }
      av_frame_unref(frame.get());
    }
  };
  for (;;) {
    const int r = av_read_frame(raw, packet.get());
    if (r == AVERROR_EOF) break;
    if (r < 0) {
      error = "cannot read " + name + ": " + AvError(r);
      return false;
    }
    // Packets of other streams, such as subtitles, get no decoder and are skipped.
    Decoder* d = packet->stream_index == video.stream   ? &video
                 : packet->stream_index == audio.stream ? &audio
                                                        : nullptr;
    const bool ok = !d || drain(*d, packet.get());
    av_packet_unref(packet.get());
    if (!ok) {
      error = "cannot decode " + name;
      return false;
    }
  }
  // A decoder may hold frames back; the null packet makes it give them up, or the last ones would
  // be missing from the lists.
  for (Decoder* d : {&video, &audio}) {
    if (d->ctx && !drain(*d, nullptr)) {
      error = "cannot decode " + name;
      return false;
    }
  }
  return true;
}

}  // namespace kobrix
