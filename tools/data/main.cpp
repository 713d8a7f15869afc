#include <cstdio>
#include <string>

#include "tools/data/data_set.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "make") {
    std::string error;
    if (!kobrix::data::MakeDataSet(argv[2], error)) {
      std::fprintf(stderr, "kobrix-data: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  std::fprintf(stderr, "usage: kobrix-data make DIR | check DIR\n");
  return 2;
}
