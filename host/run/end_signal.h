// SIGINT, SIGTERM and SIGHUP (a closed terminal) end a run at its next wait,
// as a closed window does, so that the trace gets its exit line and every
// output is completed. So does an output that can take no more (a pipe whose
// reader quit, the file-size limit: SIGPIPE and SIGXFSZ are ignored, and the
// write fails): that output is given up, the others are completed, and the
// run ends with 2, naming it.
#pragma once

namespace kobrix {

// Installs the handlers; they only note the signal. A call that waits (a
// write to a pipe nobody empties) is interrupted rather than resumed, so that
// a signal always ends the run.
void InstallEndSignals();
// The signal that arrived first, 0 before any.
int EndSignal();
// Throws ProgramExit with 128 + the signal (130, 143, 129) once one has
// arrived, or with 2 once an output was lost.
void ThrowIfEndSignalled();

}  // namespace kobrix
