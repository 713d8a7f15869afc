// What the readers of the data files work on: the display model they draw
// into, its fades' colour tables, the data directory's files and the readers'
// own buffers. The show's machine is this plus the music and the settings.
#pragma once

#include <filesystem>
#include <utility>

#include "assets/asset_state.h"
#include "assets/dos_file.h"
#include "display/display.h"
#include "display/fades.h"

namespace kobrix {

struct AssetContext {
  AssetContext(Host& host, Trace* trace, std::filesystem::path data_dir)
      : display(host, trace), files(std::move(data_dir)) {}

  Display display;
  FadeState fades;
  FileSystem files;
  AssetState assets;
};

}  // namespace kobrix
