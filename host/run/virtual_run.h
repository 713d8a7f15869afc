// What a run on the virtual clock (headless, or written as a video file)
// opens before its show and hands its host: the trace, the report's script,
// the dump directory, the subtitle and chapter files.
#pragma once

#include <memory>

#include "display/trace.h"
#include "host/cli/options.h"
#include "host/run/outputs.h"
#include "host/run/show_text.h"
#include "host/run/virtual_host.h"
#include "show/report_script.h"

namespace kobrix {

struct VirtualRunFiles {
  // False, said why on stderr, when one of them cannot be had, or when an
  // output (these, or a capture's video file) is a file the run reads.
  bool Open(const RunOptions& run, const HeadlessOptions& outputs, const std::filesystem::path& capture_file = {});
  // The host on the virtual clock with the run's keys, clock, adapter, dumps
  // and the subtitle and chapter text it collects.
  void SetUp(HeadlessHost& host, const RunOptions& run, const HeadlessOptions& outputs);

  // Not to be moved: the trace writes through trace_file.
  TraceFile trace_file;
  Trace trace;
  std::shared_ptr<const ReportScript> report;
  ShowTextFiles text_files;
};

}  // namespace kobrix
