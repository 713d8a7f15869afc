/*
 * Loads a tracker module's bytes through libopenmpt and copies out what it says of the song, and
 * turns a length in seconds into clock text. A failed load is no exception for the caller: the
 * reason is left in the result, as it is in a build without the library.
 */
#include "tools/data/music/info.h"

#include <cstdio>
#include <sstream>

#ifdef KOBRIX_HAVE_OPENMPT
#include <libopenmpt/libopenmpt.hpp>
#endif

namespace kobrix::data {

ModuleInfo ReadModuleInfo(const std::vector<uint8_t>& bytes) {
  ModuleInfo info;
#ifdef KOBRIX_HAVE_OPENMPT
  std::ostringstream log;
  try {
    openmpt::module module(bytes, log);
    info.loaded = true;
    info.title = module.get_metadata("title");
    info.type = module.get_metadata("type_long");
    info.channels = module.get_num_channels();
    info.orders = module.get_num_orders();
    info.patterns = module.get_num_patterns();
    info.seconds = module.get_duration_seconds();
    info.sample_names = module.get_sample_names();
  } catch (const std::exception& e) {
    info.problem = std::string("the module library cannot load it: ") + e.what();
  }
#else
  (void)bytes;
  info.problem = "this build has no module library";
#endif
  return info;
}

std::string ModuleLengthText(double seconds) {
  // Also false for NaN; a day's worth of minutes is plenty for a tune.
  if (!(seconds >= 0 && seconds < 1e6)) return "no fixed length";
  // Rounds before splitting into minutes: 59.6 becomes 60 and prints 1:00.
  const int s = static_cast<int>(seconds + 0.5);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d", s / 60, s % 60);
  return buf;
}

}  // namespace kobrix::data
