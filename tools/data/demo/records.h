// The records of the demo data set, one maker per kind, and the file images
// they are assembled into. Every maker is deterministic.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/data_files.h"

namespace kobrix::data {

// An indexed picture with its colour table (6-bit components for the
// 320x200 pictures, 8-bit for the 640x480 ones).
struct IndexedPicture {
  int width = 0;
  int height = 0;
  std::array<uint8_t, 768> palette{};
  std::vector<uint8_t> pixels;
};

inline constexpr int kArchivePictures = 7;  // KOBRIX09: title, six credits
inline constexpr int kPhotos = 78;          // KOBRIX01
inline constexpr int kAnimations = 37;      // KOBRIX02
inline constexpr int kLastAnimationFrames = 20;

// The records' sizes and places, and the overlays' kOverlayKeep, are those
// of assets/data_files.h.
inline constexpr uint8_t kCreditColour = 32;  // ramped by the closing

// KOBRIX09 record n (0..6): 320x200, palette 0..63.
IndexedPicture MakeArchivePicture(int n);
// KOBRIX04: 320x200 in kReportPalette colours, framed around the PictureWindow.
IndexedPicture MakeReportBackground();
// KOBRIX01 record n (0..77): 161x121, no palette of its own.
std::vector<uint8_t> MakePhoto(int n);
// Frames of animation n (1..37), each 9801 stored pixels 0..15, the last 0.
int AnimationFrames(int n);
std::vector<std::vector<uint8_t>> MakeAnimation(int n);
// KOBRIX03 record r (0..10): 640x480, 8-bit palette.
IndexedPicture MakeRlePicture(int r);

// 4900 packed bytes of a frame of 9801 stored pixels (the last is dropped:
// the reader supplies it as 0).
std::vector<uint8_t> PackFrame(const std::vector<uint8_t>& stored);

// The whole file KOBRIXnn.RVX, n = 1..9; false with a message on failure.
bool MakeFile(int n, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace kobrix::data
