/*
 * Works out which keys of a script the menu takes as its answers, and types answers given by name
 * into that script. ScriptAnswers walks the script once, question by question, passing over keys
 * the current question does not take. JoinMenuAnswers uses it to find clashes, then repeats the
 * walk on a copy while it inserts, so the caller's script changes only when the join succeeds.
 */
#include "host/cli/menu_answers.h"

#include <cstring>

#include "show/program.h"

namespace kobrix {
namespace {

// strchr also finds the string's closing NUL, so without the first test a key with code 0 would
// answer any question.
bool Takes(int question, uint8_t code) { return code != 0 && std::strchr(kMenuAnswerKeys[question], code) != nullptr; }

}  // namespace

const char *MenuQuestionName(int question) {
  static constexpr const char *kNames[kMenuQuestions] = {"speed", "video", "mood"};
  return question >= 0 && question < kMenuQuestions ? kNames[question] : "";
}

bool ParseMenuAnswer(int question, const std::string &value, MenuAnswers &answers, std::string &error) {
  if (question == 1) {
    if (value == "vesa" || value == "vga") {
      answers.keys[1] = value == "vesa" ? '1' : '2';
      return true;
    }
    error = "bad video " + QuotedValue(value) + " (want vesa, 640x480 in 256 colours, or vga, standard VGA)";
    return false;
  }
  if (value.size() == 1 && value[0] >= '1' && value[0] <= '3') {
    answers.keys[static_cast<size_t>(question)] = value[0];
    return true;
  }
  error =
      std::string("bad ") + MenuQuestionName(question) + " " + QuotedValue(value) +
      (question == 0 ? " (want 1 slow, 2 normal or 3 fast, as the menu asks)" : " (want 1, 2 or 3, as the menu asks)");
  return false;
}

std::array<std::optional<size_t>, kMenuQuestions> ScriptAnswers(const std::vector<ScriptedKey> &keys) {
  std::array<std::optional<size_t>, kMenuQuestions> out;
  size_t i = 0;
  for (int q = 0; q < kMenuQuestions; ++q) {
    while (i < keys.size() && !Takes(q, keys[i].code)) ++i;
    if (i == keys.size()) break;
    // The index moves past the key taken, so one key answers one question: in 2,2,1 the answers
    // are at 0, 1 and 2.
    out[static_cast<size_t>(q)] = i++;
  }
  return out;
}

bool AnswersWholeMenu(const std::vector<ScriptedKey> &keys) {
  // The last question has an index only if those before it were answered, as ScriptAnswers stops
  // at the first that is not.
  return ScriptAnswers(keys)[kMenuQuestions - 1].has_value();
}

bool JoinMenuAnswers(std::vector<ScriptedKey> &keys, const MenuAnswers &answers, std::string &error) {
  if (!answers.any()) return true;
  const auto scripted = ScriptAnswers(keys);
  for (int q = 0; q < kMenuQuestions; ++q) {
    const size_t at = static_cast<size_t>(q);
    if (answers.keys[at] && scripted[at]) {
      error = std::string("--") + MenuQuestionName(q) + " and --keys both answer the menu's " + MenuQuestionName(q) +
              " question (--keys answers it with " +
              QuotedValue(std::string(1, static_cast<char>(keys[*scripted[at]].code))) + ")";
      return false;
    }
  }
  std::vector<ScriptedKey> joined = keys;
  size_t i = 0;
  Ticks answered_at = 0;  // when the question before was answered
  for (int q = 0; q < kMenuQuestions; ++q) {
    if (const auto named = answers.keys[static_cast<size_t>(q)]) {
      // Position i is just after the previous answer, whose time the new key shares: --keys 2@5
      // with --video vga becomes 2@5,2@5.
      joined.insert(joined.begin() + static_cast<std::ptrdiff_t>(i), {answered_at, static_cast<uint8_t>(*named)});
      ++i;
      continue;
    }
    while (i < joined.size() && !Takes(q, joined[i].code)) ++i;
    if (i == joined.size()) {
      for (int later = q + 1; later < kMenuQuestions; ++later) {
        if (answers.keys[static_cast<size_t>(later)]) {
          error = std::string("--") + MenuQuestionName(later) + " needs the menu's " + MenuQuestionName(q) +
                  " question answered before it: give --" + MenuQuestionName(q) + " too, or answer it in --keys";
          return false;
        }
      }
      break;
    }
    answered_at = joined[i++].time;
  }
  keys = std::move(joined);
  return true;
}

}  // namespace kobrix
