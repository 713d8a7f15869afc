// A build without libdbus: no media controls of the desktop.
#include "host/window/media_remote.h"

namespace kobrix {

std::unique_ptr<MediaRemote> MediaRemote::Connect() { return nullptr; }

}  // namespace kobrix
