/*
 * Refuses every request: sets the error text and returns false without touching the directory.
 */
#include "tools/data/data_set.h"

namespace kobrix::data {

bool MakeDataSet(const std::filesystem::path&, std::string& error) {
  error = "the demo data set is not built yet";
  return false;
}

}  // namespace kobrix::data
