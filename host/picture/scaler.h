// Scales a picture of 0x00RRGGBB pixels onto an area of the output on the
// CPU, for outputs without a graphics processor. Sharp: as if prescaled by
// whole factors with nearest neighbour and then scaled linearly to the area;
// nearest: plain nearest neighbour. Can redraw just a changed part.
#pragma once

#include <cstdint>
#include <vector>

#include "host/cli/values.h"
#include "host/picture/view.h"

namespace kobrix {

class Scaler {
 public:
  void Configure(int picture_w, int picture_h, const ViewRect& view, ScaleFilter filter);

  // Redraws the output pixels that depend on picture columns [x0, x1) and
  // rows [y0, y1) into out (pitch in pixels, view coordinates offset by
  // view.x, view.y). Returns the output rectangle drawn.
  ViewRect Draw(const uint32_t* picture, uint32_t* out, int out_pitch, int x0, int y0, int x1, int y1);
  // Redraws the output pixels within area (output coordinates, as the view's)
  // as Draw draws them, to put the picture back under something drawn over
  // it; the part of area outside the view is left alone. Returns what it drew.
  ViewRect DrawArea(const uint32_t* picture, uint32_t* out, int out_pitch, const ViewRect& area);

  const ViewRect& view() const { return view_; }

 private:
  // For each output column (row): the two picture columns (rows) it mixes
  // and the weight of the second, 0..256.
  struct Tap {
    int first, second, weight;
  };
  static std::vector<Tap> Taps(int picture, int output, ScaleFilter filter);
  // Output columns [from, to) of one picture row into line.
  void ScaleRow(const uint32_t* row, int from, int to, uint32_t* line);
  // Output columns [ox0, ox1) of rows [oy0, oy1), counted within the view.
  ViewRect DrawOutputs(const uint32_t* picture, uint32_t* out, int out_pitch, int ox0, int oy0, int ox1, int oy1);

  int picture_w_ = 0, picture_h_ = 0;
  ViewRect view_;
  std::vector<Tap> columns_, rows_;
  // The columns' taps apart, for loops the compiler can vectorise: every
  // output column's first picture column; the columns that mix, with their
  // second column and weight, in order (most columns mix, or few do, as the
  // ratio is fractional or all but whole).
  std::vector<int> column_first_, column_second_;
  std::vector<int> mixed_columns_;
  bool columns_dense_ = false;
  // Dense: each output byte's weights of the first and the second column
  // (256, 0 where the column does not mix; 0, 0 for a mixed pixel's fourth
  // byte, which Mix clears). Sparse: a whole line as runs of copies of one
  // picture column, each followed by `mixed` mixed columns, which are mixed
  // together apart (their pixels gathered, with the same byte weights) and
  // put in their places after.
  std::vector<uint16_t> byte_first_, byte_second_, mixed_first_, mixed_second_;
  struct Run {
    int first, count, mixed;
  };
  std::vector<Run> runs_;
  std::vector<uint32_t> mixed_a_, mixed_b_;
  // Nonzero when every output column repeats picture column x / repeat_.
  int repeat_ = 0;
  std::vector<uint32_t> line_a_, line_b_, seconds_;
};

// The part of picture a (w x h) that differs from picture b, as columns
// [x0, x1) and rows [y0, y1): what Scaler::Draw needs to redraw. Empty
// (x0 >= x1) when none.
void ChangedPart(const uint32_t* a, const uint32_t* b, int w, int h, int& x0, int& y0, int& x1, int& y1);

}  // namespace kobrix
