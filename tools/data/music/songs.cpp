/*
 * Builds four tracker songs and returns each as a finished mod::Song. Every song follows the same
 * path: a Builder takes the title and channel count, Add registers the synthesised samples and
 * hands back their numbers, and New opens patterns that are filled from chord lists and note
 * strings. Local lambdas lay down harmony, bass and drums, Put adds the melody, and the order list
 * is set last. Patterns hold four bars of 16 rows, one chord to a bar. A cell has room for one
 * note and one effect, so the choice of channel and the sequence of writes both matter.
 */
#include "tools/data/music/songs.h"

#include <functional>
#include <string_view>

#include "tools/data/music/score.h"
#include "tools/data/music/synth.h"

namespace kobrix::data::songs {

namespace {

using score::Chord;
using score::ChordTone;
using score::Chords;
using score::Drum;
using score::Effect;
using score::NoteOf;
using score::Put;
using score::PutDrums;

// Sixteen rows are four beats of four rows, so the four-chord lists below fill rows 0 to 63 and
// bar n starts at row n * 16.
constexpr int kBar = 16;

// Collects one song while it is being written. Samples must be added before the patterns that use
// them, because cells refer to samples by the number Add returns.
struct Builder {
  // The signature and the channel count describe the same thing to a module player and must agree,
  // as "6CHN" does with 6. The count is stored here because New passes it to each pattern.
  Builder(const char* title, const char* signature, int channels) {
    song.title = title;
    song.signature = signature;
    song.channels = channels;
  }
  // Returns the size after the push, so numbering starts at 1: the first sample added is 1, the
  // second 2. In a module, sample number 0 in a cell means that no sample is given.
  int Add(mod::Sample s, int volume) {
    // Replaces the volume the synth function stored, which is how each song sets its own mix.
    // Cells with a volume command of their own override it again.
    s.volume = volume;
    song.samples.push_back(std::move(s));
    return static_cast<int>(song.samples.size());
  }
  // The reference points into the song's pattern container. Each song finishes one pattern before
  // it asks for the next, so no reference is used after the container has grown; keep to that when
  // adding patterns.
  mod::Pattern& New() { return song.patterns.emplace_back(song.channels); }
  mod::Song song;
};

// Bass roots sit between E-1 and D#2.
int BassRoot(const Chord& c) { return c.root < 4 ? c.root + 12 : c.root; }

// The same figure in every bar, relative to a note the chord gives.
void EachBar(mod::Pattern& p, int channel, const std::vector<Chord>& chords,
             const std::function<int(const Chord&)>& sample, const std::function<int(const Chord&)>& base,
             std::string_view figure) {
  // The figure should hold 16 tokens, since a longer one would run into the next chord's bar. The
  // figures used here contain roots, fourths, fifths, sevenths and octaves but no third, so one
  // figure fits minor and major chords alike.
  for (size_t i = 0; i < chords.size(); ++i)
    Put(p, channel, static_cast<int>(i) * kBar, sample(chords[i]), base(chords[i]), figure);
}

// Broken chords: `figure` lists chord-tone indices, one per step of `step`
// rows; the first of each bar is accented.
void Arpeggio(mod::Pattern& p, int channel, int sample, const std::vector<Chord>& chords, int octave_base,
              const std::vector<int>& figure, int step, int volume, int accent) {
  // Cells are written directly, replacing note, sample and effect, so any other effect meant for
  // these rows has to be set afterwards and would then cost the volume.
  for (size_t bar = 0; bar < chords.size(); ++bar) {
    const Chord& c = chords[bar];
    // octave_base is a threshold, not an octave: roots below it move up 12 semitones. With 5, D
    // (2) becomes 14 while G (7) stays; with 0 nothing moves.
    const int base = (c.root < octave_base ? 12 : 0);
    // Stops at the end of the bar even if the figure is longer. Eight entries with a step of 2
    // land on rows 0, 2 up to 14 and fill the bar exactly.
    for (size_t i = 0; i < figure.size() && static_cast<int>(i) * step < kBar; ++i) {
      mod::Cell& cell = p.at(static_cast<int>(bar) * kBar + static_cast<int>(i) * step, channel);
      cell.note = ChordTone(c, figure[i]) + base;
      cell.sample = sample;
      // Effect C sets the volume, so the level comes from the arguments and not from the sample.
      cell.effect = 0xC;
      cell.param = i == 0 ? accent : volume;
    }
  }
}

// Chord samples: one note per bar sounds the whole chord.
void ChordPerBar(mod::Pattern& p, int channel, int minor_sample, int major_sample, const std::vector<Chord>& chords,
                 int octave, int volume) {
  // The third is part of the sample itself, so minor and major need separate samples and the cell
  // carries only the root. With octave 1, Am (root 9) is written as note 21, A-2.
  for (size_t bar = 0; bar < chords.size(); ++bar) {
    mod::Cell& cell = p.at(static_cast<int>(bar) * kBar, channel);
    cell.note = chords[bar].root + 12 * octave;
    cell.sample = chords[bar].minor ? minor_sample : major_sample;
    cell.effect = 0xC;
    cell.param = volume;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Slow and sad: A minor at 75 beats a minute, a flute over broken chords.
// Startrekker-style files know only the speed, so the pace is speed 10.

mod::Song Melancholy() {
  // The tag marks a four-channel Startrekker module.
  Builder b("kobrix - tears", "FLT4", 4);
  const int pad_minor = b.Add(synth::PadChord(true), 34);
  const int pad_major = b.Add(synth::PadChord(false), 34);
  const int piano = b.Add(synth::BellVoice(synth::Bell::kPiano), 40);
  const int flute = b.Add(synth::LeadVoice(synth::Lead::kFlute), 56);
  const int bass = b.Add(synth::SoftBass(), 38);
  const int glass = b.Add(synth::BellVoice(synth::Bell::kGlass), 36);
  enum { kMelody, kBass, kBroken, kPad };  // left, right, right, left

  const auto a1 = Chords("Am F C G");
  const auto a2 = Chords("Am F Dm E");
  const auto b1 = Chords("Dm G C F");
  const auto b2 = Chords("Dm E Am Am");
  // Chord-tone indices, rising to the upper fifth and back. For Am they give A-1 E-2 A-2 C-3 E-3
  // C-3 A-2 E-2.
  const std::vector<int> broken = {0, 2, 3, 4, 5, 4, 3, 2};
  const auto bass_line = [&](mod::Pattern& p, const std::vector<Chord>& chords) {
    EachBar(p, kBass, chords, [&](const Chord&) { return bass; }, BassRoot, "0 . . . . . . . 0 . . . 7 . . .");
  };
  // Shared backing for every pattern of this song. It leaves the melody channel alone, which keeps
  // that channel's effect column free for the speed command in the intro.
  const auto accompany = [&](mod::Pattern& p, const std::vector<Chord>& chords, bool with_bass) {
    Arpeggio(p, kBroken, piano, chords, 0, broken, 2, 22, 32);
    ChordPerBar(p, kPad, pad_minor, pad_major, chords, 1, 30);
    if (with_bass) bass_line(p, chords);
  };

  mod::Pattern& intro = b.New();
  accompany(intro, a1, false);
  // Effect F below 32 sets the ticks per row. The usual tempo of 125 means 125 beats a minute at
  // six ticks, so ten ticks give 125 * 6 / 10 = 75. It stands only in pattern 0, so the order list
  // has to begin there.
  Effect(intro, kMelody, 0, 0xF, 10);
  // Starts at row 32, leaving the first two bars to the chords alone. The notes are absolute
  // names, so the base of 0 has no influence; the same holds for the other melodies.
  Put(intro, kMelody, 32, glass, 0,
      ". . . . . . . . E-3:20 . . . . . . . | . . . . . . . . D-3:18 . . . B-2:16 . . .");

  mod::Pattern& intro2 = b.New();
  accompany(intro2, a2, true);
  Put(intro2, kMelody, 0, glass, 0,
      ". . . . . . . . C-3:20 . . . . . . . | . . . . . . . . A-2:18 . . . . . . . |"
      ". . . . . . . . F-2:18 . . . . . . . | . . . . . . . . G#2:20 . . . B-2:16 . . .");

  mod::Pattern& verse1 = b.New();
  accompany(verse1, a1, true);
  Put(verse1, kMelody, 0, flute, 0,
      "E-3 . . . ~ ~ ~ ~ D-3 . C-3 . B-2 . C-3 . | A-2 . . . ~ ~ ~ ~ . . . . C-3 . A-2 . |"
      "G-2 . . . ~ ~ ~ ~ E-2 . . . G-2 . C-3 . | B-2 . . . ~ ~ ~ ~ A-2 . G-2 . D-2 . . .");

  mod::Pattern& verse2 = b.New();
  accompany(verse2, a2, true);
  Put(verse2, kMelody, 0, flute, 0,
      "E-3 . . . ~ ~ ~ ~ D-3 . C-3 . B-2 . C-3 . | A-3 . . . ~ ~ ~ ~ G-3 . F-3 . E-3 . D-3 . |"
      "F-3 . . . ~ ~ E-3 . D-3 . . . C-3 . B-2 . | G#2 . . . ~ ~ ~ ~ ~ ~ ~ ~ > > > >");

  mod::Pattern& chorus1 = b.New();
  accompany(chorus1, b1, true);
  Put(chorus1, kMelody, 0, flute, 0,
      "A-3 . . . ~ ~ G-3 . F-3 . . . E-3 . F-3 . | D-3 . . . ~ ~ ~ ~ B-2 . C-3 . D-3 . G-3 . |"
      "E-3 . . . ~ ~ ~ ~ G-3 . . . C-3 . E-3 . | A-3 . . . ~ ~ ~ ~ ~ ~ ~ ~ G-3 . F-3 .");

  mod::Pattern& chorus2 = b.New();
  accompany(chorus2, b2, true);
  Put(chorus2, kMelody, 0, flute, 0,
      "F-3 . . . E-3 . . . D-3 . . . A-2 . D-3 . | B-2 . . . G#2 . . . B-2 . D-3 . E-3 . G#3 . |"
      "A-3 . . . ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ | > > > > > > > > - . . . . . . .");

  mod::Pattern& outro = b.New();
  accompany(outro, a2, true);
  Put(outro, kMelody, 0, glass, 0,
      "E-3:24 . . . . . . . C-3:20 . . . . . . . | A-2:22 . . . . . . . . . . . . . . . |"
      "F-2:20 . . . A-2:18 . . . D-3:18 . . . . . . . | E-3:22 . . . . . . . . . . . . . . .");
  // Fades the last pad chord over rows 49 to 63. Row 48 is left out because it holds the chord's
  // note and its volume command. No notes are written, so sample and base are just 0.
  Put(outro, kPad, 49, 0, 0, "> > > > > > > > > > > > > > >");
  // Begins one row after the bass note on row 56 and runs to the end of the pattern.
  Put(outro, kBass, 57, 0, 0, "> > > > > > >");

  // Indices into the patterns in the sequence New created them. Inserting a pattern in the middle
  // shifts every later number.
  b.song.order = {0, 1, 2, 3, 4, 5, 6};
  return b.song;
}

// ---------------------------------------------------------------------------
// Fast and hard: D minor at 175 beats a minute, distorted kick on every beat,
// rolling bass and a detuned stab riff in power chords.

mod::Song Violence() {
  Builder b("kobrix - violent", "6CHN", 6);
  const int kick = b.Add(synth::Kick(true), 64);
  const int snare = b.Add(synth::Snare(), 64);
  const int hat = b.Add(synth::Hat(false), 44);
  const int open_hat = b.Add(synth::Hat(true), 30);
  const int crash = b.Add(synth::Crash(), 40);
  const int bass = b.Add(synth::HardBass(), 46);
  const int hoover = b.Add(synth::Hoover(), 44);
  const int lead = b.Add(synth::LeadVoice(synth::Lead::kSquare), 40);
  enum { kKick, kDrums, kBass, kStab, kStab2, kLead };

  // The snare appears twice: 's' at its own volume and 'g' as a quiet ghost note at 24.
  const std::vector<Drum> kit = {{'k', kick, NoteOf("C-2"), -1},  {'h', hat, NoteOf("C-3"), -1},
                                 {'o', open_hat, NoteOf("C-3"), -1}, {'s', snare, NoteOf("C-3"), -1},
                                 {'g', snare, NoteOf("C-3"), 24},  {'x', crash, NoteOf("C-3"), -1}};
  const auto a = Chords("Dm Dm Bb C");
  const auto bb = Chords("Dm Dm Gm A");
  const auto stab_root = [](const Chord& c) { return c.root + 12; };
  // Seven semitones above the chord root, which is a fourth below the main stab at root + 12.
  // Together they form a power chord without a third: for Dm, A-1 under D-2.
  const auto stab_fourth = [](const Chord& c) { return c.root + 7; };
  const auto riff = [&](mod::Pattern& p, const std::vector<Chord>& chords, bool doubled) {
    // The 12 on top of root + 12 still fits the note range: Bb gives 10 + 12 + 12 = 34, A#3, one
    // below the highest note B-3. The token 5/40 glides down to the fourth instead of striking it
    // anew.
    const char* figure = "0 . . 0 . . 12 . . 0 . . 7 . 5/40 .";
    EachBar(p, kStab, chords, [&](const Chord&) { return hoover; }, stab_root, figure);
    if (doubled) EachBar(p, kStab2, chords, [&](const Chord&) { return hoover; }, stab_fourth, figure);
  };
  // Rests on rows 0, 4, 8 and 12 of the bar leave room for the kick that beat puts there; the
  // other notes are cut after three ticks to stay short.
  const auto rolling = [&](mod::Pattern& p, const std::vector<Chord>& chords) {
    EachBar(p, kBass, chords, [&](const Chord&) { return bass; }, BassRoot,
            ". 0' 0' 0' . 0' 0' 12' . 0' 0' 0' . 0' 12' 0'");
  };
  const auto beat = [&](mod::Pattern& p, bool double_kick) {
    for (int bar = 0; bar < 4; ++bar) {
      // The double kick applies to the second and fourth bar only, as bar % 2 is nonzero for bars
      // 1 and 3.
      PutDrums(p, kKick, bar * kBar, kit, double_kick && bar % 2 ? "k...k...k...k.kk" : "k...k...k...k...");
      PutDrums(p, kDrums, bar * kBar, kit, bar == 3 ? "..h.s.h...h.sgss" : "..h.s.h...h.s.ho");
    }
    // The crash shares the channel with hats and snare. It takes row 0, which is a rest in both
    // bar strings, so it displaces no other hit.
    PutDrums(p, kDrums, 0, kit, "x");
  };
  const char* lead_b =
      "D-3 . . . A-2 . . . D-3 . . . F-3 . E-3 . | D-3 . . . ~ ~ ~ ~ C-3 . A-2 . C-3 . D-3 . |"
      "A#2 . . . D-3 . . . G-3 . . . F-3 . D-3 . | C#3 . . . ~ ~ ~ ~ E-3 . . . A-3 . . .";
  const char* lead_a =
      "A-3 . . . ~ ~ G-3 . F-3 . . . E-3 . D-3 . | F-3 . . . ~ ~ E-3 . D-3 . . . A-2 . . . |"
      "D-3 . . . F-3 . . . A#3 . . . A-3 . F-3 . | G-3 . . . ~ ~ ~ ~ E-3 . C-3 . E-3 . G-3 .";

  mod::Pattern& intro = b.New();
  riff(intro, a, false);
  // Speed 4 and tempo 117 give 117 * 6 / 4 = 175.5 beats a minute. They need two cells, since one
  // cell holds one effect, and the kick and bass channels are empty in this intro.
  Effect(intro, kKick, 0, 0xF, 4);
  Effect(intro, kBass, 0, 0xF, 117);
  PutDrums(intro, kDrums, 32, kit, "..h...h...h...h. | ssssssssssssssss");
  // Snare roll that grows from 16 on row 48 to 16 + 15 * 3 = 61 on row 63, just under the module
  // maximum of 64.
  for (int r = 48; r < 64; ++r) Effect(intro, kDrums, r, 0xC, 16 + (r - 48) * 3);

  mod::Pattern& build = b.New();
  riff(build, a, false);
  rolling(build, a);
  beat(build, false);

  mod::Pattern& full_a = b.New();
  riff(full_a, a, true);
  rolling(full_a, a);
  beat(full_a, false);

  mod::Pattern& full_b = b.New();
  riff(full_b, bb, true);
  rolling(full_b, bb);
  beat(full_b, false);
  Put(full_b, kLead, 0, lead, 0, lead_b);

  mod::Pattern& breakdown = b.New();
  // The stab is held with vibrato for half a bar and then glides up an octave; both stab channels
  // move in parallel.
  EachBar(breakdown, kStab, a, [&](const Chord&) { return hoover; }, stab_root,
          "0 . . . ~ ~ ~ ~ 12/18 . . . . . . .");
  EachBar(breakdown, kStab2, a, [&](const Chord&) { return hoover; }, stab_fourth,
          "0 . . . ~ ~ ~ ~ 12/18 . . . . . . .");
  PutDrums(breakdown, kDrums, 0, kit,
           "s...s...s...s... | s.s.s.s.s.s.s.s. | ssssssssssssssss | ssssssssssssssss");
  // Must follow PutDrums, because it looks for the rows that received a note; rows without one are
  // skipped. The volume climbs from 14 on row 0 to 14 + 63 * 3 / 4 = 61 on row 63 while the hits
  // get denser.
  for (int r = 0; r < 64; ++r)
    if (breakdown.at(r, kDrums).note >= 0) Effect(breakdown, kDrums, r, 0xC, 14 + r * 3 / 4);
  Put(breakdown, kLead, 32, lead, 0, "D-3 . . . F-3 . . . A-3 . . . ~ ~ ~ ~ | C-3 . . . E-3 . . . G-3 . . . ~ ~ ~ ~");

  mod::Pattern& drop = b.New();
  riff(drop, bb, true);
  rolling(drop, bb);
  beat(drop, true);
  Put(drop, kLead, 0, lead, 0, lead_b);

  mod::Pattern& drop_a = b.New();
  riff(drop_a, a, true);
  rolling(drop_a, a);
  beat(drop_a, true);
  Put(drop_a, kLead, 0, lead, 0, lead_a);

  // The breakdown (4) leads into the two drop patterns (5, 6) both times it is played.
  b.song.order = {0, 1, 2, 3, 2, 3, 4, 5, 6, 5, 6, 4, 5, 6};
  return b.song;
}

// ---------------------------------------------------------------------------
// Upbeat: A dorian at 122 beats a minute, broken beat, slap bass, organ stabs.

mod::Song Groove() {
  // Only four channels here, so kick, clap, hats and snare share one and each row can hold a
  // single drum hit.
  Builder b("kobrix - groove", "M.K.", 4);
  const int kick = b.Add(synth::Kick(false), 64);
  const int clap = b.Add(synth::Clap(), 46);
  const int hat = b.Add(synth::Hat(false), 30);
  const int open_hat = b.Add(synth::Hat(true), 28);
  const int snare = b.Add(synth::Snare(), 48);
  const int bass = b.Add(synth::PluckBass(), 46);
  const int keys_minor = b.Add(synth::KeysChord(true), 48);
  const int keys_major = b.Add(synth::KeysChord(false), 48);
  const int lead = b.Add(synth::LeadVoice(synth::Lead::kSquare), 42);
  const int pad_minor = b.Add(synth::PadChord(true), 30);
  const int pad_major = b.Add(synth::PadChord(false), 30);
  enum { kDrums, kBass, kKeys, kLead };

  const std::vector<Drum> kit = {{'k', kick, NoteOf("C-2"), -1},     {'c', clap, NoteOf("C-3"), -1},
                                 {'h', hat, NoteOf("C-3"), -1},      {'H', hat, NoteOf("C-3"), 44},
                                 {'o', open_hat, NoteOf("C-3"), -1}, {'s', snare, NoteOf("C-3"), -1},
                                 {'g', snare, NoteOf("C-3"), 22}};
  const auto vamp = Chords("Am D Am D");
  const auto turn = Chords("F G Em Am");
  const auto drums = [&](mod::Pattern& p, const char* bars) { PutDrums(p, kDrums, 0, kit, bars); };
  const char* groove = "k.h.c.hk.kh.c.o. | k.h.c.hk.kh.c.o. | k.h.c.hk.kh.c.o. | k.h.c.hk.kh.c.o.";
  const char* groove_fill = "k.h.c.hk.kh.c.o. | k.h.c.hk.kh.c.o. | k.h.c.hk.kh.c.o. | k.h.c.hk.kc.cgcc";
  const auto bass_line = [&](mod::Pattern& p, const std::vector<Chord>& chords, const char* figure) {
    EachBar(p, kBass, chords, [&](const Chord&) { return bass; }, BassRoot, figure);
  };
  // Both bass figures use the minor seventh (10) next to root, fifth and octave, which suits the
  // minor chords and gives the major ones a dominant colour.
  const char* slap = "0 . 12' . . 0' 12' . 0 . 7' . 10 . 12' 10'";
  const char* walk = "0 . . 0' 12 . 0' . 0 . 0' 12 . 7' 10' 12'";
  // The chord quality picks the sample, so the figure needs only 0, the root. The stabs fall off
  // the beat and leave row 0 of each bar empty.
  const auto stabs = [&](mod::Pattern& p, const std::vector<Chord>& chords) {
    EachBar(p, kKeys, chords, [&](const Chord& c) { return c.minor ? keys_minor : keys_major; },
            [](const Chord& c) { return c.root + 12; }, ". . 0' . . 0' . . . . 0' . . 0' . .");
  };
  const char* riff =
      "E-3 . . C-3 . . A-2 . . . C-3 . D-3 . E-3 . | F#3 . . . ~ ~ E-3 . D-3 . . . A-2 . . . |"
      "E-3 . . C-3 . . A-2 . . . C-3 . D-3 . G-3 . | F#3 . . . ~ ~ ~ ~ A-3 . F#3 . E-3 . D-3 .";
  const char* tune =
      "C-3 . . A-2 . . C-3 . D-3 . C-3 . A-2 . G-2 . | A-2 . . . ~ ~ G-2 . B-2 . D-3 . . . B-2 . |"
      "G-2 . . E-2 . . G-2 . A-2 . B-2 . G-2 . E-2 . | A-2 . . . ~ ~ ~ ~ ~ ~ ~ ~ > > > >";
  // The token *049 is effect 0, an arpeggio that cycles through +0, +4 and +9 semitones: on C-3
  // that is C-3, E-3 and A-3, the Am chord of that bar. It acts for one row, hence the repeats.
  const char* tune2 =
      "A-3 . . G-3 . . F-3 . E-3 . F-3 . A-3 . C-3 . | B-3 . . . ~ ~ A-3 . G-3 . D-3 . . . G-3 . |"
      "E-3 . . . G-3 . . E-3 . . D-3 . B-2 . . . | A-2 . . . ~ ~ ~ ~ C-3*049 *049 *049 *049 E-3 . D-3 .";
  const char* answer =
      "A-3 . G-3 . E-3 . . . G-3 . . E-3 . . D-3 . | E-3 . . . ~ ~ ~ ~ F#3 . . . ~ ~ ~ ~ |"
      "A-3 . G-3 . E-3 . . . G-3 . . A-3 . . C-3 . | D-3 . . . ~ ~ ~ ~ E-3 . F#3 . A-3 . . .";

  mod::Pattern& intro = b.New();
  drums(intro, "k.h.k.h.k.h.k.oh | k.h.k.h.k.h.k.oh | k.h.c.hk.kh.c.o. | k.h.c.hk.kc.cgcc");
  bass_line(intro, vamp, slap);
  // Speed 6 makes the tempo equal to the beats a minute, 122. Keys and lead are silent in the
  // intro, so their first cells are free for the two commands.
  Effect(intro, kKeys, 0, 0xF, 6);
  Effect(intro, kLead, 0, 0xF, 122);

  mod::Pattern& vamp1 = b.New();
  drums(vamp1, groove);
  bass_line(vamp1, vamp, slap);
  stabs(vamp1, vamp);

  mod::Pattern& vamp2 = b.New();
  drums(vamp2, groove);
  bass_line(vamp2, vamp, slap);
  stabs(vamp2, vamp);
  Put(vamp2, kLead, 0, lead, 0, riff);

  mod::Pattern& turn1 = b.New();
  drums(turn1, groove);
  bass_line(turn1, turn, walk);
  stabs(turn1, turn);
  Put(turn1, kLead, 0, lead, 0, tune);

  mod::Pattern& turn2 = b.New();
  drums(turn2, groove_fill);
  bass_line(turn2, turn, walk);
  stabs(turn2, turn);
  Put(turn2, kLead, 0, lead, 0, tune2);

  mod::Pattern& pause = b.New();
  drums(pause, "h.h.h.h.h.hhh.o. | h.h.h.h.h.hhh.o. | h.h.h.h.h.hhh.o. | s.s.s.s.ssssssss");
  bass_line(pause, turn, "0 . . . . . . . 0' . 12' . 0 . . .");
  // The pads take over the keys channel, which works because this pattern has no stabs.
  ChordPerBar(pause, kKeys, pad_minor, pad_major, turn, 1, 34);
  Put(pause, kLead, 0, lead, 0,
      "A-2 . . . ~ ~ ~ ~ C-3 . . . ~ ~ ~ ~ | B-2 . . . ~ ~ ~ ~ D-3 . . . ~ ~ ~ ~ |"
      "G-3 . . . ~ ~ ~ ~ E-3 . . . ~ ~ ~ ~ | E-3 . . . ~ ~ ~ ~ > > > > - . . .");

  mod::Pattern& vamp3 = b.New();
  drums(vamp3, groove_fill);
  bass_line(vamp3, vamp, slap);
  stabs(vamp3, vamp);
  Put(vamp3, kLead, 0, lead, 0, answer);

  // After the pause (5) and the answering tune (6), the song returns to patterns 2, 3 and 4.
  b.song.order = {0, 1, 2, 3, 4, 5, 6, 2, 3, 4};
  return b.song;
}

// ---------------------------------------------------------------------------
// The credits: D major at 104 beats a minute, strings in three voices, a
// brass tune, bells, and a flat-six, flat-seven climb home at the end.

mod::Song Closing() {
  Builder b("kobrix - credits", "8CHN", 8);
  const int kick = b.Add(synth::Kick(false), 60);
  const int snare = b.Add(synth::Snare(), 58);
  const int hat = b.Add(synth::Hat(false), 36);
  const int crash = b.Add(synth::Crash(), 36);
  const int bass = b.Add(synth::PluckBass(), 42);
  const int strings = b.Add(synth::Strings(), 36);
  const int brass = b.Add(synth::LeadVoice(synth::Lead::kBrass), 46);
  const int glass = b.Add(synth::BellVoice(synth::Bell::kGlass), 56);
  const int open_hat = b.Add(synth::Hat(true), 24);
  enum { kKick, kDrums, kBass, kStrings1, kStrings2, kStrings3, kBells, kLead };

  const std::vector<Drum> kit = {{'k', kick, NoteOf("C-2"), -1},  {'h', hat, NoteOf("C-3"), -1},
                                 {'o', open_hat, NoteOf("C-3"), -1}, {'s', snare, NoteOf("C-3"), -1},
                                 {'g', snare, NoteOf("C-3"), 22},  {'x', crash, NoteOf("C-3"), -1}};
  const auto a = Chords("D A Bm G");
  const auto b1 = Chords("G A F#m Bm");
  const auto b2 = Chords("G A D D");
  const auto home = Chords("Bb C D D");

  // Lays strings, bells and bass for four chords; the driving flag only changes the bass figure,
  // and only the intro goes without it.
  const auto harmony = [&](mod::Pattern& p, const std::vector<Chord>& chords, bool driving) {
    for (size_t bar = 0; bar < chords.size(); ++bar) {
      // Tones are chosen close to A-2 for each chord, so the three string voices move by small
      // steps instead of jumping with the root.
      const std::vector<int> v = score::Voicing(chords[bar], NoteOf("A-2"));
      for (int i = 0; i < 3; ++i) {
        // Relies on the three string channels being consecutive in the enum: the lowest tone goes
        // to the first and the highest to the third.
        mod::Cell& c = p.at(static_cast<int>(bar) * kBar, kStrings1 + i);
        c.note = v[i];
        c.sample = strings;
        c.effect = 0xC;
        c.param = 40;
      }
    }
    // The threshold of 5 lifts D and C by an octave, to 14 and 12, so the bells do not drop far
    // below those of A, G or Bm.
    Arpeggio(p, kBells, glass, chords, 5, {0, 1, 2, 3, 4, 3, 2, 1}, 2, 24, 32);
    EachBar(p, kBass, chords, [&](const Chord&) { return bass; }, BassRoot,
            driving ? "0 . 0 . 12 . 0 . 0 . 0 . 12 . 7 ." : "0 . . . . . . . 0 . . . 7 . . .");
  };
  const auto beat = [&](mod::Pattern& p, bool fill) {
    for (int bar = 0; bar < 4; ++bar) {
      PutDrums(p, kKick, bar * kBar, kit, "k...k...k...k.k.");
      PutDrums(p, kDrums, bar * kBar, kit, fill && bar == 3 ? "..h.s.h.s.ssgsss" : "..h.s.h...h.s.ho");
    }
    PutDrums(p, kDrums, 0, kit, "x");
  };

  mod::Pattern& intro = b.New();
  harmony(intro, a, false);
  PutDrums(intro, kDrums, 0, kit, "x");
  // The intro has neither kick nor lead, which frees both cells on row 0 for tempo 104 and speed
  // 6.
  Effect(intro, kKick, 0, 0xF, 104);
  Effect(intro, kLead, 0, 0xF, 6);
  // A snare pickup in the last bar, starting on its ninth row (row 56), leads into the first
  // theme.
  PutDrums(intro, kDrums, 48, kit, "........s.s.ssss");

  mod::Pattern& theme1 = b.New();
  harmony(theme1, a, true);
  beat(theme1, false);
  Put(theme1, kLead, 0, brass, 0,
      "A-2 . . . D-3 . . . F#3 . . . E-3 . D-3 . | E-3 . . . ~ ~ ~ ~ C#3 . . . A-2 . . . |"
      "D-3 . . . F#3 . . . ~ ~ E-3 . D-3 . B-2 . | D-3 . . . ~ ~ ~ ~ B-2 . A-2 . G-2 . A-2 .");

  mod::Pattern& theme2 = b.New();
  harmony(theme2, a, true);
  beat(theme2, true);
  Put(theme2, kLead, 0, brass, 0,
      "A-2 . . . D-3 . . . F#3 . . . A-3 . G-3 . | F#3 . . . E-3 . . . ~ ~ C#3 . E-3 . A-3 . |"
      "F#3 . . . ~ ~ E-3 . D-3 . . . C#3 . B-2 . | D-3 . . . ~ ~ ~ ~ E-3 . . . ~ ~ ~ ~");

  mod::Pattern& rise1 = b.New();
  harmony(rise1, b1, true);
  beat(rise1, false);
  Put(rise1, kLead, 0, brass, 0,
      "B-2 . . . D-3 . . . G-3 . . . F#3 . E-3 . | C#3 . . . E-3 . . . A-3 . . . G-3 . F#3 . |"
      "F#3 . . . ~ ~ E-3 . C#3 . . . A-2 . C#3 . | D-3 . . . ~ ~ ~ ~ F#3 . . . ~ ~ ~ ~");

  mod::Pattern& rise2 = b.New();
  harmony(rise2, b2, true);
  beat(rise2, true);
  Put(rise2, kLead, 0, brass, 0,
      "G-3 . . . ~ ~ F#3 . E-3 . . . D-3 . E-3 . | F#3 . . . ~ ~ E-3 . A-3 . . . ~ ~ ~ ~ |"
      "A-3 . . . ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ | F#3 . . . ~ ~ ~ ~ D-3 . . . ~ ~ ~ ~");

  mod::Pattern& finale = b.New();
  harmony(finale, home, true);
  beat(finale, false);
  // A second crash on row 32, where the chords Bb and C arrive at D. That row is a rest in the
  // beat, so no hit is lost.
  PutDrums(finale, kDrums, 32, kit, "x");
  Put(finale, kLead, 0, brass, 0,
      "D-3 . . . F-3 . . . A#3 . . . A-3 . F-3 . | G-3 . . . ~ ~ ~ ~ E-3 . . . G-3 . . . |"
      "A-3 . . . ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ | ~ ~ ~ ~ > > > > > > > > - . . .");

  // Both themes (1, 2) return after the rise (3, 4), and the finale (5) is heard once, at the end.
  b.song.order = {0, 1, 2, 3, 4, 1, 2, 5};
  return b.song;
}

}  // namespace kobrix::data::songs
