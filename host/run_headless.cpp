#include <cerrno>
#include <cstdio>
#include <cstring>

#include "display/trace.h"
#include "host/headless_host.h"
#include "host/run.h"
#include "show/program.h"

namespace kobrix {

int RunWithOptions(const Options& options) {
  return options.headless ? RunHeadless(options) : RunInWindow(options);
}

int RunHeadless(const Options& options) {
  Trace trace;
  if (!options.trace_file.empty() && !trace.Open(options.trace_file)) {
    std::fprintf(stderr, "kobrix: cannot write trace %s: %s\n", options.trace_file.c_str(), std::strerror(errno));
    return 2;
  }
  if (!options.dump_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options.dump_dir, ec);
  }
  HeadlessHost host(options.keys, options.clock);
  host.SetVesaAvailable(!options.no_vesa);
  if (!options.dump_frames.empty()) host.DumpFrames(options.dump_dir, options.dump_frames);
  SilentMusic silent;
  Machine machine(host, &trace, options.data_dir, silent);
  const RunOutcome out = RunProgram(machine);
  std::fputs(out.stdout_text.c_str(), stdout);
  std::fflush(stdout);
  if (!out.stderr_text.empty()) std::fprintf(stderr, "%s\n", out.stderr_text.c_str());
  if (!host.dump_error().empty()) std::fprintf(stderr, "kobrix: %s\n", host.dump_error().c_str());
  return out.code;
}

}  // namespace kobrix
