#include "host/capture/text_streams.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "host/platform/system.h"

namespace kobrix {
namespace {

// The tx3g sample description of an MP4 text track, FFmpeg's own: no flags,
// centred at the bottom on black, the whole track's box, one style (font 1,
// 16 px, opaque white) and a font table naming font 1 "Arial". Players and
// FFmpeg's decoder take it for the plain default, so the text comes out bare.
constexpr uint8_t kTx3gDescription[] = {
    0, 0, 0, 0,                                        // display flags
    1, 0xff,                                           // horizontal: centre, vertical: bottom
    0, 0, 0, 0xff,                                     // background colour
    0, 0, 0, 0, 0, 0, 0, 0,                            // default text box
    0, 0, 0, 0, 0, 1, 0, 16, 0xff, 0xff, 0xff, 0xff,  // style record
    0, 0, 0, 18, 'f', 't', 'a', 'b', 0, 1, 0, 1, 5, 'A', 'r', 'i', 'a', 'l',
};

std::string CueText(const Cue& cue) {
  std::string text;
  for (const std::string& line : cue.lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// The boxes inside [from, to) of an MP4 box tree: their type and where their contents lie.
struct Box {
  uint32_t type;
  size_t begin, end;  // the contents
};
std::vector<Box> Children(const std::vector<uint8_t>& b, size_t from, size_t to) {
  std::vector<Box> out;
  while (from + 8 <= to) {
    const uint32_t size = Be32(&b[from]);
    if (size < 8 || size > to - from) break;
    out.push_back({Be32(&b[from + 4]), from + 8, from + size});
    from += size;
  }
  return out;
}
std::optional<Box> Child(const std::vector<uint8_t>& b, const Box& parent, const char* type) {
  for (const Box& c : Children(b, parent.begin, parent.end)) {
    if (c.type == Be32(reinterpret_cast<const uint8_t*>(type))) return c;
  }
  return std::nullopt;
}

}  // namespace

bool MendTextTracks(const std::filesystem::path& mp4) {
  std::FILE* f = platform::OpenFile(mp4, "r+b");
  if (!f) return false;
  // The top-level boxes, to the movie header (at the front: the file is written fast-start).
  bool ok = false;
  uint8_t head[8];
  long at = 0;
  auto put = [&](size_t offset, const void* bytes, size_t n) {
    return std::fseek(f, at + static_cast<long>(offset), SEEK_SET) == 0 && std::fwrite(bytes, 1, n, f) == n;
  };
  while (std::fseek(f, at, SEEK_SET) == 0 && std::fread(head, 1, 8, f) == 8) {
    const uint32_t size = Be32(head);
    if (size < 8) break;
    if (Be32(head + 4) == Be32(reinterpret_cast<const uint8_t*>("moov"))) {
      std::vector<uint8_t> moov(size);
      if (std::fseek(f, at, SEEK_SET) != 0 || std::fread(moov.data(), 1, size, f) != size) break;
      ok = true;
      for (const Box& trak : Children(moov, 8, size)) {
        if (trak.type != Be32(reinterpret_cast<const uint8_t*>("trak"))) continue;
        const auto tkhd = Child(moov, trak, "tkhd");
        const auto mdia = Child(moov, trak, "mdia");
        const auto hdlr = mdia ? Child(moov, *mdia, "hdlr") : std::nullopt;
        const auto mdhd = mdia ? Child(moov, *mdia, "mdhd") : std::nullopt;
        if (!tkhd || !hdlr || hdlr->end - hdlr->begin < 12 || tkhd->end - tkhd->begin < 4) continue;
        const uint32_t handler = Be32(&moov[hdlr->begin + 8]);
        const bool chapters = handler == Be32(reinterpret_cast<const uint8_t*>("text"));
        if (!chapters && handler != Be32(reinterpret_cast<const uint8_t*>("sbtl"))) continue;
        // The track's flags are the last three bytes of the header's first word; 1 is "enabled".
        const uint8_t flags = moov[tkhd->begin + 3] & 0xfe;
        ok = put(tkhd->begin + 3, &flags, 1) && ok;
        if (!chapters) continue;
        // The chapter track (the text track the others refer to) comes with
        // language code 0, which readers take for English, and the subtitles'
        // handler name: a player that lists it would show a second, English
        // subtitle track. It is made "und" and named for what it is.
        const bool wide = mdhd && mdhd->end > mdhd->begin && moov[mdhd->begin] == 1;  // 64-bit times
        const size_t language = mdhd ? mdhd->begin + (wide ? 32 : 20) : 0;
        if (mdhd && language + 2 <= mdhd->end) {
          constexpr uint8_t kUnd[2] = {0x55, 0xc4};  // "und", three letters of five bits
          ok = put(language, kUnd, 2) && ok;
        }
        constexpr char kName[] = "Chapters";
        if (hdlr->end - hdlr->begin >= 24 + sizeof kName) {
          std::vector<uint8_t> name(hdlr->end - hdlr->begin - 24, 0);
          std::memcpy(name.data(), kName, sizeof kName);
          ok = put(hdlr->begin + 24, name.data(), name.size()) && ok;
        }
      }
      break;
    }
    at += size;
  }
  return std::fclose(f) == 0 && ok;
}

AVStream* AddSubtitleStream(AVFormatContext* mux, CaptureSubtitleCodec codec, int width, int height) {
  AVStream* stream = avformat_new_stream(mux, nullptr);
  if (!stream) return nullptr;
  AVCodecParameters* par = stream->codecpar;
  par->codec_type = AVMEDIA_TYPE_SUBTITLE;
  const bool mov_text = codec == CaptureSubtitleCodec::MovText;
  par->codec_id = mov_text ? AV_CODEC_ID_MOV_TEXT : AV_CODEC_ID_SUBRIP;
  if (mov_text) {
    par->width = width;
    par->height = height;
    par->extradata = static_cast<uint8_t*>(av_mallocz(sizeof kTx3gDescription + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par->extradata) return nullptr;
    std::memcpy(par->extradata, kTx3gDescription, sizeof kTx3gDescription);
    par->extradata_size = sizeof kTx3gDescription;
  }
  stream->time_base = {1, 1000};
  stream->disposition = 0;  // off unless the viewer turns it on
  av_dict_set(&stream->metadata, "language", "und", 0);
  av_dict_set(&stream->metadata, "title", "Captions", 0);
  // What MP4 readers show as the track's name (Matroska's is the title).
  if (mov_text) av_dict_set(&stream->metadata, "handler_name", "Captions", 0);
  return stream;
}

int WriteCue(AVFormatContext* mux, AVStream* stream, CaptureSubtitleCodec codec, const Cue& cue) {
  const std::string text = CueText(cue);
  const int64_t on = TicksToMillis(cue.on), off = TicksToMillis(cue.off);
  if (text.empty() || off <= on) return 0;
  AVPacket* packet = av_packet_alloc();
  if (!packet) return AVERROR(ENOMEM);
  // A mov_text sample is the text's length in two bytes, big-endian, then the
  // text; a SubRip packet is the text alone.
  const bool mov_text = codec == CaptureSubtitleCodec::MovText;
  const size_t size = text.size() + (mov_text ? 2 : 0);
  int r = av_new_packet(packet, static_cast<int>(size));
  if (r >= 0) {
    uint8_t* p = packet->data;
    if (mov_text) {
      *p++ = static_cast<uint8_t>(text.size() >> 8);
      *p++ = static_cast<uint8_t>(text.size());
    }
    std::memcpy(p, text.data(), text.size());
    packet->stream_index = stream->index;
    packet->pts = packet->dts = av_rescale_q(on, {1, 1000}, stream->time_base);
    packet->duration = av_rescale_q(off, {1, 1000}, stream->time_base) - packet->pts;
    packet->flags |= AV_PKT_FLAG_KEY;
    r = av_interleaved_write_frame(mux, packet);
  }
  av_packet_free(&packet);
  return r;
}

int AddChapters(AVFormatContext* mux, const std::vector<Chapter>& chapters, Ticks end) {
  if (chapters.empty()) return 0;
  const size_t n = chapters.size();
  auto** list = static_cast<AVChapter**>(av_calloc(n, sizeof(AVChapter*)));
  if (!list) return AVERROR(ENOMEM);
  mux->chapters = list;
  for (size_t i = 0; i < n; ++i) {
    auto* c = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    if (!c) return AVERROR(ENOMEM);
    list[i] = c;
    mux->nb_chapters = static_cast<unsigned>(i + 1);
    c->id = static_cast<int64_t>(i + 1);
    // Milliseconds, rounded down as everywhere else: what MP4's chapters hold.
    c->time_base = {1, 1000};
    c->start = i == 0 ? 0 : TicksToMillis(chapters[i].start);
    c->end = std::max(c->start, TicksToMillis(i + 1 < n ? chapters[i + 1].start : end));
    if (av_dict_set(&c->metadata, "title", chapters[i].title.c_str(), 0) < 0) return AVERROR(ENOMEM);
  }
  return 0;
}

}  // namespace kobrix
