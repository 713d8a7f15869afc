// The command line, and the page's argument vector (host/web/main.cpp passes
// it to the same parser): the input is the arguments, separated by zero bytes.
// A refusal says why in one line of bounded length, whatever the values hold.
#include <string>
#include <vector>

#include "host/cli/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words = {"kobrix"};
  std::string word;
  for (size_t i = 0; i < size && words.size() < 64; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word.push_back(static_cast<char>(data[i]));
    }
  }
  if (!word.empty()) words.push_back(word);
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  std::string error;
  const auto options = kobrix::ParseOptions(static_cast<int>(words.size()), argv.data(), error);
  if (!options && error.empty()) __builtin_trap();  // every refusal says why
  if (!options && (error.find('\n') != std::string::npos || error.size() > 400)) __builtin_trap();
  return 0;
}
