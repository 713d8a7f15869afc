// kobrix: the show, in a window or headless.
#include <cstdio>
#include <iostream>
#include <memory>

#include "display/trace.h"
#include "host/headless_host.h"
#include "host/options.h"
#include "host/run.h"

int main(int argc, char** argv) {
  std::string error;
  auto options = kobrix::ParseOptions(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "kobrix: %s\n\n%s", error.c_str(), kobrix::UsageText());
    return 2;
  }
  if (options->help) {
    std::fputs(kobrix::UsageText(), stdout);
    return 0;
  }
  return kobrix::RunWithOptions(*options);
}
