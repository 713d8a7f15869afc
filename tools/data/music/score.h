// A compact text notation for writing patterns: one token per row.
//
//   .        nothing
//   C-2 F#3  a note (C-1 .. B-3)
//   7 -5     a note relative to the base note given to Put
//   -        volume 0 (the note stops)
//   ~        vibrato on the note that sounds
//   >  <     volume slide down / up
//   *EPP     any effect E with parameter PP (hex), alone or after a note
// Suffixes after a note: ' cuts it after three ticks, :NN sets volume NN
// (decimal), /PP slides to it with tone portamento of speed PP (hex).
// "|" tokens are ignored and only mark bars for the reader.
#pragma once

#include <string_view>
#include <vector>

#include "tools/data/music/format.h"

namespace kobrix::data::score {

// Note number of a name such as "C-1" or "A#2".
int NoteOf(std::string_view name);

// Writes the tokens of `text` into one channel from `row` on, one row each;
// every note uses `sample`. Returns the row after the last token.
int Put(mod::Pattern& p, int channel, int row, int sample, int base, std::string_view text);

// Drum lines: each character of `text` is one row; '.' is a rest, other
// characters look up a kit entry. Spaces and '|' are skipped.
struct Drum {
  char key;
  int sample;
  int note;
  int volume;  // -1 = the sample's own
};
int PutDrums(mod::Pattern& p, int channel, int row, const std::vector<Drum>& kit, std::string_view text);

// Sets an effect on a cell without touching its note.
void Effect(mod::Pattern& p, int channel, int row, int effect, int param);

// A chord: its root as a note number and whether its third is minor.
struct Chord {
  int root;
  bool minor;
};
Chord ChordOf(std::string_view name);  // "Am", "F#m", "D", "Bb"
std::vector<Chord> Chords(std::string_view names);  // space separated

// The chord's tone `index` counted upwards from its root: 0 root, 1 third,
// 2 fifth, 3 the root an octave up, and so on.
int ChordTone(const Chord& c, int index);

// The chord's three tones as close as possible around `centre`, lowest first.
std::vector<int> Voicing(const Chord& c, int centre);

}  // namespace kobrix::data::score
