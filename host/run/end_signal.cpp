#include "host/run/end_signal.h"

#include <csignal>

#include "display/host.h"
#include "host/platform/system.h"

namespace kobrix {
namespace {

volatile std::sig_atomic_t g_end_signal = 0;
volatile std::sig_atomic_t g_output_lost = 0;

void OnEndSignal(int sig) {
  // A later signal does not replace the first, so exit code and message stay in agreement.
  if (!g_end_signal) g_end_signal = sig;
}

void OnOutputLost() { g_output_lost = 1; }

const char* EndMessage(int sig) {
  if (sig == SIGINT) return "kobrix: interrupted";
#ifdef SIGHUP  // not on Windows, whose closed console comes as SIGINT
  if (sig == SIGHUP) return "kobrix: hung up";
#endif
  return "kobrix: terminated";
}

}  // namespace

void InstallEndSignals() { platform::InstallEndHandlers(&OnEndSignal, &OnOutputLost); }

int EndSignal() { return g_end_signal; }

void ThrowIfEndSignalled() {
  if (const int sig = g_end_signal) {
    throw ProgramExit{128 + sig, "", EndMessage(sig)};
  }
  // The output's own failure is the run's message, named when it ends.
  if (g_output_lost) throw ProgramExit{2, "", ""};
}

}  // namespace kobrix
