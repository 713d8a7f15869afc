/*
 * Readies a virtual-clock run in two steps: Open claims its files, stopping at the first failure,
 * then SetUp points the host at them.
 */
#include "host/run/virtual_run.h"

#include "host/run/output_guard.h"

namespace kobrix {

bool VirtualRunFiles::Open(const RunOptions& run, const HeadlessOptions& outputs,
                           const std::filesystem::path& capture_file) {
  // The check runs first, so an output that is also an input is refused before anything is opened
  // for writing.
  return CheckRunOutputs(run, outputs, capture_file) &&
         StartRun(run.trace_file, run.data_dir, trace_file, trace, report) && MakeDumpDir(outputs.dump_dir) &&
         text_files.Open(outputs.subtitles_file, outputs.chapters_file);
}

void VirtualRunFiles::SetUp(HeadlessHost& host, const RunOptions& run, const HeadlessOptions& outputs) {
  host.CollectShowText(&text_files.text());
  host.SetVesaAvailable(!run.no_vesa);
  if (!outputs.dump_frames.empty()) host.DumpFrames(outputs.dump_dir, outputs.dump_frames);
}

}  // namespace kobrix
