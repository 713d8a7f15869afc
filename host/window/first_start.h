// kobrix started from the desktop (Explorer, the Start menu) with no data
// anywhere: it offers to make the demo data set before the window opens.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "host/cli/options.h"

namespace kobrix {

struct FirstStart {
  bool asked = false;            // the question was put (the no-data box is then not shown again)
  std::optional<int> exit_code;  // the run ends with it (the making failed)
};

// Asks, for a user without a console, whether to make the demo data set now;
// on yes runs kobrix-data make, in a console that stays until it is done, and
// points run at the new set. On no, or for a user with a console or with data,
// run is left as it is and the show starts as it would.
FirstStart OfferDemoDataSet(RunOptions& run);

// The question: where kobrix looked, where the set would go.
std::string DemoDataQuestion(const std::filesystem::path& looked_in, const std::filesystem::path& target);

}  // namespace kobrix
