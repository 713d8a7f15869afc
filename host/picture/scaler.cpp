/*
 * Scales a picture to the view in two passes, columns then rows, with fixed-point weights out of
 * 256. Configure works out which two picture pixels an output column or row mixes and sorts the
 * columns into tables for ScaleRow; it must run before a draw, and again when a size, the view or
 * the filter changes. Draw and DrawArea reduce their request to a span of outputs for DrawOutputs,
 * which scales picture rows and mixes pairs of them. The line buffers are shared members, so draws
 * must not overlap.
 */
#include "host/picture/scaler.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kobrix {
namespace {

// Red and blue share one word without touching, as 0xFF00FF * 256 just fits in 32 bits; the masks
// clear the fractions shifted down into the gaps. 0 and 0xFF at w = 64 give 255 * 64 >> 8 = 63,
// rounded down.
inline uint32_t Mix(uint32_t a, uint32_t b, int w) {
  const uint32_t rb = ((a & 0xFF00FF) * static_cast<uint32_t>(256 - w) + (b & 0xFF00FF) * static_cast<uint32_t>(w)) >> 8;
  const uint32_t g = ((a & 0x00FF00) * static_cast<uint32_t>(256 - w) + (b & 0x00FF00) * static_cast<uint32_t>(w)) >> 8;
  return (rb & 0xFF00FF) | (g & 0x00FF00);
}

#ifdef __SSE2__
// Four pixels of a and b mixed byte by byte in 16 bits, (a * wa + b * wb) >> 8,
// with the weights of the low and the high two pixels apart.
inline __m128i MixFour(__m128i va, __m128i vb, __m128i wa_lo, __m128i wa_hi, __m128i wb_lo, __m128i wb_hi) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), wa_lo),
                                                  _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), wb_lo)),
                                    8);
  const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), wa_hi),
                                                  _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), wb_hi)),
                                    8);
  // After the shift no lane exceeds 255, so the saturating pack changes nothing.
  return _mm_packus_epi16(lo, hi);
}
#endif

// Mix of two whole lines by one weight (1..255), as Mix gives it for each
// pixel: byte by byte in 16 bits (a * (256 - w) + b * w is at most 255 * 256),
// which vectorises, with the fourth byte weighed 0 as Mix drops it.
void MixLines(const uint32_t* a, const uint32_t* b, int w, uint32_t* out, int n) {
  int x = 0;
#ifdef __SSE2__
  const __m128i wa = _mm_set_epi16(0, static_cast<int16_t>(256 - w), static_cast<int16_t>(256 - w),
                                   static_cast<int16_t>(256 - w), 0, static_cast<int16_t>(256 - w),
                                   static_cast<int16_t>(256 - w), static_cast<int16_t>(256 - w));
  const __m128i wb = _mm_set_epi16(0, static_cast<int16_t>(w), static_cast<int16_t>(w), static_cast<int16_t>(w), 0,
                                   static_cast<int16_t>(w), static_cast<int16_t>(w), static_cast<int16_t>(w));
  for (; x + 4 <= n; x += 4) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), MixFour(va, vb, wa, wa, wb, wb));
  }
#endif
  for (; x < n; ++x) out[x] = Mix(a[x], b[x], w);
}

// out = a and b mixed byte by byte with each byte's own weights (wa + wb is
// 256, or both 0), as Mix does per pixel; out may be a.
void MixBytes(const uint32_t* a, const uint32_t* b, const uint16_t* wa, const uint16_t* wb, uint32_t* out, int n) {
  int x = 0;
#ifdef __SSE2__
  for (; x + 4 <= n; x += 4) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
    const __m128i wa0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wa + 4 * x));
    const __m128i wa1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wa + 4 * x + 8));
    const __m128i wb0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wb + 4 * x));
    const __m128i wb1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wb + 4 * x + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), MixFour(va, vb, wa0, wa1, wb0, wb1));
  }
#endif
  const auto* pa = reinterpret_cast<const uint8_t*>(a);
  const auto* pb = reinterpret_cast<const uint8_t*>(b);
  auto* po = reinterpret_cast<uint8_t*>(out);
  // Goes on at byte 4 * x, since the weights come four to a pixel. A weight of 256 returns the
  // byte itself: a * 256 >> 8 = a.
  for (int i = 4 * x; i < 4 * n; ++i) {
    po[i] = static_cast<uint8_t>(static_cast<uint16_t>(pa[i] * wa[i] + pb[i] * wb[i]) >> 8);
  }
}

// Picture pixels row[x0 / k ..] each repeated k times into line[x0, x1), x0
// and x1 multiples of k.
void Repeat(const uint32_t* row, int k, int x0, int x1, uint32_t* line) {
  const uint32_t* src = row + x0 / k;
  uint32_t* dst = line + x0;
  uint32_t* const end = line + x1;
#ifdef __SSE2__
  if (k == 2) {
    for (; dst + 4 <= end; dst += 4, src += 2) {
      const __m128i p = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi32(p, p));
    }
  } else if (k >= 4) {
    // Overlapping stores of four copies cover any run of four or more.
    for (; dst < end; dst += k, ++src) {
      const __m128i p = _mm_set1_epi32(static_cast<int>(*src));
      // With k = 6 this stores pixels 0 to 3 and the store after it 2 to 5, so nothing lands
      // beyond the run.
      for (int i = 0; i + 4 < k; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), p);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k - 4), p);
    }
  }
#endif
  for (; dst < end; dst += k, ++src) {
    for (int i = 0; i < k; ++i) dst[i] = *src;
  }
}

}  // namespace

// Maps output pixel centres back onto the picture. Sharp scaling of 2 pixels to 5 has k = 2 and a
// prescaled size of 4; output 2 gets p = 5 * 1024 / 10 - 128 = 384, so i = 1 and w = 128, an even
// mix of pixels 0 and 1. The other outputs have both taps in one pixel: 0, 0, mix, 1, 1.
std::vector<Scaler::Tap> Scaler::Taps(int picture, int output, ScaleFilter filter) {
  std::vector<Tap> taps(static_cast<size_t>(std::max(output, 0)));
  const int k = filter == ScaleFilter::Sharp ? std::max(1, output / picture) : 1;
  const int64_t pre = static_cast<int64_t>(picture) * k;  // the prescaled size
  for (int u = 0; u < output; ++u) {
    if (filter == ScaleFilter::Nearest) {
      const int s = static_cast<int>((2 * static_cast<int64_t>(u) + 1) * picture / (2 * static_cast<int64_t>(output)));
      taps[u] = {s, s, 0};
      continue;
    }
    // Centre of output pixel u in prescaled pixels, in 1/256ths, less half a pixel.
    const int64_t p = ((2 * static_cast<int64_t>(u) + 1) * pre * 256) / (2 * static_cast<int64_t>(output)) - 128;
    // A first centre left of the first prescaled pixel's centre takes that pixel unmixed.
    const int64_t i = p < 0 ? 0 : p / 256;
    const int w = p < 0 ? 0 : static_cast<int>(p % 256);
    // Indices stop at the last prescaled pixel, so second never reads past the picture; dividing
    // by k turns them back into picture pixels.
    const int first = static_cast<int>(std::min<int64_t>(i, pre - 1) / k);
    const int second = static_cast<int>(std::min<int64_t>(i + 1, pre - 1) / k);
    taps[u] = {first, second, first == second ? 0 : w};
  }
  return taps;
}

void Scaler::Configure(int picture_w, int picture_h, const ViewRect& view, ScaleFilter filter) {
  picture_w_ = picture_w;
  picture_h_ = picture_h;
  view_ = view;
  columns_ = Taps(picture_w, view.w, filter);
  rows_ = Taps(picture_h, view.h, filter);
  line_a_.assign(static_cast<size_t>(std::max(view.w, 0)), 0);
  line_b_.assign(line_a_.size(), 0);
  seconds_.assign(line_a_.size(), 0);
  column_first_.clear();
  column_second_.clear();
  mixed_columns_.clear();
  runs_.clear();
  const int k = picture_w > 0 ? view.w / picture_w : 0;
  // A view 960 wide from a picture of 320 gives a candidate of 3; the loop below drops it at the
  // first column that mixes or does not take picture column x / 3.
  repeat_ = k > 0 && view.w == picture_w * k ? k : 0;
  for (int x = 0; x < static_cast<int>(columns_.size()); ++x) {
    const Tap& t = columns_[x];
    column_first_.push_back(t.first);
    column_second_.push_back(t.second);
    if (t.weight) mixed_columns_.push_back(x);
    if (t.weight || t.first != x / std::max(k, 1)) repeat_ = 0;
    if (t.weight) {
      // A mixed column belongs to the run before it; if the line starts with one, an empty run
      // holds it. Taps 0, 0, mix, 1, 1 give the runs {0, 2, 1} and {1, 2, 0}, which together span
      // the line.
      if (runs_.empty()) runs_.push_back({t.first, 0, 0});
      ++runs_.back().mixed;
    } else if (!runs_.empty() && !runs_.back().mixed && runs_.back().first == t.first) {
      ++runs_.back().count;
    } else {
      runs_.push_back({t.first, 1, 0});
    }
  }
  columns_dense_ = mixed_columns_.size() * 2 > columns_.size();
  // Each byte's weights: 256, 0 for a copied pixel; a mixed pixel's weights
  // with 0, 0 for its fourth byte, which Mix clears.
  byte_first_.clear();
  byte_second_.clear();
  mixed_first_.clear();
  mixed_second_.clear();
  for (const Tap& t : columns_) {
    for (int i = 0; i < 4; ++i) {
      const bool alpha = i == 3 && t.weight;
      const auto wa = static_cast<uint16_t>(alpha ? 0 : 256 - t.weight);
      const auto wb = static_cast<uint16_t>(alpha ? 0 : t.weight);
      byte_first_.push_back(wa);
      byte_second_.push_back(wb);
      if (t.weight) {
        mixed_first_.push_back(wa);
        mixed_second_.push_back(wb);
      }
    }
  }
  mixed_a_.assign(mixed_columns_.size(), 0);
  mixed_b_.assign(mixed_columns_.size(), 0);
}

// Takes one of four paths that give the same pixels: whole repeats, byte weights for the entire
// span, runs for a full line, or copies with the mixed columns redone for part of one.
void Scaler::ScaleRow(const uint32_t* row, int from, int to, uint32_t* line) {
  if (repeat_) {
    // Whole steps: each picture pixel repeated, the ends cut to [from, to).
    const int k = repeat_;
    // With k = 3, from = 4 and to = 11, columns 4 and 5 go singly, Repeat writes 6 to 8, and 9 and
    // 10 follow singly. Repeat needs ends that are multiples of k.
    int x = from;
    for (; x < to && x % k; ++x) line[x] = row[x / k];
    const int whole = x + (to - x) / k * k;
    Repeat(row, k, x, whole, line);
    for (x = whole; x < to; ++x) line[x] = row[x / k];
    return;
  }
  const int* first = column_first_.data();
  if (columns_dense_) {
    const int* second = column_second_.data();
    uint32_t* b = seconds_.data();
    for (int x = from; x < to; ++x) line[x] = row[first[x]];
    // An unmixed column fetches a second pixel as well; its weight of 0 drops it.
    for (int x = from; x < to; ++x) b[x] = row[second[x]];
    MixBytes(line + from, b + from, byte_first_.data() + 4 * from, byte_second_.data() + 4 * from, line + from,
             to - from);
    return;
  }
  // The runs describe the line from column 0 on, so they serve just a full-width call.
  if (from == 0 && to == static_cast<int>(columns_.size())) {
    uint32_t* out = line;
    for (const Run& r : runs_) {
      const uint32_t p = row[r.first];
#ifdef __SSE2__
      if (r.count >= 4) {
        const __m128i v = _mm_set1_epi32(static_cast<int>(p));
        for (int i = 0; i + 4 < r.count; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + r.count - 4), v);
      } else {
        for (int i = 0; i < r.count; ++i) out[i] = p;
      }
#else
      for (int i = 0; i < r.count; ++i) out[i] = p;
#endif
      out += r.count + r.mixed;
    }
    const int n = static_cast<int>(mixed_columns_.size());
    const int* mixed = mixed_columns_.data();
    const int* second = column_second_.data();
    for (int j = 0; j < n; ++j) mixed_a_[j] = row[first[mixed[j]]];
    for (int j = 0; j < n; ++j) mixed_b_[j] = row[second[mixed[j]]];
    MixBytes(mixed_a_.data(), mixed_b_.data(), mixed_first_.data(), mixed_second_.data(), mixed_a_.data(), n);
    for (int j = 0; j < n; ++j) line[mixed[j]] = mixed_a_[j];
    return;
  }
  for (int x = from; x < to; ++x) line[x] = row[first[x]];
  // Configure adds mixed columns in ascending order, which the binary search relies on.
  auto m = std::lower_bound(mixed_columns_.begin(), mixed_columns_.end(), from);
  for (; m != mixed_columns_.end() && *m < to; ++m) {
    const Tap& t = columns_[*m];
    line[*m] = Mix(row[t.first], row[t.second], t.weight);
  }
}

ViewRect Scaler::Draw(const uint32_t* picture, uint32_t* out, int out_pitch, int x0, int y0, int x1, int y1) {
  // The outputs whose taps reach into the changed part; taps only grow along the output.
  auto range = [](const std::vector<Tap>& taps, int lo, int hi) {
    // As taps only grow, trimming both ends is enough. With taps 0, 0, mix, 1, 1 a change in
    // picture column 1 alone gives outputs [2, 5), the mixed one included. An empty change (lo at
    // the picture's size, hi 0) leaves a == b.
    int a = 0, b = static_cast<int>(taps.size());
    while (a < b && taps[a].second < lo) ++a;
    while (b > a && taps[b - 1].first >= hi) --b;
    return std::pair{a, b};
  };
  const auto [ox0, ox1] = range(columns_, x0, x1);
  const auto [oy0, oy1] = range(rows_, y0, y1);
  return DrawOutputs(picture, out, out_pitch, ox0, oy0, ox1, oy1);
}

ViewRect Scaler::DrawArea(const uint32_t* picture, uint32_t* out, int out_pitch, const ViewRect& area) {
  // View x 100 and an area from 90, 30 wide, give output columns [0, 20).
  const int ox0 = std::clamp(area.x - view_.x, 0, view_.w), ox1 = std::clamp(area.x + area.w - view_.x, 0, view_.w);
  const int oy0 = std::clamp(area.y - view_.y, 0, view_.h), oy1 = std::clamp(area.y + area.h - view_.y, 0, view_.h);
  if (ox0 >= ox1 || oy0 >= oy1) return {};
  return DrawOutputs(picture, out, out_pitch, ox0, oy0, ox1, oy1);
}

ViewRect Scaler::DrawOutputs(const uint32_t* picture, uint32_t* out, int out_pitch, int ox0, int oy0, int ox1,
                             int oy1) {
  // Starts at -1 on each call, as the picture may have changed since and the lines are filled just
  // for this call's columns.
  int row_a = -1, row_b = -1;  // picture rows held in line_a_, line_b_
  for (int v = oy0; v < oy1; ++v) {
    const Tap& t = rows_[v];
    if (row_a != t.first) {
      if (row_b == t.first) {
        // Going down, the second row of one pair often becomes the first of the next; swapping
        // spares scaling it again.
        std::swap(line_a_, line_b_);
        std::swap(row_a, row_b);
      } else {
        ScaleRow(picture + static_cast<size_t>(t.first) * picture_w_, ox0, ox1, line_a_.data());
        row_a = t.first;
      }
    }
    uint32_t* dst = out + static_cast<size_t>(view_.y + v) * out_pitch + view_.x;
    // Line b is left as it is, so a row scaled for an earlier mix can still be swapped in.
    if (!t.weight) {
      std::memcpy(dst + ox0, line_a_.data() + ox0, static_cast<size_t>(ox1 - ox0) * 4);
      continue;
    }
    if (row_b != t.second) {
      ScaleRow(picture + static_cast<size_t>(t.second) * picture_w_, ox0, ox1, line_b_.data());
      row_b = t.second;
    }
    MixLines(line_a_.data() + ox0, line_b_.data() + ox0, t.weight, dst + ox0, ox1 - ox0);
  }
  return {view_.x + ox0, view_.y + oy0, ox1 - ox0, oy1 - oy0};
}

// Grows one box round the differences of all rows: columns 5 to 7 in row 3 and column 2 in row 9
// give columns [2, 8) and rows [3, 10).
void ChangedPart(const uint32_t* a, const uint32_t* b, int w, int h, int& x0, int& y0, int& x1, int& y1) {
  // These starting values are an empty part, and stay so when the pictures are equal.
  x0 = w;
  y0 = h;
  x1 = y1 = 0;
  for (int y = 0; y < h; ++y) {
    const uint32_t* p = a + static_cast<size_t>(y) * w;
    const uint32_t* q = b + static_cast<size_t>(y) * w;
    if (std::memcmp(p, q, static_cast<size_t>(w) * 4) == 0) continue;
    // memcmp found a difference in this row, so both scans stop inside it.
    int l = 0, r = w;
    while (p[l] == q[l]) ++l;
    while (p[r - 1] == q[r - 1]) --r;
    x0 = std::min(x0, l);
    x1 = std::max(x1, r);
    y0 = std::min(y0, y);
    y1 = y + 1;
  }
}

}  // namespace kobrix
