// The menu's answers given by name (--speed, --video, --mood) and how they
// join the key script: each is typed the moment its question comes, that is
// right after the key that answered the question before (or at the start,
// for the first), so --speed 2 --video vga --mood 1 is the key script 2,2,1.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "host/cli/values.h"

namespace kobrix {

// The menu's three questions in the order it asks them.
inline constexpr int kMenuQuestions = 3;
// "speed", "video", "mood": the options' names.
const char *MenuQuestionName(int question);

// A key of the menu for each question answered by name ('1'..'3'; the video
// question's '1' is VESA, '2' standard VGA).
struct MenuAnswers {
  std::array<std::optional<char>, kMenuQuestions> keys;
  bool any() const { return keys[0] || keys[1] || keys[2]; }
  bool operator==(const MenuAnswers &) const = default;
};

// --speed 1-3, --video vesa|vga, --mood 1-3 as the menu's key; false with the
// message.
bool ParseMenuAnswer(int question, const std::string &value, MenuAnswers &answers, std::string &error);

// For each question, the index of the key in the script that the menu takes
// as its answer (the menu drops every key its question does not take), or
// none: the script runs out first.
std::array<std::optional<size_t>, kMenuQuestions> ScriptAnswers(const std::vector<ScriptedKey> &keys);
// Whether the script answers all three questions.
bool AnswersWholeMenu(const std::vector<ScriptedKey> &keys);

// The named answers typed into the key script where their questions come.
// False with the message when the script answers a question that is also
// named, or when a question named follows one that nothing answers (its
// answer would have no moment to be typed in).
bool JoinMenuAnswers(std::vector<ScriptedKey> &keys, const MenuAnswers &answers, std::string &error);

}  // namespace kobrix
