/*
 * Turns a desktop start with no data into an offer of the demo set, and carries out the answer by
 * running a second program. OfferDemoDataSet changes run only once the set is made and found on
 * disk. A result without exit_code lets the start go on.
 */
#include "host/window/first_start.h"

#include "display/path_text.h"
#include "host/cli/data_directory.h"
#include "host/platform/system.h"
#include "host/window/no_data.h"

namespace kobrix {

std::string DemoDataQuestion(const std::filesystem::path& looked_in, const std::filesystem::path& target) {
  return "kobrix finds none of its data files, KOBRIX01.RVX to KOBRIX09.RVX, in " + PathText(looked_in) +
         ".\n\nMake the demo data set now? It is written to " + PathText(target) +
         ", where kobrix finds it from then on, and the show starts.\n\nTo play a data set of your own, put its files "
         "in the folder kobrix starts in, or start kobrix with --data FOLDER.";
}

FirstStart OfferDemoDataSet(RunOptions& run) {
  if (platform::HasUserStderr() || !HasNoDataAtAll(run.data_dir)) return {};
  // A folder named with --data gets the set; else the user's data folder, where kobrix looks.
  const std::filesystem::path target = run.data_given ? AbsoluteDir(run.data_dir) : UserDataDir();
  if (target.empty()) return {};
  FirstStart first;
  first.asked = true;
  if (!platform::AskYesNo("kobrix: no data", DemoDataQuestion(AbsoluteDir(run.data_dir), target))) return first;
  std::vector<std::string> args = {"make"};
  if (run.data_given) args.push_back(target.string());
  std::string error;
  const int code = platform::RunBesideInConsole("kobrix-data", args, "kobrix: making the demo data set", error);
  // Exit code 0 is not enough: without files in target, run would point at an empty folder.
  if (code == 0 && !HasNoDataAtAll(target)) {
    run.data_dir = target;
    return first;
  }
  if (code < 0) platform::ShowMessage("kobrix: no data", "kobrix cannot make the demo data set: " + error);
  // A code of 3 is passed on as 3; both -1 and a 0 that left no data become 2.
  first.exit_code = code > 0 ? code : 2;
  return first;
}

}  // namespace kobrix
