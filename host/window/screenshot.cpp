// Ctrl+F5: the shown picture as a PNG, and at --screenshot-scale as a 4:3
// monitor shows it.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "display/path_text.h"
#include "host/picture/png.h"
#include "host/picture/scaler.h"
#include "host/window/host.h"
#include "host/window/screenshot_folder.h"

namespace kobrix {

void WindowHost::SaveScreenshot() {
  if (!mode_ || pixels_.empty()) return;
  const std::filesystem::path dir = ScreenshotFolder(options_);
  std::error_code ec;
  auto name = [&](const char* suffix) {
    char n[40];
    std::snprintf(n, sizeof n, "kobrix-%04d%s.png", screenshot_number_, suffix);
    return dir / n;
  };
  // The next number not taken, so earlier screenshots are never overwritten.
  while (std::filesystem::exists(name(""), ec) && screenshot_number_ < 1000000) ++screenshot_number_;
  // The note names the files by their names, the picture's own first.
  std::vector<std::string> written, failed;
  auto write = [&](const std::filesystem::path& file, int w, int h, const std::vector<uint32_t>& pixels) {
    const std::string leaf = PathText(file.filename());
    if (WriteXrgbPng(file, w, h, pixels)) {
      std::fprintf(stderr, "kobrix: screenshot %s (frame %llu at %.3f s)\n", ShownPath(file).c_str(),
                   static_cast<unsigned long long>(shown_frame_),
                   static_cast<double>(shown_frame_time_) / kTicksPerSecond);
      written.insert(written.begin(), leaf);
    } else {
      std::fprintf(stderr, "kobrix: cannot write screenshot %s\n", ShownPath(file).c_str());
      failed.insert(failed.begin(), leaf);
    }
  };
  if (const int n = options_.screenshot_scale) {
    // As a 4:3 monitor shows it, through the sharp filter; written first, so
    // that both files are there once the picture's own is named.
    const ViewRect view{0, 0, 320 * n, 240 * n};
    Scaler scaler;
    scaler.Configure(width_, height_, view, ScaleFilter::Sharp);
    std::vector<uint32_t> out(static_cast<size_t>(view.w) * view.h);
    scaler.Draw(pixels_.data(), out.data(), view.w, 0, 0, width_, height_);
    write(name("-4x3"), view.w, view.h, out);
  }
  write(name(""), width_, height_, pixels_);
  auto join = [](const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
  };
  Note(NoteKind::kScreenshot,
       failed.empty() ? "screenshot " + join(written) : "cannot write screenshot " + join(failed));
  ++screenshot_number_;
}

}  // namespace kobrix
