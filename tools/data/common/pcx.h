// 256-colour PCX files of 640x480 as the RLE archive holds them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/data/demo/records.h"

namespace kobrix::data {

inline constexpr int kPcxWidth = 640;
inline constexpr int kPcxHeight = 480;
inline constexpr int kPcxPixels = kPcxWidth * kPcxHeight;
inline constexpr int kPcxHeaderBytes = kRleHeaderBytes;
inline constexpr int kPcxTrailerBytes = 1 + kPaletteBytes;  // marker 12 and the palette
inline constexpr uint8_t kPcxPaletteMarker = 12;

// "" when the header of a PCX file is one that EncodePcx writes, as the show
// reads a record: run-length coded, 8 bits in one plane, 640x480, rows of 640
// bytes with no padding. Else the problem in plain words.
std::string CheckPcxHeader(std::span<const uint8_t> file);

// Bytes of the smallest coding of the picture's pixels (runs within rows).
size_t MinimalPcxCodingBytes(const IndexedPicture& picture);

// A stand-alone PCX file of exactly `size` bytes, of the picture's own size
// (the records' are 640x480): the coded picture is grown
// (literals as runs of one, runs split, empty runs at the start) until the
// palette marker falls on byte size - 769. False with a message when the
// picture does not fit or cannot reach the size.
bool EncodePcx(const IndexedPicture& picture, size_t size, std::vector<uint8_t>& out, std::string& error);

// Decodes the 640x480 picture of a PCX record as the show does (runs may cross
// rows). Returns "" and fills pixels and palette when the picture's coding ends
// within the record, before its palette marker, and the marker is in place;
// else the problem in plain words. Other sizes are coded the same way (the
// fuzz target's small pictures).
std::string DecodePcx(std::span<const uint8_t> record, std::vector<uint8_t>& pixels, std::array<uint8_t, 768>& palette,
                      int width = kPcxWidth, int height = kPcxHeight);

// What DecodePcx says of the record, without the pixels: a check that has no
// use for them need not write 300 kB a picture.
std::string CheckPcxCoding(std::span<const uint8_t> record, int width = kPcxWidth, int height = kPcxHeight);

}  // namespace kobrix::data
