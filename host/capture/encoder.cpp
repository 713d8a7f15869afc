#include "host/capture/encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}
#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "display/path_text.h"
#include "display/timebase.h"
#include "host/capture/h264_repeat.h"
#include "host/capture/serial_worker.h"
#include "host/capture/text_streams.h"

namespace kobrix {
namespace {

// The cores this process may run on (taskset, a container's share), which
// may be fewer than the machine has.
unsigned CoresPresent() {
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

std::string AvError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

// The set-up of each codec that a row of host/cli/capture_formats.h names.
struct VideoCodecSetUp {
  const AVCodec* codec;
  const char* missing;  // what a build without it says
  // FFV1 encodes the frame before avcodec_send_frame returns and never reads
  // it again (every frame is a key frame), so it can have the caller's pixels
  // themselves: a copy would hold two more output-sized frames. Otherwise the
  // pixels are converted into pictures of the codec's own (FreePicture) and
  // handed over on a thread of their own.
  bool takes_callers_pixels;
};

VideoCodecSetUp FindVideoCodec(CaptureVideoCodec codec) {
  switch (codec) {
    case CaptureVideoCodec::H264:
      return {avcodec_find_encoder_by_name("libx264"), "this FFmpeg has no H.264 encoder (libx264)", false};
    case CaptureVideoCodec::Ffv1:
      return {avcodec_find_encoder(AV_CODEC_ID_FFV1), "this FFmpeg has no FFV1 encoder", true};
  }
  return {};
}

// The codec's own settings, beside the size, times and threads that all share.
void SetUpVideoCodec(CaptureVideoCodec codec, const CaptureFormat& format, AVCodecContext* video, AVDictionary** opts) {
  switch (codec) {
    case CaptureVideoCodec::H264:
      video->pix_fmt = AV_PIX_FMT_YUV420P;
      video->color_range = AVCOL_RANGE_MPEG;
      video->color_primaries = AVCOL_PRI_BT709;
      video->color_trc = AVCOL_TRC_BT709;
      video->colorspace = AVCOL_SPC_BT709;
      // No B-frames: decode and display order agree, so the first frame is at
      // time 0 without an edit list.
      video->max_b_frames = 0;
      av_dict_set(opts, "preset", "veryfast", 0);
      av_dict_set(opts, "profile", "high", 0);
      av_dict_set_int(opts, "crf", format.crf, 0);
      return;
    case CaptureVideoCodec::Ffv1:
      video->pix_fmt = AV_PIX_FMT_0RGB32;
      video->colorspace = AVCOL_SPC_RGB;
      video->color_range = AVCOL_RANGE_JPEG;
      video->level = 3;     // slices, so the encoder can use threads
      video->gop_size = 1;  // every frame a key frame: an archive seeks anywhere
      av_dict_set(opts, "slices", "24", 0);
      av_dict_set(opts, "slicecrc", "1", 0);
      return;
  }
}

struct AudioCodecSetUp {
  const AVCodec* codec;
  const char* missing;
  // Encoded in pieces, each on a thread of its own (StartSegment), so the
  // sound keeps pace with the picture; otherwise on the sound's own thread.
  bool in_pieces;
};

AudioCodecSetUp FindAudioCodec(CaptureAudioCodec codec) {
  switch (codec) {
    case CaptureAudioCodec::Aac:
      return {avcodec_find_encoder(AV_CODEC_ID_AAC), "this FFmpeg has no AAC encoder", true};
    case CaptureAudioCodec::Flac:
      // FLAC keeps up on one thread.
      return {avcodec_find_encoder(AV_CODEC_ID_FLAC), "this FFmpeg has no FLAC encoder", false};
  }
  return {};
}

void SetUpAudioCodec(CaptureAudioCodec codec, AVCodecContext* ctx, AVDictionary** opts) {
  switch (codec) {
    case CaptureAudioCodec::Aac:
      ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
      ctx->bit_rate = 256000;
      ctx->profile = FF_PROFILE_AAC_LOW;
      // The fast coder, measured on the show's four modules at 256 kb/s
      // (bench/capture/aac_coder_bench): 2-3 times the speed of the default and
      // 4-9 dB less noise against the source. Without temporal noise shaping
      // and mid/side stereo a tenth less CPU again, and the noise the same or
      // a little lower (whole, loudness-weighted and in short blocks); the
      // other tools off cost 1-4 dB.
      av_dict_set(opts, "aac_coder", "fast", 0);
      av_dict_set(opts, "aac_tns", "0", 0);
      av_dict_set(opts, "aac_ms", "0", 0);
      return;
    case CaptureAudioCodec::Flac:
      ctx->sample_fmt = AV_SAMPLE_FMT_S16;
      return;
  }
}

}  // namespace

uint64_t EstimatedCapturePeak(const CaptureFormat& format) {
  const uint64_t pixels = static_cast<uint64_t>(format.width) * static_cast<uint64_t>(format.height);
  return (110ull << 20) + ContainerFormat(format.container).peak_bytes_per_pixel * pixels;
}

std::string CaptureMemoryRefusal(const CaptureFormat& format, uint64_t machine_bytes) {
  const uint64_t peak = EstimatedCapturePeak(format);
  if (peak <= machine_bytes / 2) return "";
  char line[200];
  std::snprintf(line, sizeof line,
                "a capture at %dx%d needs about %.1f GB of memory at its peak, more than half of this machine's "
                "%.1f GB; choose a smaller --capture-size",
                format.width, format.height, static_cast<double>(peak) / 1e9, static_cast<double>(machine_bytes) / 1e9);
  return line;
}

struct CaptureEncoder::Impl {
  CaptureFormat format;
  const CaptureContainerFormat* container = nullptr;  // format.container's row
  std::filesystem::path file;  // where the bytes go
  std::filesystem::path path;  // the name messages give it
  AVFormatContext* mux = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* video_stream = nullptr;
  AVStream* audio_stream = nullptr;
  AVStream* subtitle_stream = nullptr;
  SwsContext* sws = nullptr;
  AVFrame* picture = nullptr;  // in the video encoder's pixel format: FFV1's, and the pattern of x264's
  AVFrame* sound = nullptr;
  AVPacket* video_packet = nullptr;  // one for each stream: each has its own thread
  AVPacket* audio_packet = nullptr;
  // The newest video packet, held back until the next one (or the end) gives its duration.
  AVPacket* held = nullptr;
  bool holding = false;
  AVFrame* source = nullptr;  // the caller's pixels, borrowed for the conversion
  bool header_written = false;
  bool finished = false;
  int64_t last_pts = -1;
  int64_t final_size = 0;
  std::atomic<int64_t> frames{0};  // taken by AddFrame

  // x264's frames are handed over on a thread of their own: the caller
  // converts the next frame while x264 takes this one and the muxer writes
  // what came out. Each converted frame waits there as a reference to one of
  // a few pictures, reused once x264 has copied it; the pictures waiting are
  // bounded by bytes, as the show's own are.
  static constexpr size_t kConvertedAhead = 4 << 20;
  // Rows beyond a change that the conversion's chroma filter still reads:
  // with four the whole show's frames are the same as converted whole, with
  // two they are not; sixteen leave a margin.
  static constexpr int kConversionReach = 16;
  std::vector<AVFrame*> converted;  // the caller's: every picture converted into
  AVFrame* latest = nullptr;        // the one holding the newest picture
  std::atomic<bool> closing{false};  // destroyed before Finish: what waits is not encoded
  // At a constant rate most frames repeat the one before (94 % of the
  // show's at 60 a second). x264 takes only the pictures that changed; each
  // repeat is a copy of our own (h264_repeat.h) written after the frame
  // before it, which costs next to nothing. Where a stream's settings do
  // not allow copies, x264 encodes the repeats as well.
  bool copies = false;
  H264Repeats repeats;
  // On the sender's thread: the instants of the copies not yet written, in
  // order; each follows the x264 frame before it in the file.
  std::deque<int64_t> copies_waiting;
  // A seek still finds a key frame within kKeyInterval instants (x264's own
  // keyint, which counts only the frames it is given): a repeat that far from
  // the newest key frame known is given to x264 as a key frame.
  static constexpr int64_t kKeyInterval = 250;
  int64_t last_key = 0;
  AVPacket* copy_packet = nullptr;
  std::vector<uint8_t> renumbered;
  // FFV1's frames are each whole by themselves: at a constant rate a repeat
  // is the packet before written again (another reference to its bytes).
  AVPacket* last_intra = nullptr;
  std::unique_ptr<SerialWorker> sender;  // for a codec that takes converted pictures only
  // Picture and sound may be added from two threads: the muxer and the error are shared.
  std::mutex mux_mutex;
  std::mutex error_mutex;
  std::string error;
  std::string notice;  // from AddChapters, on the caller's thread
  std::atomic<bool> failed{false};
  // How far the sound has come, in ticks: the picture waits for it, so that
  // the muxer, which interleaves by time, holds only half a second of frames.
  std::mutex sound_mutex;
  std::condition_variable sound_moved;
  int64_t sound_samples = 0;

  // Sound packets not yet written (in the audio time base), oldest first: each
  // goes to the muxer once the picture has reached it, so the file is written
  // interleaved while the sound is encoded ahead. Guarded by mux_mutex.
  std::deque<AVPacket*> sound_ahead;
  int64_t sound_end = INT64_MAX;  // no sample from here on is written

  // Audio not yet handed to the encoder (interleaved), and what was.
  std::vector<int16_t> pending;
  int64_t samples_sent = 0;
  // The encoder's start-up delay: that many samples are dropped at the start
  // and the packets' times moved up by as much, so the decoded sound starts
  // at time 0 without an edit list (which not every player honours).
  int64_t priming_to_drop = 0;
  int64_t priming_shift = 0;

  // AAC is encoded in pieces of kSegment samples, each with an encoder of
  // its own on one of a few threads, so the sound keeps pace with the
  // picture. Each
  // piece's encoder starts kLeadIn samples early and runs kTail samples on,
  // so that its window choices and overlap at both joins are made from the
  // same sound as its neighbours'; the packets outside its own span are
  // dropped, and the joins decode as one stream. Three frames of lead-in
  // would do for the joins; sixteen also let the encoder's rate control
  // settle, so the frames after a join are about as close to the source as
  // any (docs/performance.md).
  static constexpr int64_t kSegment = 256 * 1024;  // about 5.5 s
  static constexpr int64_t kLeadIn = 16 * 1024;
  static constexpr int64_t kTail = 3 * 1024;
  struct Segment {
    int64_t first = 0;  // the sound's sample that is its encoder's first
    int64_t keep_to = INT64_MAX;  // its packets start before this sample (and at or after the piece's start)
    int64_t keep_from = 0;
    std::vector<int16_t> samples;
    std::vector<AVPacket*> packets;
    bool done = false;
  };
  bool segmented = false;
  std::vector<int16_t> unsent;  // the sound from sample unsent_from on, not yet in a piece
  int64_t unsent_from = 0;
  int64_t next_segment_start = 0;  // the sound's sample where the next piece's own span begins
  bool sound_closed = false;       // the last piece is out
  std::mutex segments_mutex;
  std::vector<std::unique_ptr<Segment>> segments;  // in order; guarded by segments_mutex
  size_t segments_published = 0;
  // The threads that encode the pieces, each taking the oldest piece waiting;
  // they last as long as the sound, so the capture's threads and address
  // space stay the same however long the show. Each encoder holds some
  // megabytes, and two keep the sound well ahead of the picture; a machine
  // with one core has one.
  static constexpr unsigned kSegmentThreads = 2;
  std::vector<std::thread> segment_threads;
  std::deque<Segment*> segments_waiting;  // guarded by segments_mutex
  bool segments_end = false;              // guarded by segments_mutex: no piece comes any more
  std::condition_variable segment_queued;
  bool sound_complete = false;  // guarded by sound_mutex: every piece is in sound_ahead

  // Starts the threads; false (and failed) when the system has none to give.
  bool StartSegmentThreads();
  void EncodeSegments();
  // Once the pieces waiting are encoded (or given up, after a failure), the threads end.
  void JoinSegments() {
    {
      std::lock_guard lock(segments_mutex);
      segments_end = true;
    }
    segment_queued.notify_all();
    for (std::thread& t : segment_threads) t.join();
    segment_threads.clear();
  }

  ~Impl() {
    {
      std::lock_guard lock(sound_mutex);
      closing = true;
    }
    sound_moved.notify_all();
    sender.reset();
    JoinSegments();
    for (auto& segment : segments) {
      for (AVPacket* p : segment->packets) av_packet_free(&p);
    }
    for (AVPacket* p : sound_ahead) av_packet_free(&p);
    sws_freeContext(sws);
    for (AVFrame*& f : converted) av_frame_free(&f);
    av_frame_free(&picture);
    av_frame_free(&source);
    av_frame_free(&sound);
    av_packet_free(&video_packet);
    av_packet_free(&audio_packet);
    av_packet_free(&held);
    av_packet_free(&copy_packet);
    av_packet_free(&last_intra);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (mux) {
      if (mux->pb) avio_closep(&mux->pb);
      avformat_free_context(mux);
    }
  }

  // What a failure for want of memory or a thread says begins with the
  // file's name once the file is open (Open names it in its own messages).
  // Made ahead, as there may be no memory to make it then.
  std::string named;
  std::string out_of_memory = "out of memory";

  bool Fail(std::string_view what, int code) noexcept {
    std::string why;
    try {
      why = std::string(what) + (code < 0 ? ": " + AvError(code) : std::string());
    } catch (const std::bad_alloc&) {
      why.clear();
    }
    return Failed(std::move(why));
  }
  bool FailOutOfMemory() noexcept { return Failed({}); }
  // Keeps the first failure's message (out_of_memory when why is empty) and
  // wakes whatever waits, so that every thread stops.
  bool Failed(std::string why) noexcept {
    {
      std::lock_guard lock(error_mutex);
      if (!failed) error = why.empty() ? std::move(out_of_memory) : std::move(why);
      failed = true;
    }
    std::lock_guard lock(sound_mutex);
    sound_moved.notify_all();
    return false;
  }
  // A buffer or a thread that the system would not give, as an exception.
  bool FailFor(const std::exception& e) noexcept {
    if (const auto* s = dynamic_cast<const std::system_error*>(&e)) {
      try {
        return Fail(named + "cannot start a thread (" + s->code().message() + ")", 0);
      } catch (const std::bad_alloc&) {
      }
    }
    return FailOutOfMemory();
  }

  bool OpenVideo();
  bool OpenAudio();
  bool Write(AVPacket* p, AVCodecContext* ctx, AVStream* stream);
  bool WriteLocked(AVPacket* p, AVCodecContext* ctx, AVStream* stream);
  // Writes the sound packets that start before the picture's time t (in the
  // video time base; all of them for INT64_MAX). Takes mux_mutex.
  bool WriteSoundBefore(int64_t t);
  bool Drain(AVCodecContext* ctx);
  // Waits until the encoded sound is within half a second of a frame at pts.
  void WaitForSound(int64_t pts);
  bool SendPicture(AVFrame* frame);
  // A picture shown again at a constant rate: a copy, or x264's key frame.
  bool SendRepeat(AVFrame* frame);
  // Writes a copy of the frame before, shown from pts on.
  bool WriteCopy(int64_t pts);
  // Writes the copies before an x264 frame at dts (all of them for INT64_MAX).
  bool WriteCopiesBefore(int64_t dts);
  // Allows copies when the stream is one they can join; adds their parameter set to the headers.
  bool SetUpCopies();
  // Writes FFV1's packet before again, shown from pts on.
  bool RepeatIntra(int64_t pts);
  // A converted picture no one else holds, new or reused; nullptr when out of memory.
  AVFrame* FreePicture();
  bool WriteHeld(int64_t next_dts);
  bool SendSound(size_t samples);
  bool OpenAudioCodec(AVCodecContext*& ctx);
  // The next piece, from the sound not yet sent (all of it when last).
  void StartSegment(bool last);
  void EncodeSegment(Segment& segment);
  void SegmentDone(Segment& segment);
};

bool CaptureEncoder::Impl::OpenVideo() {
  const VideoCodecSetUp codec = FindVideoCodec(container->video);
  if (!codec.codec) return Fail(codec.missing, 0);
  video = avcodec_alloc_context3(codec.codec);
  if (!video) return FailOutOfMemory();
  video->width = format.width;
  video->height = format.height;
  // Whatever the size, the picture is seen at 4:3.
  av_reduce(&video->sample_aspect_ratio.num, &video->sample_aspect_ratio.den, 4LL * format.height, 3LL * format.width,
            INT_MAX);
  if (format.fps_num > 0) {
    video->time_base = {format.fps_den, format.fps_num};
    video->framerate = {format.fps_num, format.fps_den};
  } else {
    video->time_base = {1, static_cast<int>(kTicksPerSecond)};
    // The encoder's nominal rate (for its level and rate control): the VGA's refresh.
    video->framerate = {static_cast<int>(kTicksPerSecond), static_cast<int>(kPeriodText)};
  }
  if (mux->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  video->thread_count = 8;
  AVDictionary* opts = nullptr;
  SetUpVideoCodec(container->video, format, video, &opts);
  int r = avcodec_open2(video, codec.codec, &opts);
  av_dict_free(&opts);
  if (r < 0) return Fail("cannot open the video encoder", r);
  if (container->video == CaptureVideoCodec::H264 && format.fps_num > 0 && !SetUpCopies()) return false;
  video_stream = avformat_new_stream(mux, nullptr);
  if (!video_stream) return FailOutOfMemory();
  r = avcodec_parameters_from_context(video_stream->codecpar, video);
  if (r < 0) return Fail("cannot set up the video stream", r);
  video_stream->time_base = video->time_base;
  video_stream->sample_aspect_ratio = video->sample_aspect_ratio;
  // The picture and the sound are the tracks to play: Matroska's muxer marks
  // only those it is told (MP4's enables the first of each kind itself).
  video_stream->disposition = AV_DISPOSITION_DEFAULT;
  if (format.fps_num > 0) video_stream->avg_frame_rate = video_stream->r_frame_rate = video->framerate;

  picture = av_frame_alloc();
  if (!picture) return FailOutOfMemory();
  picture->format = video->pix_fmt;
  picture->width = video->width;
  picture->height = video->height;
  picture->color_range = video->color_range;
  picture->colorspace = video->colorspace;
  picture->color_primaries = video->color_primaries;
  picture->color_trc = video->color_trc;
  if (!codec.takes_callers_pixels) {
    try {
      sender = std::make_unique<SerialWorker>(kConvertedAhead, [this](const std::exception& e) { FailFor(e); });
    } catch (const std::exception& e) {
      return FailFor(e);
    }
  }
  if (codec.takes_callers_pixels && format.fps_num > 0) {
    last_intra = av_packet_alloc();
    if (!last_intra) return FailOutOfMemory();
  }
  source = av_frame_alloc();
  if (!source) return FailOutOfMemory();
  source->format = AV_PIX_FMT_0RGB32;
  source->width = video->width;
  source->height = video->height;
  source->linesize[0] = video->width * 4;
  if (!codec.takes_callers_pixels) {
    sws = sws_alloc_context();
    if (!sws) return FailOutOfMemory();
    av_opt_set_int(sws, "srcw", format.width, 0);
    av_opt_set_int(sws, "srch", format.height, 0);
    av_opt_set_int(sws, "src_format", AV_PIX_FMT_0RGB32, 0);
    av_opt_set_int(sws, "dstw", format.width, 0);
    av_opt_set_int(sws, "dsth", format.height, 0);
    av_opt_set_int(sws, "dst_format", video->pix_fmt, 0);
    // Without SWS_ACCURATE_RND: about a tenth less CPU, and no byte more than one
    // away (bench/capture/conversion_bench).
    av_opt_set_int(sws, "sws_flags", SWS_BICUBIC | SWS_FULL_CHR_H_INP, 0);
    // Four threads: about a third of one thread's wall time at the same CPU;
    // more gain little, and one for each core costs 40 % more CPU
    // (bench/capture/conversion_bench). Never more than the cores present:
    // there the extra threads only cost. The bytes are the same however many.
    av_opt_set_int(sws, "threads", std::min(4u, CoresPresent()), 0);
    r = sws_init_context(sws, nullptr, nullptr);
    if (r < 0) return Fail("cannot set up the colour conversion", r);
    // Full-range RGB in, BT.709 limited range out, as the stream says.
    sws_setColorspaceDetails(sws, sws_getCoefficients(SWS_CS_DEFAULT), 1, sws_getCoefficients(SWS_CS_ITU709), 0, 0,
                             1 << 16, 1 << 16);
  }
  return true;
}

bool CaptureEncoder::Impl::SetUpCopies() {
  if (!repeats.Parse(video->extradata, video->extradata_size)) return true;
  copy_packet = av_packet_alloc();
  if (!copy_packet) return FailOutOfMemory();
  std::vector<uint8_t> set;
  try {
    set = repeats.ParameterSet();
  } catch (const std::bad_alloc&) {
    return FailOutOfMemory();
  }
  const size_t size = static_cast<size_t>(video->extradata_size) + set.size();
  auto* headers = static_cast<uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!headers) return FailOutOfMemory();
  std::memcpy(headers, video->extradata, static_cast<size_t>(video->extradata_size));
  std::memcpy(headers + video->extradata_size, set.data(), set.size());
  av_free(video->extradata);
  video->extradata = headers;
  video->extradata_size = static_cast<int>(size);
  copies = true;
  return true;
}

bool CaptureEncoder::Impl::OpenAudioCodec(AVCodecContext*& ctx) {
  const AudioCodecSetUp codec = FindAudioCodec(container->audio);
  if (!codec.codec) return Fail(codec.missing, 0);
  ctx = avcodec_alloc_context3(codec.codec);
  if (!ctx) return FailOutOfMemory();
  ctx->sample_rate = kCaptureSampleRate;
  ctx->time_base = {1, kCaptureSampleRate};
  av_channel_layout_default(&ctx->ch_layout, 2);
  if (mux->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* opts = nullptr;
  SetUpAudioCodec(container->audio, ctx, &opts);
  const int r = avcodec_open2(ctx, codec.codec, &opts);
  av_dict_free(&opts);
  if (r < 0) return Fail("cannot open the audio encoder", r);
  return true;
}

bool CaptureEncoder::Impl::OpenAudio() {
  if (!OpenAudioCodec(audio)) return false;
  int r = 0;
  segmented = FindAudioCodec(container->audio).in_pieces;
  if (segmented && !StartSegmentThreads()) return false;
  priming_to_drop = priming_shift = audio->initial_padding;
  audio_stream = avformat_new_stream(mux, nullptr);
  if (!audio_stream) return FailOutOfMemory();
  r = avcodec_parameters_from_context(audio_stream->codecpar, audio);
  if (r < 0) return Fail("cannot set up the audio stream", r);
  // Compensated here; the muxer must not add an edit list for it.
  audio_stream->codecpar->initial_padding = 0;
  audio_stream->time_base = audio->time_base;
  audio_stream->disposition = AV_DISPOSITION_DEFAULT;
  sound = av_frame_alloc();
  if (!sound) return FailOutOfMemory();
  sound->format = audio->sample_fmt;
  sound->sample_rate = audio->sample_rate;
  sound->nb_samples = audio->frame_size > 0 ? audio->frame_size : 4096;
  r = av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
  if (r >= 0) r = av_frame_get_buffer(sound, 0);
  if (r < 0) return Fail("out of memory", r);
  return true;
}

std::unique_ptr<CaptureEncoder> CaptureEncoder::Open(const std::filesystem::path& file, const CaptureFormat& format,
                                                     std::string& error, const std::filesystem::path& shown_as) {
  // The libraries' own chatter would fill the terminal; failures come back in error.
  av_log_set_level(AV_LOG_FATAL);
  auto impl = std::make_unique<Impl>();
  impl->format = format;
  impl->container = &ContainerFormat(format.container);
  impl->file = file;
  impl->path = shown_as.empty() ? file : shown_as;
  auto fail = [&](const std::string& what) {
    error = "cannot write " + PathText(impl->path) + ": " + what;
    return nullptr;
  };
  if (format.width < 2 || format.height < 2 || format.width % 2 || format.height % 2) {
    return fail("the picture size must be even");
  }
  const char* muxer = impl->container->muxer;
  int r = avformat_alloc_output_context2(&impl->mux, nullptr, muxer, PathText(file).c_str());
  if (r < 0 || !impl->mux) return fail("no " + std::string(muxer) + " muxer (" + AvError(r) + ")");
  impl->video_packet = av_packet_alloc();
  impl->audio_packet = av_packet_alloc();
  impl->held = av_packet_alloc();
  if (!impl->video_packet || !impl->audio_packet || !impl->held) return fail("out of memory");
  if (!impl->OpenVideo() || !impl->OpenAudio()) return fail(impl->error);
  impl->subtitle_stream = AddSubtitleStream(impl->mux, impl->container->subtitles, format.width, format.height);
  if (!impl->subtitle_stream) return fail("out of memory");
  // FFmpeg takes file names in UTF-8 on every system.
  r = avio_open(&impl->mux->pb, PathText(file).c_str(), AVIO_FLAG_WRITE);
  if (r < 0) return fail(AvError(r));
  AVDictionary* opts = nullptr;
  r = av_dict_parse_string(&opts, impl->container->muxer_options, "=", ":", 0);
  if (r >= 0) r = avformat_write_header(impl->mux, &opts);
  av_dict_free(&opts);
  if (r < 0) {
    avio_closep(&impl->mux->pb);
    std::error_code ec;
    std::filesystem::remove(file, ec);
    return fail(AvError(r));
  }
  impl->header_written = true;
  impl->named = "cannot write " + PathText(impl->path) + ": ";
  impl->out_of_memory = impl->named + "out of memory";
  return std::unique_ptr<CaptureEncoder>(new CaptureEncoder(std::move(impl)));
}

CaptureEncoder::CaptureEncoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CaptureEncoder::~CaptureEncoder() = default;

std::string CaptureEncoder::error() const {
  std::lock_guard lock(impl_->error_mutex);
  return impl_->error;
}
bool CaptureEncoder::failed() const { return impl_->failed; }
std::string CaptureEncoder::notice() const { return impl_->notice; }
int64_t CaptureEncoder::frames_written() const { return impl_->frames; }
int64_t CaptureEncoder::file_size() const {
  std::lock_guard lock(impl_->mux_mutex);
  return impl_->mux && impl_->mux->pb ? std::max<int64_t>(0, avio_size(impl_->mux->pb)) : impl_->final_size;
}

bool CaptureEncoder::Impl::Write(AVPacket* p, AVCodecContext* ctx, AVStream* stream) {
  std::lock_guard lock(mux_mutex);
  return WriteLocked(p, ctx, stream);
}

bool CaptureEncoder::Impl::WriteLocked(AVPacket* p, AVCodecContext* ctx, AVStream* stream) {
  av_packet_rescale_ts(p, ctx->time_base, stream->time_base);
  p->stream_index = stream->index;
  const int r = av_interleaved_write_frame(mux, p);
  if (r < 0) return Fail("cannot write " + path.string(), r);
  return true;
}

bool CaptureEncoder::Impl::WriteSoundBefore(int64_t t) {
  std::lock_guard lock(mux_mutex);
  while (!sound_ahead.empty()) {
    AVPacket* p = sound_ahead.front();
    if (t != INT64_MAX && av_compare_ts(p->pts, audio->time_base, t, video->time_base) >= 0) break;
    sound_ahead.pop_front();
    const bool ok = p->pts >= sound_end || WriteLocked(p, audio, audio_stream);
    av_packet_free(&p);
    if (!ok) return false;
  }
  return true;
}

bool CaptureEncoder::Impl::WriteHeld(int64_t next_dts) {
  if (!holding) return true;
  holding = false;
  if (next_dts > held->dts) held->duration = next_dts - held->dts;
  if (!WriteSoundBefore(held->dts)) return false;
  return Write(held, video, video_stream);
}

bool CaptureEncoder::Impl::Drain(AVCodecContext* ctx) {
  AVPacket* packet = ctx == audio ? audio_packet : video_packet;
  for (;;) {
    const int r = avcodec_receive_packet(ctx, packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return Fail("the encoder failed", r);
    if (ctx == audio) {
      packet->pts += priming_shift;
      packet->dts += priming_shift;
      AVPacket* ahead = av_packet_alloc();
      if (!ahead) return FailOutOfMemory();
      av_packet_move_ref(ahead, packet);
      try {
        std::lock_guard lock(mux_mutex);
        sound_ahead.push_back(ahead);
      } catch (const std::bad_alloc&) {
        av_packet_free(&ahead);
        return FailOutOfMemory();
      }
      continue;
    }
    if (copies) {
      // After the copies that come before it, numbered after them.
      if (!WriteCopiesBefore(packet->dts)) return false;
      try {
        if (!repeats.Renumber(packet->data, packet->size, renumbered)) {
          return Fail("the video encoder's frames cannot be read", 0);
        }
      } catch (const std::bad_alloc&) {
        return FailOutOfMemory();
      }
      if (packet->flags & AV_PKT_FLAG_KEY) last_key = std::max(last_key, packet->pts);
      AVBufferRef* bytes = av_buffer_alloc(renumbered.size() + AV_INPUT_BUFFER_PADDING_SIZE);
      if (!bytes) return FailOutOfMemory();
      std::memcpy(bytes->data, renumbered.data(), renumbered.size());
      std::memset(bytes->data + renumbered.size(), 0, AV_INPUT_BUFFER_PADDING_SIZE);
      av_buffer_unref(&packet->buf);
      packet->buf = bytes;
      packet->data = bytes->data;
      packet->size = static_cast<int>(renumbered.size());
    }
    if (!WriteHeld(packet->dts)) return false;
    if (last_intra) {
      av_packet_unref(last_intra);
      const int ref = av_packet_ref(last_intra, packet);
      if (ref < 0) return Fail("out of memory", ref);
    }
    av_packet_move_ref(held, packet);
    holding = true;
  }
}

void CaptureEncoder::Impl::WaitForSound(int64_t pts) {
  constexpr int64_t kLead = kTicksPerSecond / 2;
  const int64_t at =
      format.fps_num > 0
          ? static_cast<int64_t>(static_cast<__int128>(pts) * format.fps_den * kTicksPerSecond / format.fps_num)
          : pts;
  std::unique_lock lock(sound_mutex);
  sound_moved.wait(lock, [&] {
    return failed || closing || sound_complete || sound_samples * kTicksPerSecond / kCaptureSampleRate + kLead >= at;
  });
}

bool CaptureEncoder::Impl::SendRepeat(AVFrame* frame) {
  if (frame->pts - last_key >= kKeyInterval) {
    frame->pict_type = AV_PICTURE_TYPE_I;
    last_key = frame->pts;
    return SendPicture(frame);
  }
  WaitForSound(frame->pts);
  if (failed || closing) return false;
  try {
    copies_waiting.push_back(frame->pts);
  } catch (const std::bad_alloc&) {
    return FailOutOfMemory();
  }
  return true;
}

bool CaptureEncoder::Impl::WriteCopy(int64_t pts) {
  std::vector<uint8_t> bytes;
  try {
    bytes = repeats.Repeat();
  } catch (const std::bad_alloc&) {
    return FailOutOfMemory();
  }
  const int r = av_new_packet(copy_packet, static_cast<int>(bytes.size()));
  if (r < 0) return Fail("out of memory", r);
  std::memcpy(copy_packet->data, bytes.data(), bytes.size());
  copy_packet->pts = copy_packet->dts = pts;
  if (!WriteHeld(pts)) return false;
  av_packet_move_ref(held, copy_packet);
  holding = true;
  return true;
}

bool CaptureEncoder::Impl::WriteCopiesBefore(int64_t dts) {
  while (!copies_waiting.empty() && copies_waiting.front() < dts) {
    if (!WriteCopy(copies_waiting.front())) return false;
    copies_waiting.pop_front();
  }
  return true;
}

bool CaptureEncoder::Impl::RepeatIntra(int64_t pts) {
  WaitForSound(pts);
  if (failed || closing) return false;
  if (!WriteHeld(pts)) return false;
  const int r = av_packet_ref(held, last_intra);
  if (r < 0) return Fail("out of memory", r);
  held->pts = held->dts = pts;
  holding = true;
  return true;
}

bool CaptureEncoder::Impl::SendPicture(AVFrame* frame) {
  WaitForSound(frame->pts);
  if (failed || closing) return false;
  const int r = avcodec_send_frame(video, frame);
  if (r < 0) return Fail("the video encoder failed", r);
  return Drain(video);
}

AVFrame* CaptureEncoder::Impl::FreePicture() {
  // Once x264 has copied a picture, the caller's reference is its only one.
  for (AVFrame* f : converted) {
    if (av_frame_is_writable(f)) return f;
  }
  AVFrame* f = av_frame_alloc();
  if (!f) return nullptr;
  try {
    converted.push_back(f);
  } catch (const std::bad_alloc&) {
    av_frame_free(&f);
    return nullptr;
  }
  if (av_frame_copy_props(f, picture) < 0) return nullptr;
  f->format = picture->format;
  f->width = picture->width;
  f->height = picture->height;
  return av_frame_get_buffer(f, 0) < 0 ? nullptr : f;
}

bool CaptureEncoder::AddFrame(const uint32_t* pixels, int64_t pts, bool same_picture, int rows_from, int rows_to) {
  Impl& m = *impl_;
  if (m.finished || m.failed) return false;
  if (pts <= m.last_pts) return m.Fail("frame times out of order", 0);
  m.last_pts = pts;
  const int w = m.format.width, h = m.format.height;
  // The encoder only borrows the caller's pixels: no buffer is freed with them.
  auto borrow = [&](AVFrame* frame) {
    uint8_t* data = reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(pixels));
    av_buffer_unref(&frame->buf[0]);
    frame->buf[0] = av_buffer_create(data, static_cast<size_t>(w) * h * 4, [](void*, uint8_t*) {}, nullptr, 0);
    frame->data[0] = data;
    frame->linesize[0] = w * 4;
    return frame->buf[0] != nullptr;
  };
  if (!m.sws) {
    if (same_picture && m.last_intra && m.last_intra->data) {
      ++m.frames;
      return m.RepeatIntra(pts);
    }
    // The codec takes the caller's pixels themselves (VideoCodecSetUp).
    if (!borrow(m.picture)) return m.FailOutOfMemory();
    m.picture->pts = pts;
    ++m.frames;
    return m.SendPicture(m.picture);
  }
  // Only the rows that changed, and those whose chroma reaches them, are
  // converted again; the others are the frame before's.
  int from = 0, to = h;
  if (m.latest) {
    const int align = std::max(1, static_cast<int>(sws_receive_slice_alignment(m.sws)));
    from = same_picture ? h : std::max(0, std::clamp(rows_from, 0, h) - Impl::kConversionReach) / align * align;
    to = std::min(h, (std::clamp(rows_to, 0, h) + Impl::kConversionReach + align - 1) / align * align);
  }
  size_t cost = sizeof(AVFrame);
  if (from < to) {
    // Converted over the newest picture when x264 is done with it: the rows
    // that did not change are there already, with nothing to copy.
    const bool part = from > 0 || to < h;
    AVFrame* target = part && av_frame_is_writable(m.latest) ? m.latest : m.FreePicture();
    if (!target) return m.FailOutOfMemory();
    int r = 0;
    if (part && target != m.latest) r = av_frame_copy(target, m.latest);
    if (r >= 0 && !borrow(m.source)) return m.FailOutOfMemory();
    if (r >= 0) r = sws_frame_start(m.sws, target, m.source);
    if (r >= 0) {
      r = sws_send_slice(m.sws, 0, h);
      if (r >= 0) r = sws_receive_slice(m.sws, from, to - from);
      sws_frame_end(m.sws);
    }
    av_buffer_unref(&m.source->buf[0]);
    m.source->data[0] = nullptr;
    if (r < 0) return m.Fail("the colour conversion failed", r);
    m.latest = target;
    cost += static_cast<size_t>(w) * h * 3 / 2;
  }
  // A picture shown again is another reference to the same bytes.
  AVFrame* frame = av_frame_clone(m.latest);
  if (!frame) return m.FailOutOfMemory();
  frame->pts = pts;
  ++m.frames;
  const bool repeat = m.copies && same_picture && from >= to;
  try {
    m.sender->Post(
        [&m, frame, repeat]() mutable {
          if (repeat) {
            m.SendRepeat(frame);
          } else {
            m.SendPicture(frame);
          }
          av_frame_free(&frame);
        },
        cost);
  } catch (const std::exception& e) {
    av_frame_free(&frame);
    return m.FailFor(e);
  }
  return !m.failed;
}

bool CaptureEncoder::Impl::SendSound(size_t samples) {
  int r = av_frame_make_writable(sound);
  if (r < 0) return Fail("out of memory", r);
  sound->nb_samples = static_cast<int>(samples);
  if (audio->sample_fmt == AV_SAMPLE_FMT_FLTP) {
    auto* left = reinterpret_cast<float*>(sound->data[0]);
    auto* right = reinterpret_cast<float*>(sound->data[1]);
    for (size_t i = 0; i < samples; ++i) {
      left[i] = static_cast<float>(pending[2 * i]) / 32768.0f;
      right[i] = static_cast<float>(pending[2 * i + 1]) / 32768.0f;
    }
  } else {
    std::memcpy(sound->data[0], pending.data(), samples * 4);
  }
  pending.erase(pending.begin(), pending.begin() + static_cast<ptrdiff_t>(2 * samples));
  sound->pts = samples_sent;
  samples_sent += static_cast<int64_t>(samples);
  r = avcodec_send_frame(audio, sound);
  if (r < 0) return Fail("the audio encoder failed", r);
  return Drain(audio);
}

void CaptureEncoder::Impl::StartSegment(bool last) {
  auto segment = std::make_unique<Segment>();
  const int64_t own = next_segment_start;
  const int64_t have = unsent_from + static_cast<int64_t>(unsent.size() / 2);
  // The first piece starts after the encoder's start-up delay, as one
  // encoder for the whole sound would (see priming_to_drop).
  segment->first = own == 0 ? priming_shift : own - kLeadIn;
  segment->keep_from = own;
  segment->keep_to = last ? INT64_MAX : own + kSegment;
  const int64_t end = last ? have : own + kSegment + kTail;
  if (end > segment->first) {
    segment->samples.assign(unsent.begin() + static_cast<ptrdiff_t>(2 * (segment->first - unsent_from)),
                            unsent.begin() + static_cast<ptrdiff_t>(2 * (end - unsent_from)));
  }
  next_segment_start = own + kSegment;
  if (last) {
    sound_closed = true;
    unsent.clear();
  } else {
    const int64_t keep = next_segment_start - kLeadIn;  // where the next piece's encoder starts
    unsent.erase(unsent.begin(), unsent.begin() + static_cast<ptrdiff_t>(2 * (keep - unsent_from)));
    unsent_from = keep;
  }
  Segment* s = segment.get();
  {
    std::lock_guard lock(segments_mutex);
    segments.push_back(std::move(segment));
    segments_waiting.push_back(s);
  }
  segment_queued.notify_one();
}

bool CaptureEncoder::Impl::StartSegmentThreads() {
  const unsigned n = std::min(CoresPresent(), kSegmentThreads);
  try {
    while (segment_threads.size() < n) segment_threads.emplace_back([this] { EncodeSegments(); });
  } catch (const std::system_error& e) {
    JoinSegments();
    return FailFor(e);
  }
  return true;
}

void CaptureEncoder::Impl::EncodeSegments() {
  std::unique_lock lock(segments_mutex);
  for (;;) {
    segment_queued.wait(lock, [this] { return segments_end || !segments_waiting.empty(); });
    if (segments_waiting.empty()) return;
    Segment& segment = *segments_waiting.front();
    segments_waiting.pop_front();
    lock.unlock();
    EncodeSegment(segment);
    try {
      SegmentDone(segment);
    } catch (const std::exception& e) {
      FailFor(e);
    }
    lock.lock();
  }
}

void CaptureEncoder::Impl::EncodeSegment(Segment& segment) {
  AVCodecContext* ctx = nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  auto drain = [&] {
    for (;;) {
      const int r = avcodec_receive_packet(ctx, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return Fail("the encoder failed", r);
      // The packet's time in the whole sound; those outside the piece's own span are its neighbours'.
      const int64_t at = packet->pts + segment.first;
      if (at < segment.keep_from || at >= segment.keep_to) {
        av_packet_unref(packet);
        continue;
      }
      packet->dts += at - packet->pts;
      packet->pts = at;
      AVPacket* kept = av_packet_alloc();
      if (!kept) return FailOutOfMemory();
      av_packet_move_ref(kept, packet);
      try {
        segment.packets.push_back(kept);
      } catch (const std::bad_alloc&) {
        av_packet_free(&kept);
        return FailOutOfMemory();
      }
    }
  };
  bool ok = frame && packet ? OpenAudioCodec(ctx) : FailOutOfMemory();
  if (ok) {
    frame->format = ctx->sample_fmt;
    frame->sample_rate = ctx->sample_rate;
    frame->nb_samples = ctx->frame_size;
    int r = av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
    if (r >= 0) r = av_frame_get_buffer(frame, 0);
    if (r < 0) ok = Fail("out of memory", r);
  }
  const size_t count = segment.samples.size() / 2;
  for (size_t at = 0; ok && at < count && !failed && !closing;) {
    const size_t n = std::min(count - at, static_cast<size_t>(ctx->frame_size));
    int r = av_frame_make_writable(frame);
    if (r < 0) {
      ok = Fail("out of memory", r);
      break;
    }
    frame->nb_samples = static_cast<int>(n);
    auto* left = reinterpret_cast<float*>(frame->data[0]);
    auto* right = reinterpret_cast<float*>(frame->data[1]);
    const int16_t* in = segment.samples.data() + 2 * at;
    for (size_t i = 0; i < n; ++i) {
      left[i] = static_cast<float>(in[2 * i]) / 32768.0f;
      right[i] = static_cast<float>(in[2 * i + 1]) / 32768.0f;
    }
    frame->pts = static_cast<int64_t>(at);
    at += n;
    r = avcodec_send_frame(ctx, frame);
    ok = r >= 0 ? drain() : Fail("the audio encoder failed", r);
  }
  if (ok && ctx) {
    avcodec_send_frame(ctx, nullptr);
    drain();
  }
  std::vector<int16_t>().swap(segment.samples);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
}

void CaptureEncoder::Impl::SegmentDone(Segment& segment) {
  // The pieces go to the muxer's queue in order, whichever finishes first.
  std::lock_guard lock(segments_mutex);
  segment.done = true;
  while (segments_published < segments.size() && segments[segments_published]->done) {
    Segment& next = *segments[segments_published++];
    {
      std::lock_guard mux_lock(mux_mutex);
      sound_ahead.insert(sound_ahead.end(), next.packets.begin(), next.packets.end());
    }
    next.packets.clear();
    // The picture waits for the sound that is encoded, so the muxer never
    // holds a piece's worth of frames.
    std::lock_guard sound_lock(sound_mutex);
    if (next.keep_to == INT64_MAX) {
      sound_complete = true;
    } else {
      sound_samples = next.keep_to;
    }
    sound_moved.notify_all();
  }
}

bool CaptureEncoder::AddAudio(std::span<const int16_t> interleaved) {
  Impl& m = *impl_;
  if (m.finished || m.failed) return false;
  try {
    if (m.segmented) {
      if (m.sound_closed) return true;
      m.unsent.insert(m.unsent.end(), interleaved.begin(), interleaved.end());
      while (m.unsent_from + static_cast<int64_t>(m.unsent.size() / 2) >=
             m.next_segment_start + Impl::kSegment + Impl::kTail) {
        m.StartSegment(false);
      }
    } else {
      size_t skip = 0;
      if (m.priming_to_drop > 0) {
        skip = std::min(interleaved.size() / 2, static_cast<size_t>(m.priming_to_drop));
        m.priming_to_drop -= static_cast<int64_t>(skip);
      }
      m.pending.insert(m.pending.end(), interleaved.begin() + static_cast<ptrdiff_t>(2 * skip), interleaved.end());
      const size_t frame = static_cast<size_t>(m.audio->frame_size > 0 ? m.audio->frame_size : 4096);
      while (m.pending.size() >= 2 * frame) {
        if (!m.SendSound(frame)) return false;
      }
      std::lock_guard lock(m.sound_mutex);
      m.sound_samples += static_cast<int64_t>(interleaved.size() / 2);
      m.sound_moved.notify_all();
    }
  } catch (const std::exception& e) {
    return m.FailFor(e);
  }
  return true;
}

void CaptureEncoder::EndSound() {
  if (!impl_->segmented || impl_->sound_closed) return;
  try {
    impl_->StartSegment(true);
  } catch (const std::exception& e) {
    impl_->FailFor(e);
  }
}

void CaptureEncoder::FailFor(const std::exception& e) { impl_->FailFor(e); }

bool CaptureEncoder::AddCue(const Cue& cue) {
  Impl& m = *impl_;
  if (m.finished || m.failed) return false;
  std::function<void()> write;
  try {
    write = [&m, cue] {
      if (m.failed || m.closing) return;
      std::lock_guard lock(m.mux_mutex);
      const int r = WriteCue(m.mux, m.subtitle_stream, m.container->subtitles, cue);
      if (r < 0) m.Fail("cannot write " + m.path.string(), r);
    };
  } catch (const std::exception& e) {
    return m.FailFor(e);
  }
  // In order with the frames, as they reach the muxer.
  try {
    if (m.sender) {
      size_t cost = sizeof(Cue);
      for (const std::string& line : cue.lines) cost += line.size();
      m.sender->Post(write, cost);
    } else {
      write();
    }
  } catch (const std::exception& e) {
    return m.FailFor(e);
  }
  return !m.failed;
}

bool CaptureEncoder::AddChapters(const std::vector<Chapter>& chapters, Ticks end) {
  Impl& m = *impl_;
  if (m.finished || m.failed) return false;
  if (m.sender) m.sender->Drain();
  if (const unsigned limit = m.container->chapter_list_limit; limit > 0 && chapters.size() > limit) {
    // Never a silent loss: the players that read only that list miss the last ones.
    const std::string n = std::to_string(chapters.size()), most = std::to_string(limit);
    m.notice = PathText(m.path) + ": " + n + " chapters, more than the " + most +
               " its chapter list holds: players that read that list show the first " + most +
               ", those that read the chapter track all " + n;
  }
  std::lock_guard lock(m.mux_mutex);
  const int r = kobrix::AddChapters(m.mux, chapters, end);
  return r >= 0 || m.Fail("out of memory", r);
}

void CaptureEncoder::EndSoundAt(int64_t n) {
  {
    std::lock_guard lock(impl_->mux_mutex);
    impl_->sound_end = n;
  }
  EndSound();
}

bool CaptureEncoder::Finish(int64_t end_pts) {
  Impl& m = *impl_;
  if (m.finished) return !m.failed;
  m.finished = true;
  if (m.sender) m.sender->Drain();
  bool ok = !m.failed;
  if (m.segmented) {
    EndSound();
    m.JoinSegments();
    ok = ok && !m.failed;
  } else {
    if (ok && !m.pending.empty()) ok = m.SendSound(m.pending.size() / 2);
    if (ok) {
      avcodec_send_frame(m.audio, nullptr);
      ok = m.Drain(m.audio);
    }
  }
  if (ok) {
    avcodec_send_frame(m.video, nullptr);
    ok = m.Drain(m.video);
  }
  if (ok) ok = m.WriteCopiesBefore(INT64_MAX);
  if (ok) ok = m.WriteHeld(std::max(end_pts, m.last_pts + 1));
  if (ok) ok = m.WriteSoundBefore(INT64_MAX);
  std::lock_guard lock(m.mux_mutex);
  if (m.header_written) {
    const int r = av_write_trailer(m.mux);
    if (ok && r < 0) ok = m.Fail("cannot complete " + m.path.string(), r);
  }
  if (m.mux->pb) {
    m.final_size = std::max<int64_t>(0, avio_size(m.mux->pb));
    const int io = m.mux->pb->error;
    const int r = avio_closep(&m.mux->pb);
    if (ok && (io < 0 || r < 0)) ok = m.Fail("cannot write " + m.path.string(), io < 0 ? io : r);
  }
  if (ok && m.container->mends_text_tracks && !MendTextTracks(m.file)) {
    ok = m.Fail("cannot complete " + m.path.string(), 0);
  }
  return ok;
}

}  // namespace kobrix
