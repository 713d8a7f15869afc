// The program run: start-up, menu, the two sections, shutdown.
#pragma once

#include <string>

#include "show/machine.h"

namespace kobrix {

inline constexpr const char* kCreditLine =
    "FaXoN'94 KOBRIXXeN Party Report by KOL-DRAVENS - thanks for watching!";

struct RunOutcome {
  int code = 0;
  std::string stdout_text;  // what the user's terminal gets: the credit line or an error report
  std::string stderr_text;
};

// Runs the whole show on a fresh machine and returns how it ended. Writes
// `exit CODE` to the trace last.
RunOutcome RunProgram(Machine& m);

// The show's sections, each in its own file.
void RunSetupMenu(Machine& m);
void RunReportSequence(Machine& m);
void RunClosingSequence(Machine& m);

// The keys each of the menu's questions takes, in the order it asks them: the
// speed class, the video path ('1' VESA, '2' standard VGA) and the mood. Any
// other key typed at a question is read and dropped.
inline constexpr const char* kMenuAnswerKeys[3] = {"123", "12", "123"};

// The FrameDelay the menu sets for a speed class and a mood, each '1'..'3'.
uint8_t MenuFrameDelay(char speed_class, char mood);

}  // namespace kobrix
