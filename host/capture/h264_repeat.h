// A picture shown again at a constant frame rate, written as an H.264 frame
// of our own instead of being encoded again: a P slice whose macroblocks are
// all skipped, with motion vectors predicted as zero and no deblocking, so it
// decodes as an exact copy of the frame before. It refers to a picture
// parameter set of its own (CAVLC, where a whole frame of skips is one
// number), added beside the encoder's.
//
// The stream numbers its reference frames (frame_num): each copy is one, so
// the encoder's frames after it are renumbered. This holds only for the
// streams the capture's x264 settings make (one reference frame, picture
// order from frame_num, frames only); Parse says whether a stream is one.
#pragma once

#include <cstdint>
#include <vector>

namespace kobrix {

class H264Repeats {
 public:
  // Reads the encoder's parameter sets (Annex B, as its extradata): false
  // when the stream is not one that copies can be added to.
  bool Parse(const uint8_t *headers, int size);
  // The picture parameter set that the copies use, with its start code: for
  // the stream's headers, beside the encoder's.
  std::vector<uint8_t> ParameterSet() const;
  // A copy of the frame before it, in decoding order (Annex B).
  std::vector<uint8_t> Repeat();
  // Renumbers an encoder's frame (Annex B, in decoding order) after the
  // copies so far: out is the frame with its slices' frame_num rewritten.
  // False when the frame cannot be read.
  bool Renumber(const uint8_t *data, int size, std::vector<uint8_t> &out);

 private:
  int sps_id_ = 0;
  int pps_id_ = 1;  // the copies' own
  int log2_max_frame_num_ = 4;
  int macroblocks_ = 0;
  int frame_num_ = 0;  // of the last reference frame written
};

}  // namespace kobrix
