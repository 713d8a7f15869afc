// kobrix's way to a capture: replaces this process with kobrix-capture from
// kobrix's own directory, with the same arguments. Returns only on failure
// (2, with a message), as in a build without capture.
#pragma once

namespace kobrix {

int StartCaptureProgram(char** argv);

}  // namespace kobrix
