// The MOD file layout our modules are written in: songs as plain data and
// the writer that lays them out (31 sample headers, order table, signature,
// patterns, then the 8-bit signed sample data).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kobrix::data::mod {

constexpr int kRows = 64;
constexpr int kMaxSamples = 31;
constexpr int kHeaderBytes = 1084;  // up to and including the signature
constexpr int kSignatureOffset = 1080;

struct Sample {
  std::string name;
  std::vector<int8_t> data;  // even length; written as words
  int loop_start = 0;        // bytes, even
  int loop_length = 0;       // bytes, even; 0 = plays once
  int volume = 64;
};

// One pattern cell. note = -1 for none, else 0..35 for C-1..B-3.
struct Cell {
  int note = -1;
  int sample = 0;  // 1..31, 0 = keep the channel's sample
  int effect = 0;
  int param = 0;
};

struct Pattern {
  explicit Pattern(int channels) : channels(channels), cells(kRows * channels) {}
  Cell& at(int row, int channel) { return cells[row * channels + channel]; }
  const Cell& at(int row, int channel) const { return cells[row * channels + channel]; }
  int channels;
  std::vector<Cell> cells;
};

struct Song {
  std::string title;
  std::string signature;  // four characters
  int channels = 4;
  std::vector<Sample> samples;  // at most 31
  std::vector<Pattern> patterns;
  std::vector<int> order;  // 1..128 entries
};

// Period of note 0..35 (C-1..B-3) at finetune 0.
int Period(int note);

std::vector<uint8_t> Write(const Song& song);

}  // namespace kobrix::data::mod
