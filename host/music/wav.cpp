/*
 * Turns rendered samples into WAV bytes, for a file or stream or for memory. WavMusic collects the
 * header and samples in a pending buffer, writes it out in pieces, and keeps the first write error
 * until Finish. The order is Open, then the starts and stops of the run, then Finish, which
 * renders the rest and either commits or abandons the output. RenderModuleWav does the same for
 * one module into a byte vector.
 */
#include "host/music/wav.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "display/path_text.h"
#include "host/platform/system.h"

namespace kobrix {
namespace {

constexpr int kChannels = 2;
constexpr int kBytesPerFrame = kChannels * 2;

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

std::array<uint8_t, 44> Header(int64_t frames, int rate) {
  // The sizes are 32-bit: a file past 4 GB (about 6.7 hours) keeps the largest size.
  const uint64_t data = std::min<uint64_t>(static_cast<uint64_t>(frames) * kBytesPerFrame, 0xFFFFFFFFull - 36);
  std::array<uint8_t, 44> h{};
  std::memcpy(h.data(), "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes, so it is the 44-byte header less 8, plus the
  // samples: 44100 frames are 176400 bytes of data and 176436 here.
  Put32(h.data() + 4, static_cast<uint32_t>(36 + data));
  std::memcpy(h.data() + 8, "WAVEfmt ", 8);
  Put32(h.data() + 16, 16);
  Put16(h.data() + 20, 1);  // PCM
  Put16(h.data() + 22, kChannels);
  Put32(h.data() + 24, static_cast<uint32_t>(rate));
  Put32(h.data() + 28, static_cast<uint32_t>(rate * kBytesPerFrame));
  Put16(h.data() + 32, kBytesPerFrame);
  Put16(h.data() + 34, 16);
  std::memcpy(h.data() + 36, "data", 4);
  Put32(h.data() + 40, static_cast<uint32_t>(data));
  return h;
}

// A stream's length is not known when its header goes: the sizes say as much.
std::array<uint8_t, 44> StreamHeader(int rate) {
  std::array<uint8_t, 44> h = Header(0, rate);
  Put32(h.data() + 4, 0xFFFFFFFFu);
  Put32(h.data() + 40, 0xFFFFFFFFu);
  return h;
}

// Written in pieces of this size, as the trace is.
constexpr size_t kPieceBytes = 64 << 10;

}  // namespace

WavMusic::~WavMusic() = default;

bool WavMusic::Open(const std::filesystem::path& file, std::string& error) {
  path_ = file;
  if (const std::string why = out_.Open(file, platform::OutputFile::Accepts::kFileOrStream); !why.empty()) {
    error = "cannot write " + ShownPath(file) + ": " + why;
    return false;
  }
  // An output written in place gets its final header now. Otherwise a header for 0 frames holds
  // the first 44 bytes until Finish writes the real one over it.
  const auto h = out_.in_place() ? StreamHeader(sample_rate()) : Header(0, sample_rate());
  pending_.assign(h.begin(), h.end());
  return true;
}

void WavMusic::Flush() {
  // Once a write has failed, nothing more is written, so the first reason is kept.
  if (pending_.empty() || !write_error_.empty()) return;
  write_error_ = out_.Write(pending_);
  pending_.clear();
}

void WavMusic::Write(std::span<const int16_t> interleaved) {
  // Samples are little-endian in the file, whatever the machine's order.
  const size_t at = pending_.size();
  pending_.resize(at + 2 * interleaved.size());
  unsigned char* p = pending_.data() + at;
  for (const int16_t s : interleaved) {
    const auto u = static_cast<uint16_t>(s);
    *p++ = static_cast<unsigned char>(u);
    *p++ = static_cast<unsigned char>(u >> 8);
  }
  // A full chunk of 4096 frames is 16384 bytes, so with the 44 header bytes the first piece goes
  // out at the fourth chunk, with 65580 bytes.
  if (pending_.size() >= kPieceBytes) Flush();
}

namespace {

// The samples in memory, after room for the header.
class MemoryWav final : public TimedMusic {
 public:
  MemoryWav(const std::string& interpolation, std::vector<uint8_t>& bytes)
      : TimedMusic(interpolation, kWavSampleRate), bytes_(bytes) {
    // Drops whatever the caller's vector held; the zeros are overwritten by the header once the
    // frame count is known.
    bytes_.assign(44, 0);
  }

 private:
  void Write(std::span<const int16_t> interleaved) override {
    // Samples are little-endian in the file, whatever the machine's order.
    for (const int16_t s : interleaved) {
      const auto u = static_cast<uint16_t>(s);
      bytes_.push_back(static_cast<uint8_t>(u));
      bytes_.push_back(static_cast<uint8_t>(u >> 8));
    }
  }
  std::vector<uint8_t>& bytes_;
};

}  // namespace

bool RenderModuleWav(const std::filesystem::path& module, Ticks length, const std::string& interpolation,
                     std::vector<uint8_t>& wav, std::string& error) {
  // Probed first because it gives the reason in error, while a failed Start reports its own on
  // stderr and returns just false.
  if (!LoopingModule::Probe(module, error)) return false;
  MemoryWav music(interpolation, wav);
  if (!music.Start(module, 0)) {
    error = "the module player cannot play it";
    return false;
  }
  music.RenderTo(length);
  const auto h = Header(music.frames_rendered(), kWavSampleRate);
  std::copy(h.begin(), h.end(), wav.begin());
  return true;
}

bool WavMusic::Finish(Ticks now, std::string& error) {
  // Without an open output there is nothing to complete, which counts as success.
  if (!out_.is_open()) return true;
  RenderTo(now);
  EndModule();
  // The last piece is usually below the size that triggers a write, so it has to be pushed out
  // here, before the header is completed and the output committed.
  Flush();
  if (write_error_.empty() && !out_.in_place()) {
    const auto h = Header(frames_rendered(), sample_rate());
    write_error_ = out_.WriteAt(0, h);
  }
  std::string why = write_error_;
  if (why.empty()) {
    why = out_.Commit();
  } else {
    out_.Abandon();
  }
  if (!why.empty()) {
    error = "cannot write " + ShownPath(path_) + ": " + why;
    return false;
  }
  return true;
}

}  // namespace kobrix
