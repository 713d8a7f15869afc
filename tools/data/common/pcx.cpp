#include "tools/data/common/pcx.h"

#include <algorithm>
#include <cstring>

namespace kobrix::data {
namespace {

// One unit of the run-length code: a literal pixel (one byte, value below
// 192) or a run (two bytes: 192 + count, value; count 0..63).
struct Token {
  uint8_t count;
  uint8_t value;
  bool literal;
};

size_t TokenBytes(const Token& t) { return t.literal ? 1 : 2; }

// The smallest coding: runs of equal pixels within each row, at most 63 long;
// a single pixel below 192 as a literal.
std::vector<Token> MinimalTokens(const IndexedPicture& p) {
  std::vector<Token> tokens;
  tokens.reserve(p.pixels.size() / 8);
  for (int y = 0; y < p.height; ++y) {
    const uint8_t* row = p.pixels.data() + static_cast<size_t>(y) * p.width;
    int x = 0;
    while (x < p.width) {
      uint8_t v = row[x];
      int n = 1;
      while (x + n < p.width && n < 63 && row[x + n] == v) ++n;
      if (n == 1 && v < 192) {
        tokens.push_back({1, v, true});
      } else {
        tokens.push_back({static_cast<uint8_t>(n), v, false});
      }
      x += n;
    }
  }
  return tokens;
}

// The header's fields that the writer and the check share: where each is
// and the value the archive's records have.
constexpr int kManufacturerAt = 0;
constexpr uint8_t kManufacturer = 10;
constexpr int kEncodingAt = 2;
constexpr uint8_t kRunLength = 1;
constexpr int kBitsAt = 3;
constexpr uint8_t kBits = 8;
constexpr int kXMinAt = 4, kYMinAt = 6, kXMaxAt = 8, kYMaxAt = 10;  // 16 bits each, inclusive
constexpr int kPlanesAt = 65;
constexpr uint8_t kPlanes = 1;
constexpr int kBytesPerLineAt = 66;  // 16 bits

void WriteHeader(uint8_t* h, int width, int height) {
  std::memset(h, 0, kPcxHeaderBytes);
  auto put16 = [h](int at, int v) {
    h[at] = static_cast<uint8_t>(v & 255);
    h[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  h[kManufacturerAt] = kManufacturer;
  h[1] = 5;  // version: 256-colour palette at the end
  h[kEncodingAt] = kRunLength;
  h[kBitsAt] = kBits;
  put16(kXMaxAt, width - 1);
  put16(kYMaxAt, height - 1);
  put16(12, 72);
  put16(14, 72);
  h[kPlanesAt] = kPlanes;
  put16(kBytesPerLineAt, width);
  put16(68, 1);  // colour palette
  put16(70, width);
  put16(72, height);
}

}  // namespace

size_t MinimalPcxCodingBytes(const IndexedPicture& picture) {
  size_t n = 0;
  for (const Token& t : MinimalTokens(picture)) n += TokenBytes(t);
  return n;
}

bool EncodePcx(const IndexedPicture& picture, size_t size, std::vector<uint8_t>& out, std::string& error) {
  if (picture.width <= 0 || picture.height <= 0 || picture.width > 0xFFFF || picture.height > 0xFFFF ||
      picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height) {
    error = "the picture's pixels are not its " + std::to_string(picture.width) + "x" +
            std::to_string(picture.height);
    return false;
  }
  std::vector<Token> tokens = MinimalTokens(picture);
  size_t minimal = 0;
  size_t literals = 0;
  for (const Token& t : tokens) {
    minimal += TokenBytes(t);
    literals += t.literal ? 1 : 0;
  }
  const size_t room = size >= kPcxHeaderBytes + kPcxTrailerBytes ? size - kPcxHeaderBytes - kPcxTrailerBytes : 0;
  if (minimal > room) {
    error = "the picture needs " + std::to_string(minimal + kPcxHeaderBytes + kPcxTrailerBytes) +
            " bytes at the least, more than the record's " + std::to_string(size);
    return false;
  }
  size_t need = room - minimal;

  // Growing by one byte: a literal becomes a run of one. The rest of the
  // growth comes in steps of two, so keep the parity right first.
  size_t convert = std::min(need, literals);
  size_t odd_split = 0;  // a run of n becomes a run of n - 1 and a literal
  if ((need - convert) % 2 == 1) {
    if (convert > 0) {
      --convert;
    } else {
      odd_split = 1;
    }
  }
  for (size_t i = 0; i < tokens.size() && convert > 0; ++i) {
    if (tokens[i].literal) {
      tokens[i].literal = false;
      --convert;
      --need;
    }
  }
  if (odd_split) {
    auto it = std::find_if(tokens.begin(), tokens.end(),
                           [](const Token& t) { return !t.literal && t.count >= 2 && t.value < 192; });
    if (it == tokens.end()) {
      error = "the picture cannot be coded in exactly " + std::to_string(size) + " bytes (it has no pixel below 192)";
      return false;
    }
    --it->count;
    tokens.insert(it + 1, Token{1, it->value, true});
    --need;
  }

  // Steps of two: split runs, one pixel off each, pass after pass; then
  // empty runs in front of the picture.
  std::vector<Token> grown;
  if (need >= 2) {
    size_t splittable = 0;
    for (const Token& t : tokens) splittable += (!t.literal && t.count >= 2) ? t.count - 1u : 0u;
    size_t splits = std::min(need / 2, splittable);
    need -= 2 * splits;
    grown.reserve(tokens.size() + splits + need / 2);
    for (size_t i = 0; i < need / 2; ++i) grown.push_back({0, 0, false});
    need = 0;
    for (const Token& t : tokens) {
      if (t.literal || t.count < 2 || splits == 0) {
        grown.push_back(t);
        continue;
      }
      size_t pieces = std::min<size_t>(splits, t.count - 1u);
      splits -= pieces;
      grown.push_back({static_cast<uint8_t>(t.count - pieces), t.value, false});
      for (size_t k = 0; k < pieces; ++k) grown.push_back({1, t.value, false});
    }
    tokens.swap(grown);
  }

  out.assign(size, 0);
  WriteHeader(out.data(), picture.width, picture.height);
  size_t at = kPcxHeaderBytes;
  for (const Token& t : tokens) {
    if (t.literal) {
      out[at++] = t.value;
    } else {
      out[at++] = static_cast<uint8_t>(0xC0 | t.count);
      out[at++] = t.value;
    }
  }
  if (at != size - kPcxTrailerBytes) {
    error = "internal: coded picture ends at " + std::to_string(at) + ", not " + std::to_string(size - kPcxTrailerBytes);
    return false;
  }
  out[at++] = kPcxPaletteMarker;
  std::copy(picture.palette.begin(), picture.palette.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
  return true;
}

std::string CheckPcxHeader(std::span<const uint8_t> file) {
  const auto field = [&](int at) { return file[at] | (file[at + 1] << 8); };
  if (file.size() < static_cast<size_t>(kPcxHeaderBytes + kPcxTrailerBytes) || file[kManufacturerAt] != kManufacturer ||
      file[kEncodingAt] != kRunLength) {
    return "not a run-length coded PCX file";
  }
  if (file[kBitsAt] != kBits || file[kPlanesAt] != kPlanes) {
    return "has " + std::to_string(file[kPlanesAt]) + " plane(s) of " + std::to_string(file[kBitsAt]) +
           " bits: save it with 256 colours (8 bits in one plane)";
  }
  const int width = field(kXMaxAt) - field(kXMinAt) + 1, height = field(kYMaxAt) - field(kYMinAt) + 1;
  if (width != kPcxWidth || height != kPcxHeight) {
    return "is " + std::to_string(width) + "x" + std::to_string(height) + ", not 640x480: resize it";
  }
  // The show decodes the rows as 640 bytes each, one after the other.
  if (field(kBytesPerLineAt) != kPcxWidth) {
    return "has " + std::to_string(field(kBytesPerLineAt)) +
           " bytes per line, not 640: save it again as a PCX without padding";
  }
  return "";
}

namespace {

// Walks the coding of a width x height picture through the record, handing
// each run (first pixel, pixels, value) to `run`; "" when the coding ends
// before the palette marker and the marker is in place, else the problem.
template <typename Run>
std::string WalkPcx(std::span<const uint8_t> record, int width, int height, Run&& run) {
  if (record.size() < static_cast<size_t>(kPcxHeaderBytes + kPcxTrailerBytes)) {
    return "record of " + std::to_string(record.size()) + " bytes is too short for a PCX picture";
  }
  const size_t marker = record.size() - kPcxTrailerBytes;
  const size_t total = static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0));
  const uint8_t* at = record.data() + kPcxHeaderBytes;
  const uint8_t* const end = record.data() + marker;
  size_t p = 0;
  // A run at a time: most of a picture is runs.
  while (p < total) {
    if (at >= end) {
      return "the picture's coding runs into its palette (" + std::to_string(p / static_cast<size_t>(width)) +
             " of " + std::to_string(height) + " rows decoded)";
    }
    uint8_t b = *at++;
    size_t count = 1;
    if (b >= 192) {
      if (at == end) return "the picture's coding runs into its palette";
      count = std::min<size_t>(b & 63u, total - p);
      b = *at++;
    }
    run(p, count, b);
    p += count;
  }
  if (record[marker] != kPcxPaletteMarker) {
    return "no palette marker (12) at byte " + std::to_string(marker) + " of the record";
  }
  return "";
}

}  // namespace

std::string DecodePcx(std::span<const uint8_t> record, std::vector<uint8_t>& pixels, std::array<uint8_t, 768>& palette,
                      int width, int height) {
  pixels.assign(static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)), 0);
  uint8_t* out = pixels.data();
  std::string why = WalkPcx(record, width, height,
                            [out](size_t p, size_t count, uint8_t value) { std::memset(out + p, value, count); });
  if (why.empty()) std::copy(record.end() - kPaletteBytes, record.end(), palette.begin());
  return why;
}

std::string CheckPcxCoding(std::span<const uint8_t> record, int width, int height) {
  return WalkPcx(record, width, height, [](size_t, size_t, uint8_t) {});
}

}  // namespace kobrix::data
