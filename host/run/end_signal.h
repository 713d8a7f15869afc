// SIGINT, SIGTERM and SIGHUP (a closed terminal) end a run at its next wait,
// as a closed window does, so that the trace gets its exit line and every
// output is completed.
#pragma once

namespace kobrix {

// Installs the handlers; they only note the signal. A call that waits (a
// write to a pipe nobody empties) is interrupted rather than resumed, so that
// a signal always ends the run.
void InstallEndSignals();
// The signal that arrived first, 0 before any.
int EndSignal();
// Throws ProgramExit with 128 + the signal (130, 143, 129) once one has arrived.
void ThrowIfEndSignalled();

}  // namespace kobrix
