// SIGINT and SIGTERM end a run at its next wait, as a closed window does, so
// that the trace gets its exit line and every output is completed.
#pragma once

namespace kobrix {

// Installs the handlers; they only note the signal. Interrupted writes restart,
// so a signal never cuts a line of the trace.
void InstallEndSignals();
// Throws ProgramExit with 128 + the signal (130, 143) once one has arrived.
void ThrowIfEndSignalled();

}  // namespace kobrix
