// The readers of the data files. Each draws into the display model or fills
// the OffscreenBuffer and TargetPalette; none but the 640x480 readers reports
// a failure, which stays pending in the context's FileSystem.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kobrix {

struct AssetContext;
struct AssetState;
class DosFile;

inline constexpr const char* kPictureArchive = "KOBRIX09.RVX";
inline constexpr const char* kPhotoArchive = "KOBRIX01.RVX";
inline constexpr const char* kAnimationArchive = "KOBRIX02.RVX";
inline constexpr const char* kRleArchive = "KOBRIX03.RVX";
inline constexpr const char* kReportBackground = "KOBRIX04.RVX";

inline constexpr int kPictureRecordBytes = 64768;
inline constexpr int kPhotoRecordBytes = 19481;

// The records of the 640x480 archive that the show reads, back to back from
// offset 0: the opening picture (0), the closing overlays (1-9) and the
// closing picture (10).
struct RleRecord {
  int32_t offset;
  int32_t size;
};
inline constexpr std::array<RleRecord, 11> kRleRecords = {{
    {0, 71521},
    {71521, 14652},
    {86173, 16124},
    {102297, 14335},
    {116632, 15947},
    {132579, 15946},
    {148525, 13925},
    {162450, 17904},
    {180354, 17005},
    {197359, 32096},
    {229455, 73784},
}};

// Byte offsets of animations 1..37 in the animation archive (index 0 unused).
extern const std::array<int32_t, 38> kAnimationOffsetTable;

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
// The same over the picture on screen, keeping the screen where the record holds 254.
std::optional<std::string> OverlayRlePicture(AssetContext& c, int32_t offset, int32_t size);
// The next byte of the open 640x480 archive through the 5120-byte chunk; a
// position above 5120 refills the chunk first.
uint8_t ReadRleByte(AssetState& s, DosFile& archive);

}  // namespace kobrix
