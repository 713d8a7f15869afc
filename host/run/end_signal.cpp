/*
 * Keeps the first end signal that arrives and turns it into a ProgramExit, which is thrown by
 * ordinary code that polls and not by the handler.
 */
#include "host/run/end_signal.h"

#include <csignal>

#include "display/host.h"
#include "host/platform/system.h"

namespace kobrix {
namespace {

volatile std::sig_atomic_t g_end_signal = 0;

void OnEndSignal(int sig) {
  // A later signal does not replace the first, so exit code and message stay in agreement.
  if (!g_end_signal) g_end_signal = sig;
}

const char* EndMessage(int sig) {
  if (sig == SIGINT) return "kobrix: interrupted";
#ifdef SIGHUP  // not on Windows, whose closed console comes as SIGINT
  if (sig == SIGHUP) return "kobrix: hung up";
#endif
  return "kobrix: terminated";
}

}  // namespace

void InstallEndSignals() { platform::InstallEndHandlers(&OnEndSignal); }

int EndSignal() { return g_end_signal; }

void ThrowIfEndSignalled() {
  if (const int sig = g_end_signal) {
    throw ProgramExit{128 + sig, "", EndMessage(sig)};
  }
}

}  // namespace kobrix
