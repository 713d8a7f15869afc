/*
 * Asks three questions on the text console and turns the answers into the show's settings.
 * RunSetupMenu draws the logo and the speed options, then the video and mood options over the same
 * rows, each question waiting in ReadAcceptedKey before the next is drawn. Speed and mood stay
 * characters and together select an entry of kFrameDelay.
 */
#include <array>
#include <string>

#include "assets/data_files.h"
#include "show/program.h"

namespace kobrix {
namespace {

// The party's name in five lines of 79 characters.
constexpr std::array<const char*, 5> kLogo = {
    " ..   ##  ##   ####   #####   #####   ##  ##  ##  ##  ##  ######  ##  ##   ... ",
    " ::   ## ##   ##  ##  ##  ##  ##  ##  ##   ####    ####   ##      ### ##   ::: ",
    " ::   ####    ##  ##  #####   #####   ##    ##      ##    ####    ######   ::: ",
    " ::   ## ##   ##  ##  ##  ##  ## ##   ##   ####    ####   ##      ## ###   ::: ",
    " ..   ##  ##   ####   #####   ##  ##  ##  ##  ##  ##  ##  ######  ##  ##   ... ",
};

// CP437 254, the small square of the menu's key marks.
std::string Keyed(char key, const char* text) { return std::string("\xFE") + key + "\xFE " + text; }

std::string Blanks(size_t n) { return std::string(n, ' '); }

void Line(TextConsole& t, const std::string& s) {
  t.Write(s);
  t.EndLine();
}

// Leaves both colours at 0, so whatever is written next is invisible until the caller sets its
// own. The second GotoColumnRow is needed because Write and EndLine move the cursor.
void ParkCursor(TextConsole& t) {
  t.GotoColumnRow(1, 1);
  t.SetTextColour(0);
  t.SetBackgroundColour(0);
  t.Write(" ");
  t.EndLine();
  t.GotoColumnRow(1, 1);
}

// Drops keys that are not in `accepted`. The scan stops at the terminating zero, so a zero key
// never matches and an empty list would wait forever.
char ReadAcceptedKey(Display& d, const char* accepted) {
  for (;;) {
    const char c = static_cast<char>(d.ReadKey());
    for (const char* a = accepted; *a; ++a) {
      if (c == *a) return c;
    }
  }
}

// Retraces after each animation frame, indexed by speed class, then mood (the
// mood's music is MoodModuleFile's).
constexpr uint8_t kFrameDelay[3][3] = {
    {2, 1, 5},
    {5, 2, 9},
    {9, 4, 15},
};

}  // namespace

// Takes digits as characters: '3' and '2' read kFrameDelay[2][1], which is 4. Either one out of
// range gives 0.
uint8_t MenuFrameDelay(char speed_class, char mood) {
  if (speed_class < '1' || speed_class > '3' || mood < '1' || mood > '3') return 0;
  return kFrameDelay[speed_class - '1'][mood - '1'];
}

void RunSetupMenu(Machine& m) {
  Display& d = m.display;
  TextConsole& t = d.text();
  ShowSettings& s = m.settings;

  t.SetTextColour(9);
  t.SetBackgroundColour(0);
  for (const char* line : kLogo) Line(t, line);
  t.SetTextColour(9);
  t.SetBackgroundColour(0);
  Line(t, Blanks(9) + "F a X o N ' 9 4   K O B R I X X e N   P a R T Y   R e P o R T" + Blanks(9));
  Line(t, Blanks(79));
  t.SetTextColour(15);
  Line(t, Blanks(20) + "[ K   O   L  -  D  R  A  V  E  N  S ]" + Blanks(22));
  t.SetTextColour(11);
  t.EndLine();
  Line(t, Blanks(21) + Keyed('1', "Slow PeeCee (386/IDE)"));
  Line(t, Blanks(21) + Keyed('2', "Normal PeeCee (486/IDE/NoCache)"));
  Line(t, Blanks(21) + Keyed('3', "Fast PeeCee (486DX2/SCSI/Cache)"));
  ParkCursor(t);
  s.speed_class = ReadAcceptedKey(d, kMenuAnswerKeys[0]);

  t.SetTextColour(11);
  t.SetBackgroundColour(0);
  t.GotoColumnRow(1, 10);
  Line(t, Blanks(20) + Keyed('1', "640x480x256 Colors (VESA) Enabled") + Blanks(8));
  Line(t, Blanks(20) + Keyed('2', "Standard VGA Mode") + Blanks(24));
  // This question has only two options, so blanks wipe the first one's third row, which is 21 + 4
  // + 31 = 56 columns wide.
  Line(t, Blanks(64));
  ParkCursor(t);
  const char video = ReadAcceptedKey(d, kMenuAnswerKeys[1]);

  t.SetTextColour(11);
  t.SetBackgroundColour(0);
  t.GotoColumnRow(1, 10);
  Line(t, Blanks(17) + Keyed('1', "The \"Tulvo makes me horny\" Mode") + Blanks(10));
  Line(t, Blanks(17) + Keyed('2', "The \"It was Violent Hard-Core\" Mode") + Blanks(6));
  Line(t, Blanks(17) + Keyed('3', "The \"It was so nice it makes me cry\" Mode"));
  ParkCursor(t);
  s.mood = ReadAcceptedKey(d, kMenuAnswerKeys[2]);

  t.SetBackgroundColour(0);
  t.SetTextColour(0);
  // There is no range check here, so the accepted speed and mood keys must stay within '1' to '3'.
  s.frame_delay = kFrameDelay[s.speed_class - '1'][s.mood - '1'];
  s.music_file = DataFileName(MoodModuleFile(s.mood - '0'));
  s.video_path = video == '1' ? VideoPath::Vesa640 : VideoPath::Vga320;
}

}  // namespace kobrix
