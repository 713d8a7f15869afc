/*
 * Runs the data tool through the shell and turns what it leaves behind into values that tests can
 * compare. One demo set is built and extracted on first use and then shared; the other helpers
 * read images and traces, find runs of equal frames and link copies of a layout.
 */
#include "tests/data/toolkit_testing.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "tools/data/common/png_io.h"
#include "tools/data/demo/data_set.h"

namespace kobrix::testing {

namespace fs = std::filesystem;
using data::MakeDataSet;
using data::PngImage;
using data::ReadPng;

CommandRun Command(const std::string& command) {
  CommandRun r;
  // The redirections follow the text, so in a compound command they bind to its last part only.
  std::FILE* p = popen((command + " 2>&1 </dev/null").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = pclose(p);
  // A command ended by a signal gives -1, the same code as a pipe that could not be opened.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string Quote(const fs::path& p) {
  std::string q = "'";
  q += p.string();
  q += '\'';
  return q;
}
std::string Tool() { return Quote(KOBRIX_DATA_TOOL); }

const Demo& TheDemo() {
  static const std::unique_ptr<Demo> demo = [] {
    auto d = std::make_unique<Demo>();
    std::string error;
    EXPECT_TRUE(MakeDataSet(d->data, error)) << error;
    // Runs even if making the set failed, and its exit code is kept unchecked in extract.
    d->extract = Command(Tool() + " extract " + Quote(d->data) + " " + Quote(d->out));
    return d;
  }();
  return *demo;
}

std::vector<uint8_t> Rgb(const fs::path& file, int& width, int& height) {
  PngImage image;
  const std::string why = ReadPng(file, 0, 0, image);
  EXPECT_EQ(why, "") << file;
  width = image.width;
  height = image.height;
  std::vector<uint8_t> rgb;
  const size_t count = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < count && why.empty(); ++i) {
    // Palette entries take three bytes, so index 5 starts at byte 15; direct pixels take four, the
    // last of which is dropped.
    const uint8_t* c = image.indexed ? &image.palette[3 * image.pixels[i]] : &image.pixels[4 * i];
    rgb.insert(rgb.end(), c, c + 3);
  }
  return rgb;
}

std::vector<TraceFrame> Frames(const fs::path& trace) {
  std::vector<TraceFrame> frames;
  std::ifstream in(trace);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string time, event;
    TraceFrame t;
    if (f >> time >> event && event == "frame" && f >> t.number >> t.mode >> t.pixels >> t.colours) {
      frames.push_back(t);
    }
  }
  return frames;
}

std::vector<std::pair<int64_t, int64_t>> Stills(const std::vector<TraceFrame>& frames, const std::string& mode,
                                                int64_t min) {
  std::vector<std::pair<int64_t, int64_t>> out;
  for (size_t i = 0; i < frames.size();) {
    size_t j = i;
    while (j + 1 < frames.size() && frames[j + 1].pixels == frames[i].pixels &&
           frames[j + 1].colours == frames[i].colours && frames[j + 1].mode == frames[i].mode)
      ++j;
    // Length comes from the frame numbers, both ends included: 10 to 14 counts as 5 and passes a
    // min of 5.
    if (frames[i].mode == mode && frames[j].number - frames[i].number + 1 >= min) {
      out.push_back({frames[i].number, frames[j].number});
    }
    i = j + 1;
  }
  return out;
}

std::string Frame(int64_t n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "frame-%06lld.png", static_cast<long long>(n));
  return buf;
}

std::vector<bool> CaptionCover(const ReportScene& scene) {
  std::vector<bool> cover(64000);
  // Two backgrounds are needed because a pixel drawn as 0 leaves no difference on a screen of 0
  // but shows on one of 255.
  for (uint8_t fill : {0, 255}) {
    std::vector<uint8_t> screen(64000, fill);
    DrawSceneCaption(screen.data(), scene);
    for (size_t i = 0; i < screen.size(); ++i) cover[i] = cover[i] || screen[i] != fill;
  }
  return cover;
}

void CopyLayout(const fs::path& from, const fs::path& to) {
  // Linked files share their contents, so writing to one in place changes the source layout too.
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::create_hard_links);
}

}  // namespace kobrix::testing
