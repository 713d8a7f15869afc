/*
 * Turns short text scores into pattern cells and chord names into note numbers. Put and PutDrums
 * write one token or character per row down a channel and return the next free row, so calls can
 * be chained; Effect then changes single cells. Chords, ChordTone and Voicing supply notes for
 * accompaniments. The text is trusted to be well formed, with little checking.
 */
#include "tools/data/music/score.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace kobrix::data::score {

namespace {

int Pitch(char letter) {
  switch (letter) {
    case 'C': return 0;
    case 'D': return 2;
    case 'E': return 4;
    case 'F': return 5;
    case 'G': return 7;
    case 'A': return 9;
    case 'B': return 11;
    default: return -1;
  }
}

// Takes either case, since | 0x20 lowers a letter: "3C" gives 3 * 16 + 12 = 60.
int Hex(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  return v;
}

// The tokens are views into text, which must outlive them. A bar line is dropped only when it
// stands alone between blanks.
std::vector<std::string_view> Tokens(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\n')) ++i;
    size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\n') ++j;
    if (j > i && text.substr(i, j - i) != "|") out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

}  // namespace

// Reads three characters, so shorter names must not get here: "C#2" gives 0 + 1 + 12 = 13.
int NoteOf(std::string_view name) {
  int n = Pitch(name[0]);
  if (name[1] == '#') ++n;
  if (name[1] == 'b') --n;
  return n + (name[2] - '1') * 12;
}

// Replaces the cell's effect but leaves its note and sample; rows outside the pattern are ignored.
void Effect(mod::Pattern& p, int channel, int row, int effect, int param) {
  if (row < 0 || row >= mod::kRows) return;
  mod::Cell& c = p.at(row, channel);
  c.effect = effect;
  c.param = param;
}

int Put(mod::Pattern& p, int channel, int row, int sample, int base, std::string_view text) {
  for (std::string_view t : Tokens(text)) {
    if (row >= mod::kRows) break;
    mod::Cell& c = p.at(row, channel);
    // Tokens without a note: "-" sets the volume to 0, "~" is vibrato, ">" and "<" slide the
    // volume down and up, "." leaves the row as it is.
    if (t == "-") {
      c.effect = 0xC, c.param = 0;
    } else if (t == "~") {
      c.effect = 0x4, c.param = 0x34;
    } else if (t == ">") {
      c.effect = 0xA, c.param = 0x02;
    } else if (t == "<") {
      c.effect = 0xA, c.param = 0x20;
    } else if (t != ".") {
      size_t i = 0;
      if (Pitch(t[0]) >= 0 && t.size() >= 3) {
        c.note = NoteOf(t);
        i = 3;
      } else if (t[0] != '*') {
        while (i < t.size() && (t[i] == '-' || t[i] == '+' || (t[i] >= '0' && t[i] <= '9'))) ++i;
        // A number counts semitones from base: with base 12, "7:40" is note 19 at volume 40.
        c.note = base + std::atoi(std::string(t.substr(0, i)).c_str());
      }
      // Notes above 35 are clamped. A sum below 0 skips this block, and Write later stores it as
      // no note.
      if (c.note >= 0) {
        c.note = std::clamp(c.note, 0, 35);
        c.sample = sample;
      }
      // A cell holds one effect, so of several suffixes the last one wins.
      while (i < t.size()) {
        const char s = t[i++];
        if (s == '\'') {
          c.effect = 0xE, c.param = 0xC3;
        } else if (s == ':') {
          size_t j = i;
          while (j < t.size() && t[j] >= '0' && t[j] <= '9') ++j;
          c.effect = 0xC, c.param = std::min(64, std::atoi(std::string(t.substr(i, j - i)).c_str()));
          i = j;
        } else if (s == '/') {
          // Slides to the note instead of striking it; sample 0 keeps the one already sounding.
          c.effect = 0x3, c.param = Hex(t.substr(i, 2));
          c.sample = 0;
          i += 2;
        } else if (s == '*') {
          // One digit of effect and two of parameter: "*C20" is effect 12 with 32.
          c.effect = Hex(t.substr(i, 1)), c.param = Hex(t.substr(i + 1, 2));
          i += 3;
        }
      }
    }
    ++row;
  }
  return row;
}

int PutDrums(mod::Pattern& p, int channel, int row, const std::vector<Drum>& kit, std::string_view text) {
  for (char ch : text) {
    if (ch == ' ' || ch == '|' || ch == '\n') continue;
    if (row >= mod::kRows) break;
    for (const Drum& d : kit) {
      // A character that is not in the kit still uses up its row, which makes it a rest.
      if (d.key != ch) continue;
      mod::Cell& c = p.at(row, channel);
      c.note = d.note;
      c.sample = d.sample;
      if (d.volume >= 0) c.effect = 0xC, c.param = d.volume;
    }
    ++row;
  }
  return row;
}

Chord ChordOf(std::string_view name) {
  int root = Pitch(name[0]);
  size_t i = 1;
  if (i < name.size() && name[i] == '#') ++root, ++i;
  if (i < name.size() && name[i] == 'b') --root, ++i;
  // Adding 12 keeps the remainder from going negative: "Cb" is -1 + 12 = 11.
  return {(root + 12) % 12, i < name.size() && name[i] == 'm'};
}

std::vector<Chord> Chords(std::string_view names) {
  std::vector<Chord> out;
  for (std::string_view t : Tokens(names)) out.push_back(ChordOf(t));
  return out;
}

int ChordTone(const Chord& c, int index) {
  static constexpr int kMinor[3] = {0, 3, 7};
  static constexpr int kMajor[3] = {0, 4, 7};
  const int* t = c.minor ? kMinor : kMajor;
  // Indexes from 3 up repeat the triad an octave higher: for "Am", index 4 is 9 + 3 + 12 = 24.
  return c.root + t[index % 3] + 12 * (index / 3);
}

// Moves each tone by octaves into centre - 6 .. centre + 5, twelve semitones with exactly one
// place for it, so successive chords stay close together. "Am" around 18 turns 9, 12, 16 into 21,
// 12, 16, and sorting gives 12, 16, 21.
std::vector<int> Voicing(const Chord& c, int centre) {
  std::vector<int> notes;
  for (int i = 0; i < 3; ++i) {
    int n = ChordTone(c, i);
    while (n < centre - 6) n += 12;
    while (n > centre + 5) n -= 12;
    notes.push_back(n);
  }
  std::sort(notes.begin(), notes.end());
  return notes;
}

}  // namespace kobrix::data::score
