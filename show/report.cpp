#include "show/program.h"

namespace kobrix {

void RunReportSequence(Machine&) {}

}  // namespace kobrix
