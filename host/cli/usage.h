// What --help prints.
#pragma once

namespace kobrix {

const char* UsageText();

}  // namespace kobrix
