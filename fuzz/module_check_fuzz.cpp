// kobrix-data's module check (check, info and pack use it) on any bytes, held
// to the show's player: a module the check passes must load in the player the
// show plays it with, or the set would be called playable and play silent.
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_context.h"
#include "host/music/looping_module.h"
#include "tools/data/music/modules.h"

using namespace kobrix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  if (!data::CheckModule(bytes).empty()) return 0;
  fuzz::Data().Write("KOBRIX05.RVX", 0, bytes);
  std::string error;
  if (!LoopingModule::Load(fuzz::Data().path() / "KOBRIX05.RVX", "linear", error)) std::abort();
  return 0;
}
