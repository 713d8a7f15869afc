#include "host/music/wav.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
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

// Samples are little-endian in the file.
void ToLittleEndian(std::span<int16_t> samples) {
  if constexpr (std::endian::native == std::endian::big) {
    for (int16_t& s : samples) s = static_cast<int16_t>(static_cast<uint16_t>(s) >> 8 | static_cast<uint16_t>(s) << 8);
  }
}

}  // namespace

WavMusic::~WavMusic() = default;

bool WavMusic::Open(const std::filesystem::path& file, std::string& error) {
  path_ = file;
  std::string why = out_.Open(file, platform::OutputFile::Accepts::kFileOrStream);
  if (why.empty() && !(file_ = out_.stream())) why = std::strerror(errno);
  if (!why.empty()) {
    error = "cannot write " + PathText(file) + ": " + why;
    return false;
  }
  const auto h = Header(0, sample_rate());
  if (std::fwrite(h.data(), 1, h.size(), file_) != h.size()) NoteWriteError();
  return true;
}

void WavMusic::NoteWriteError() {
  if (!write_error_) write_error_ = errno ? errno : EIO;
}

void WavMusic::Write(std::span<const int16_t> interleaved) {
  std::vector<int16_t> chunk(interleaved.begin(), interleaved.end());
  ToLittleEndian(chunk);
  const size_t n = chunk.size() / kChannels;
  if (std::fwrite(chunk.data(), kBytesPerFrame, n, file_) != n) NoteWriteError();
}

namespace {

// The samples in memory, after room for the header.
class MemoryWav final : public TimedMusic {
 public:
  MemoryWav(const std::string& interpolation, std::vector<uint8_t>& bytes)
      : TimedMusic(interpolation, kWavSampleRate), bytes_(bytes) {
    bytes_.assign(44, 0);
  }

 private:
  void Write(std::span<const int16_t> interleaved) override {
    std::vector<int16_t> chunk(interleaved.begin(), interleaved.end());
    ToLittleEndian(chunk);
    const auto* p = reinterpret_cast<const uint8_t*>(chunk.data());
    bytes_.insert(bytes_.end(), p, p + chunk.size() * sizeof(int16_t));
  }
  std::vector<uint8_t>& bytes_;
};

}  // namespace

bool RenderModuleWav(const std::filesystem::path& module, Ticks length, const std::string& interpolation,
                     std::vector<uint8_t>& wav, std::string& error) {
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
  if (!file_) return true;
  RenderTo(now);
  EndModule();
  const auto h = Header(frames_rendered(), sample_rate());
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h.data(), 1, h.size(), file_) != h.size()) {
    NoteWriteError();
  }
  if (std::fflush(file_) != 0) NoteWriteError();
  file_ = nullptr;
  std::string why;
  if (write_error_) {
    out_.Abandon();
    why = std::strerror(write_error_);
  } else {
    why = out_.Commit();
  }
  if (!why.empty()) {
    error = "cannot write " + PathText(path_) + ": " + why;
    return false;
  }
  return true;
}

}  // namespace kobrix
