#include "show/program.h"

namespace kobrix {

void RunClosingSequence(Machine&) {}

}  // namespace kobrix
