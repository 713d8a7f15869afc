#include "host/run/end_signal.h"

#include <csignal>

#include "display/host.h"
#include "host/platform/system.h"

namespace kobrix {
namespace {

volatile std::sig_atomic_t g_end_signal = 0;

void OnEndSignal(int sig) { g_end_signal = sig; }

}  // namespace

void InstallEndSignals() { platform::InstallEndHandlers(&OnEndSignal); }

void ThrowIfEndSignalled() {
  if (const int sig = g_end_signal) {
    throw ProgramExit{128 + sig, "", sig == SIGINT ? "kobrix: interrupted" : "kobrix: terminated"};
  }
}

}  // namespace kobrix
