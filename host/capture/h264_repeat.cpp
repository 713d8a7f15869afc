#include "host/capture/h264_repeat.h"

#include <cstddef>
#include <span>

namespace kobrix {
namespace {

constexpr int kNalSlice = 1, kNalIdr = 5, kNalSps = 7, kNalPps = 8;

// The NAL units of an Annex B stream: each one's bytes after its start code.
std::vector<std::span<const uint8_t>> NalUnits(const uint8_t *data, size_t size) {
  std::vector<std::span<const uint8_t>> units;
  size_t i = 0, start = SIZE_MAX;
  while (i + 2 < size) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      if (start != SIZE_MAX) {
        size_t end = i;
        while (end > start && data[end - 1] == 0) --end;  // a four-byte start code's zero, trailing zeros
        units.emplace_back(data + start, end - start);
      }
      i += 3;
      start = i;
    } else {
      ++i;
    }
  }
  if (start != SIZE_MAX && start < size) units.emplace_back(data + start, size - start);
  return units;
}

// Without the emulation prevention bytes (00 00 03 -> 00 00).
std::vector<uint8_t> Unescaped(std::span<const uint8_t> nal) {
  std::vector<uint8_t> out;
  out.reserve(nal.size());
  int zeros = 0;
  for (uint8_t b : nal) {
    if (zeros >= 2 && b == 3) {
      zeros = 0;
      continue;
    }
    zeros = b == 0 ? zeros + 1 : 0;
    out.push_back(b);
  }
  return out;
}

// A NAL unit after a start code: its header byte, then the payload with
// them (and one after a last zero byte, as after cabac_zero_words).
void AppendNal(uint8_t header, const std::vector<uint8_t> &rbsp, std::vector<uint8_t> &out) {
  out.insert(out.end(), {0, 0, 0, 1, header});
  int zeros = 0;
  for (uint8_t b : rbsp) {
    if (zeros >= 2 && b <= 3) {
      out.push_back(3);
      zeros = 0;
    }
    zeros = b == 0 ? zeros + 1 : 0;
    out.push_back(b);
  }
  if (!rbsp.empty() && rbsp.back() == 0) out.push_back(3);
}

class BitReader {
 public:
  explicit BitReader(const std::vector<uint8_t> &bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  size_t position() const { return pos_; }
  uint32_t Bits(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 1 | Bit();
    return v;
  }
  uint32_t Ue() {
    int zeros = 0;
    while (ok_ && Bit() == 0) {
      if (++zeros > 31) ok_ = false;
    }
    if (!ok_) return 0;
    return static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + Bits(zeros));
  }
  int32_t Se() {
    const uint32_t k = Ue();
    return k & 1 ? static_cast<int32_t>((k + 1) / 2) : -static_cast<int32_t>(k / 2);
  }

 private:
  uint32_t Bit() {
    if (pos_ >= bytes_.size() * 8) {
      ok_ = false;
      return 0;
    }
    const uint32_t b = bytes_[pos_ / 8] >> (7 - pos_ % 8) & 1;
    ++pos_;
    return b;
  }
  const std::vector<uint8_t> &bytes_;
  size_t pos_ = 0;
  bool ok_ = true;
};

class BitWriter {
 public:
  void Bits(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) Bit(v >> i & 1);
  }
  void Ue(uint32_t v) {
    const uint64_t x = uint64_t{v} + 1;
    int n = 0;
    while (x >> (n + 1)) ++n;
    Bits(0, n);
    for (int i = n; i >= 0; --i) Bit(static_cast<uint32_t>(x >> i & 1));
  }
  void Se(int32_t v) { Ue(v > 0 ? static_cast<uint32_t>(2 * v - 1) : static_cast<uint32_t>(-2 * v)); }
  // rbsp_trailing_bits: a one, then zeros to the byte's end.
  std::vector<uint8_t> Finish() {
    Bit(1);
    while (bits_ % 8) Bit(0);
    return bytes_;
  }

 private:
  void Bit(uint32_t b) {
    if (bits_ % 8 == 0) bytes_.push_back(0);
    if (b) bytes_.back() |= static_cast<uint8_t>(0x80 >> (bits_ % 8));
    ++bits_;
  }
  std::vector<uint8_t> bytes_;
  size_t bits_ = 0;
};

void SkipScalingList(BitReader &r, int size) {
  int last = 8, next = 8;
  for (int j = 0; j < size && r.ok(); ++j) {
    if (next != 0) next = (last + r.Se() + 256) % 256;
    last = next == 0 ? last : next;
  }
}

}  // namespace

bool H264Repeats::Parse(const uint8_t *headers, int size) {
  if (!headers || size <= 0) return false;
  bool sps = false, pps = false;
  int encoder_pps = 0;
  for (std::span<const uint8_t> nal : NalUnits(headers, static_cast<size_t>(size))) {
    if (nal.empty()) continue;
    const int type = nal[0] & 0x1f;
    const std::vector<uint8_t> rbsp = Unescaped(nal.subspan(1));
    BitReader r(rbsp);
    if (type == kNalSps) {
      if (sps) return false;  // one sequence, one set of numbers
      const uint32_t profile = r.Bits(8);
      r.Bits(16);  // constraints, level
      sps_id_ = static_cast<int>(r.Ue());
      int chroma_format = 1;
      if (profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44 || profile == 83 ||
          profile == 86 || profile == 118 || profile == 128 || profile == 138 || profile == 139 || profile == 134 ||
          profile == 135) {
        chroma_format = static_cast<int>(r.Ue());
        if (chroma_format == 3 && r.Bits(1)) return false;  // separate colour planes
        r.Ue();
        r.Ue();
        r.Bits(1);
        if (r.Bits(1)) {
          for (int i = 0; i < (chroma_format != 3 ? 8 : 12); ++i) {
            if (r.Bits(1)) SkipScalingList(r, i < 6 ? 16 : 64);
          }
        }
      }
      log2_max_frame_num_ = static_cast<int>(r.Ue()) + 4;
      // Picture order from frame_num: output order is decoding order, with
      // nothing in the slices to keep in step.
      if (r.Ue() != 2) return false;
      if (r.Ue() != 1)
        return false;               // one reference frame: each frame refers to the frame
                                    // before
      if (r.Bits(1)) return false;  // gaps in frame_num
      const uint32_t w = r.Ue() + 1, h = r.Ue() + 1;
      if (!r.Bits(1)) return false;  // fields
      if (!r.ok() || log2_max_frame_num_ > 16 || w > 1024 || h > 1024) return false;
      macroblocks_ = static_cast<int>(w * h);
      sps = true;
    } else if (type == kNalPps) {
      encoder_pps = static_cast<int>(r.Ue());
      if (!r.ok() || pps || encoder_pps >= 255) return false;
      pps = true;
    }
  }
  pps_id_ = encoder_pps + 1;
  frame_num_ = 0;
  return sps && pps;
}

std::vector<uint8_t> H264Repeats::ParameterSet() const {
  BitWriter w;
  w.Ue(static_cast<uint32_t>(pps_id_));
  w.Ue(static_cast<uint32_t>(sps_id_));
  w.Bits(0, 1);  // CAVLC
  w.Bits(0, 1);  // no bottom field order
  w.Ue(0);       // one slice group
  w.Ue(0);       // one reference in list 0 by default
  w.Ue(0);       // and in list 1
  w.Bits(0, 1);  // no weighted prediction
  w.Bits(0, 2);
  w.Se(0);       // pic_init_qp - 26
  w.Se(0);       // pic_init_qs - 26
  w.Se(0);       // chroma qp offset
  w.Bits(1, 1);  // the slices say whether to deblock
  w.Bits(0, 1);  // no constrained intra prediction
  w.Bits(0, 1);  // no redundant pictures
  std::vector<uint8_t> out;
  AppendNal(0x68, w.Finish(), out);  // nal_ref_idc 3, a picture parameter set
  return out;
}

std::vector<uint8_t> H264Repeats::Repeat() {
  frame_num_ = (frame_num_ + 1) & ((1 << log2_max_frame_num_) - 1);
  BitWriter w;
  w.Ue(0);  // first macroblock
  w.Ue(5);  // P, as every slice of the picture
  w.Ue(static_cast<uint32_t>(pps_id_));
  w.Bits(static_cast<uint32_t>(frame_num_), log2_max_frame_num_);
  w.Bits(0, 1);  // the default number of references
  w.Bits(0, 1);  // the reference list as it is
  w.Bits(0, 1);  // sliding window marking
  w.Se(0);       // slice qp delta
  w.Ue(1);       // no deblocking
  // Every macroblock skipped: zero motion from the frame before.
  w.Ue(static_cast<uint32_t>(macroblocks_));
  std::vector<uint8_t> out;
  AppendNal(0x41, w.Finish(),
            out);  // nal_ref_idc 2, a slice of a reference picture
  return out;
}

bool H264Repeats::Renumber(const uint8_t *data, int size, std::vector<uint8_t> &out) {
  out.clear();
  bool numbered = false;
  for (std::span<const uint8_t> nal : NalUnits(data, static_cast<size_t>(size))) {
    if (nal.empty()) continue;
    const int type = nal[0] & 0x1f;
    if (type != kNalSlice && type != kNalIdr) {
      out.insert(out.end(), {0, 0, 0, 1});
      out.insert(out.end(), nal.begin(), nal.end());
      continue;
    }
    if ((nal[0] & 0x60) == 0) return false;  // a picture nothing refers to: not from these settings
    if (!numbered) {
      // An IDR picture starts the numbers again.
      frame_num_ = type == kNalIdr ? 0 : (frame_num_ + 1) & ((1 << log2_max_frame_num_) - 1);
      numbered = true;
    }
    std::vector<uint8_t> rbsp = Unescaped(nal.subspan(1));
    BitReader r(rbsp);
    r.Ue();  // first macroblock
    r.Ue();  // slice type
    if (static_cast<int>(r.Ue()) == pps_id_) return false;
    const size_t at = r.position();
    r.Bits(log2_max_frame_num_);
    if (!r.ok()) return false;
    for (int i = 0; i < log2_max_frame_num_; ++i) {
      const size_t bit = at + static_cast<size_t>(i);
      const uint8_t mask = static_cast<uint8_t>(0x80 >> (bit % 8));
      if (frame_num_ >> (log2_max_frame_num_ - 1 - i) & 1) {
        rbsp[bit / 8] |= mask;
      } else {
        rbsp[bit / 8] &= static_cast<uint8_t>(~mask);
      }
    }
    AppendNal(nal[0], rbsp, out);
  }
  return numbered;
}

}  // namespace kobrix
