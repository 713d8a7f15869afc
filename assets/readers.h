// The readers of the data files. Each draws into the display model or fills
// the OffscreenBuffer and TargetPalette; none but the 640x480 readers reports
// a failure, which stays pending in the context's FileSystem.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "assets/data_files.h"

namespace kobrix {

struct AssetContext;
struct AssetState;
class DosFile;

// Picture n of the full-screen archive: palette to TargetPalette, pixels to the OffscreenBuffer.
void LoadArchivePicture(AssetContext& c, int32_t n);
// The file named by BackgroundFileName into the OffscreenBuffer; its palette is dropped.
void LoadReportBackground(AssetContext& c);
// Photo n into the PictureWindow of the Screen.
void ShowPhoto(AssetContext& c, int32_t n);
// Animation n in the PictureWindow, frame_delay retraces after each frame.
void PlayAnimation(AssetContext& c, uint16_t n, uint8_t frame_delay);
// A 640x480 PCX record onto the VESA screen; blanks the colour table first.
// When a file error is pending after the archive's open (the one check of
// the show), takes it, draws nothing and returns its detail (the file and
// what failed) for the caller to end the run with.
std::optional<std::string> ShowRlePicture(AssetContext& c, int32_t offset, int32_t size);
// The same over the picture on screen, keeping the screen where the record holds kOverlayKeep.
std::optional<std::string> OverlayRlePicture(AssetContext& c, int32_t offset, int32_t size);
// The next byte of the open 640x480 archive through the 5120-byte chunk; a
// position above 5120 refills the chunk first.
uint8_t ReadRleByte(AssetState& s, DosFile& archive);

}  // namespace kobrix
