#include "assets/readers.h"

#include <algorithm>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "assets/asset_context.h"
#include "display/byte_words.h"

namespace kobrix {

namespace {

// Record offsets are products formed in 32 bits, wrapping as they did there.
int32_t Product32(int32_t n, int32_t record_bytes) {
  return static_cast<int32_t>(static_cast<uint32_t>(n) * static_cast<uint32_t>(record_bytes));
}

int32_t Sum32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The 64000 pixels in four quarters through the staging buffer. Pixels a read
// does not supply receive whatever the staging buffer held.
void ReadPicturePixels(AssetContext& c, DosFile& f) {
  AssetState& s = c.assets;
  uint8_t* out = c.display.Offscreen();
  for (int q = 0; q < 4; ++q) {
    f.Read(s.staging.data(), s.staging.size());
    if (out) std::memcpy(out + q * s.staging.size(), s.staging.data(), s.staging.size());
  }
}

constexpr int kWindowRow = 12;
constexpr int kWindowColumn = 80;

// One row of a frame: each entry doubled, the left pixel of the pair the
// mean of the entry and the one before it. The entries are a buffer apart
// from picture memory, so the loop runs on whole vectors.
void DrawFrameRow(const uint8_t* __restrict in, unsigned previous, uint8_t* __restrict row) {
  row[0] = static_cast<uint8_t>((previous + in[0]) / 2);
  row[1] = in[0];
  int j = 1;
#ifdef __SSE2__
  // Sixteen entries a step, the pairs interleaved by unpacking: the mean
  // rounded up less the bit that rounding added.
  for (; j + 16 <= kFrameWidth; j += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j - 1));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j));
    const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 2 * j), _mm_unpacklo_epi8(mean, b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 2 * j + 16), _mm_unpackhi_epi8(mean, b));
  }
#endif
  for (; j < kFrameWidth; ++j) {
    const uint8_t a = in[j - 1], b = in[j];
    row[2 * j + 1] = b;
    // The mean rounded down, without leaving the byte: sixteen pixels a vector.
    row[2 * j] = static_cast<uint8_t>((a & b) + ((a ^ b) >> 1));
  }
}

void DrawFrame(AssetContext& c) {
  const uint8_t* entries = c.assets.pixel_buffer.data();
  uint8_t* screen = c.display.Screen();
  // Not reset per row: column 80 of a row blends in the last pixel of the row above.
  for (int i = 0; i < kFrameHeight; ++i) {
    DrawFrameRow(entries + i * kFrameWidth, i == 0 ? 0u : entries[i * kFrameWidth - 1],
                 screen + (kWindowRow + i) * kScreenWidth + kWindowColumn);
  }
}

// Takes up to `most` more bytes equal to v from the chunk as it stands (no
// read): how many.
unsigned TakeEqualRleBytes(AssetState& s, uint8_t v, unsigned most) {
  const auto chunk = static_cast<int32_t>(s.rle_chunk.size());
  if (s.rle_position < 1 || s.rle_position > chunk) return 0;
  const uint8_t* const from = s.rle_chunk.data() + (s.rle_position - 1);
  const uint8_t* const end = from + std::min<size_t>(most, static_cast<size_t>(chunk - s.rle_position + 1));
  const uint8_t* at = from;
  while (at != end && *at == v) ++at;
  s.rle_position += static_cast<int32_t>(at - from);
  return static_cast<unsigned>(at - from);
}

// One run-length decode of a record onto the six windows; `keep` is the value
// that leaves the screen alone (256 for none).
std::optional<std::string> DecodeRle(AssetContext& c, DosFile& f, int32_t offset, int32_t size, unsigned keep) {
  Display& d = c.display;
  AssetState& s = c.assets;
  uint8_t w = 0;
  d.SetVesaWindow(0);
  f.Open(kRleArchive);
  // This is the one place where file errors are checked; the detail is kept
  // before the take clears it, so the early end can name the file.
  std::string detail = c.files.pending_detail();
  if (c.files.TakeIoResult() != 0) return detail;
  f.Seek(Sum32(offset, kRleHeaderBytes));
  c.fades.target.fill(0);
  uint16_t a = 0;
  s.rle_position = static_cast<int32_t>(s.rle_chunk.size()) + 1;
  while (w < 5) {
    uint8_t value = ReadRleByte(s, f);
    unsigned count = 1;
    if (value >= 192) {
      count = value & 63u;
      value = ReadRleByte(s, f);
    } else {
      // The same literal after it in the chunk makes one run with it (past
      // the archive's end every byte is a literal 0), up to the pixel whose
      // wrap into window 5 ends the decode.
      const unsigned left = (4u - w) * kWindowBytes + (kWindowBytes - a);
      count += TakeEqualRleBytes(s, value, left - 1);
    }
    const bool write = value != keep;
    // The run at once, up to the window's end at a time.
    while (count > 0) {
      const unsigned n = std::min(count, static_cast<unsigned>(kWindowBytes) - a);
      if (write) d.FillWindow(a, n, value);
      count -= n;
      a = static_cast<uint16_t>(a + n);
      if (a == 0) d.SetVesaWindow(++w);
    }
  }
  f.Seek(Sum32(Sum32(offset, size), -kPaletteBytes));
  f.Read(c.fades.target.data(), c.fades.target.size());
  f.Close();
  return std::nullopt;
}

}  // namespace

void LoadArchivePicture(AssetContext& c, int32_t n) {
  DosFile f(c.files);
  f.Open(kPictureArchive);
  f.Seek(Product32(n, kPictureRecordBytes));
  f.Read(c.fades.target.data(), c.fades.target.size());
  ReadPicturePixels(c, f);
  f.Close();
}

void LoadReportBackground(AssetContext& c) {
  DosFile f(c.files);
  f.Open(c.assets.background_file_name);
  f.Read(c.assets.scratch.data(), c.assets.scratch.size());
  ReadPicturePixels(c, f);
  f.Close();
}

void ShowPhoto(AssetContext& c, int32_t n) {
  AssetState& s = c.assets;
  DosFile f(c.files);
  f.Open(kPhotoArchive);
  f.Seek(Product32(n, kPhotoRecordBytes));
  f.Read(s.pixel_buffer.data(), kPhotoRecordBytes);
  f.Close();
  uint8_t* screen = c.display.Screen();
  for (int r = 0; r < kPhotoHeight; ++r) {
    std::memcpy(screen + (kWindowRow + r) * kScreenWidth + kWindowColumn, s.pixel_buffer.data() + r * kPhotoWidth,
                kPhotoWidth);
  }
}

void PlayAnimation(AssetContext& c, uint16_t n, uint8_t frame_delay) {
  // DIFFERENCE(table-range): no such animation, nothing read past the table.
  if (n < 1 || n >= kAnimationOffsetTable.size()) return;
  AssetState& s = c.assets;
  DosFile f(c.files);
  f.Open(kAnimationArchive);
  int64_t position = kAnimationOffsetTable[n];
  f.Seek(position);
  // DIFFERENCE(animation-cut-short): a missing or truncated archive ends the
  // animation at once: a count, length or frame that does not arrive in full
  // is never played.
  uint8_t last_frame = 0;
  if (f.Read(&last_frame, 1) == 1) {
    position += 1;
    for (int frame = 0; frame <= last_frame; ++frame) {
      uint8_t h = 0;
      uint8_t l = 0;
      if (f.Read(&h, 1) != 1 || f.Read(&l, 1) != 1) break;
      const int length = h * 255 + l;
      position += 2 + length;
      // DIFFERENCE(frame-over-10000): only the first 10000 bytes fit the
      // buffers; the rest is skipped so the next frame starts where it should.
      const int kept = std::min(length, kMaxFrameBytes);
      if (f.Read(s.frame_buffer.data(), kept) != static_cast<size_t>(kept)) break;
      if (kept < length) f.Seek(position);
      s.frame_buffer[kept] = 0;
      // Entries past 2 * kept + 1 keep what the buffer held (a shorter frame
      // shows the rest of an earlier frame or photo).
      int k = 0;
#ifdef __SSE2__
      // Each byte's two nibbles, high first, by unpacking sixteen bytes at a time.
      for (; k + 16 <= kept + 1; k += 16) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.frame_buffer.data() + k));
        const __m128i nibble = _mm_set1_epi8(0x0F);
        const __m128i high = _mm_and_si128(_mm_srli_epi16(d, 4), nibble);
        const __m128i low = _mm_and_si128(d, nibble);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s.pixel_buffer.data() + 2 * k), _mm_unpacklo_epi8(high, low));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s.pixel_buffer.data() + 2 * k + 16), _mm_unpackhi_epi8(high, low));
      }
#endif
      if constexpr (kByteWords) {
        for (; k + 8 <= kept + 1; k += 8) {
          const uint64_t d = LoadWord(s.frame_buffer.data() + k);
          InterleaveWords((d >> 4) & 0x0F0F0F0F0F0F0F0Full, d & 0x0F0F0F0F0F0F0F0Full, s.pixel_buffer.data() + 2 * k);
        }
      }
      for (; k <= kept; ++k) {
        s.pixel_buffer[2 * k] = s.frame_buffer[k] >> 4;
        s.pixel_buffer[2 * k + 1] = s.frame_buffer[k] & 15;
      }
      DrawFrame(c);
      c.display.WaitRetraces(frame_delay);
    }
  }
  f.Close();
}

uint8_t ReadRleByte(AssetState& s, DosFile& archive) {
  const auto chunk = static_cast<int32_t>(s.rle_chunk.size());
  if (s.rle_position > chunk || s.rle_position < 1) {
    s.rle_position = 1;
    // DIFFERENCE(rle-past-end): past the end of the archive the chunk reads
    // as zeros, single pixels of colour 0, so a decoder always runs on to its end.
    const size_t got = archive.ReadUpTo(s.rle_chunk.data(), s.rle_chunk.size());
    std::fill(s.rle_chunk.begin() + static_cast<std::ptrdiff_t>(got), s.rle_chunk.end(), uint8_t{0});
  }
  return s.rle_chunk[static_cast<size_t>(s.rle_position++ - 1)];
}

std::optional<std::string> ShowRlePicture(AssetContext& c, int32_t offset, int32_t size) {
  LoadScaledTargetPalette(c.display, c.fades);
  DosFile f(c.files);
  return DecodeRle(c, f, offset, size, 256);
}

std::optional<std::string> OverlayRlePicture(AssetContext& c, int32_t offset, int32_t size) {
  DosFile f(c.files);
  return DecodeRle(c, f, offset, size, kOverlayKeep);
}

}  // namespace kobrix
