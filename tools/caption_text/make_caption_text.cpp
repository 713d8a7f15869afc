// Build step: turns caption/captions.txt into the kCaptionText table, and
// fails the build when a block does not fill its range or a caption the show
// draws does not fit its box. docs/captions.md describes the text format.
//
//   kobrix_caption_text captions.txt caption_text.cpp
#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "caption/caption_data.h"
#include "show/report_scenes.h"

namespace cd = kobrix::caption_data;

namespace {

struct Block {
  int first = 0, last = 0;
  int header_line = 0;
  std::vector<std::pair<int, std::string>> lines;  // file line number, text
};

std::string source_name;
bool failed = false;

void Error(int line, const std::string& message) {
  std::cerr << source_name << ":" << line << ": error: " << message << "\n";
  failed = true;
}

std::optional<std::pair<int, int>> ParseHeader(const std::string& line) {
  int first = 0, last = 0;
  char close = 0;
  if (std::sscanf(line.c_str(), "[%d-%d%c", &first, &last, &close) != 3 || close != ']') return std::nullopt;
  return std::make_pair(first, last);
}

std::vector<Block> ReadBlocks(std::istream& in) {
  std::vector<Block> blocks;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '#') continue;
    if (!line.empty() && line[0] == '[') {
      const auto range = ParseHeader(line);
      if (!range) {
        Error(number, "a block header is [first-last]");
        continue;
      }
      blocks.push_back({range->first, range->second, number, {}});
      continue;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (blocks.empty()) {
      if (!line.empty()) Error(number, "text before the first block header");
      continue;
    }
    blocks.back().lines.emplace_back(number, line);
  }
  for (Block& b : blocks) {
    while (!b.lines.empty() && b.lines.back().second.empty()) b.lines.pop_back();
  }
  return blocks;
}

const kobrix::CaptionCall* CallFor(const Block& b) {
  for (const auto& scene : kobrix::kReportScenes) {
    if (scene.caption.first == b.first && scene.caption.last == b.last) return &scene.caption;
  }
  return nullptr;
}

// Where the glyphs of codes first..last land, by the renderer's rules: the
// largest column and row any glyph pixel reaches.
std::pair<int, int> Extent(const std::array<uint8_t, cd::kTextCodes + 1>& text, const kobrix::CaptionCall& call) {
  int pen_x = call.x, pen_y = call.y;
  int max_x = -1, max_y = -1;
  for (int i = call.first; i <= call.last; ++i) {
    const int c = text[i];
    if (c == cd::kLineBreak) {
      pen_x = call.x;
      pen_y += 8;
      continue;
    }
    if (c >= 1 && c <= cd::kGlyphs) {
      for (int r = 0; r < cd::kGlyphHeight; ++r) {
        for (int k = 0; k < cd::kGlyphWidth; ++k) {
          if (cd::kFontRows[c - 1][r][k] == '#') {
            max_x = std::max(max_x, pen_x + k);
            max_y = std::max(max_y, pen_y + r);
          }
        }
      }
    }
    pen_x += cd::Advance(c, i < cd::kTextCodes ? text[i + 1] : -1);
  }
  return {max_x, max_y};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: kobrix_caption_text captions.txt caption_text.cpp\n";
    return 2;
  }
  source_name = argv[1];
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << source_name << ": cannot read\n";
    return 1;
  }
  const std::vector<Block> blocks = ReadBlocks(in);

  std::array<uint8_t, cd::kTextCodes + 1> text{};
  int expected_first = 1;
  for (const Block& b : blocks) {
    if (b.first != expected_first || b.last < b.first) {
      Error(b.header_line, "block [" + std::to_string(b.first) + "-" + std::to_string(b.last) + "] should start at " +
                               std::to_string(expected_first) + " and not end before it starts");
    }
    expected_first = b.last + 1;
    const kobrix::CaptionCall* call = CallFor(b);
    if (!call) {
      if (!b.lines.empty()) Error(b.header_line, "no caption of the show draws this range, so it stays blank");
      continue;
    }
    const int length = b.last - b.first + 1;
    std::vector<uint8_t> codes;
    for (size_t n = 0; n < b.lines.size(); ++n) {
      if (n > 0) codes.push_back(cd::kLineBreak);
      const auto& [line_number, line] = b.lines[n];
      for (char ch : line) {
        const int g = cd::GlyphOfChar(ch);
        if (g < 0) {
          Error(line_number, std::string("no glyph for '") + ch + "'");
        } else {
          codes.push_back(static_cast<uint8_t>(g));
        }
      }
    }
    const int h = cd::kBoxSizes[call->box - 1][1];
    const int lines = static_cast<int>(b.lines.size());
    if (lines < 1 || lines > h + 1) {
      Error(b.header_line, "box " + std::to_string(call->box) + " holds 1 to " + std::to_string(h + 1) +
                               " lines, the caption has " + std::to_string(lines));
    }
    if (static_cast<int>(codes.size()) > length) {
      Error(b.header_line, "the caption takes " + std::to_string(codes.size()) + " codes, its range holds " +
                               std::to_string(length));
      continue;
    }
    // The rest of the range is blanks.
    for (size_t k = 0; k < codes.size(); ++k) text[b.first + k] = codes[k];
  }
  if (expected_first != cd::kTextCodes + 1) {
    Error(blocks.empty() ? 1 : blocks.back().header_line,
          "the blocks end at " + std::to_string(expected_first - 1) + ", not at " + std::to_string(cd::kTextCodes));
  }
  for (const auto& scene : kobrix::kReportScenes) {
    const kobrix::CaptionCall& call = scene.caption;
    bool found = false;
    for (const Block& b : blocks) found = found || (b.first == call.first && b.last == call.last);
    if (!found) {
      Error(1, "no block for the caption [" + std::to_string(call.first) + "-" + std::to_string(call.last) + "]");
      continue;
    }
    const int w = cd::kBoxSizes[call.box - 1][0];
    const int h = cd::kBoxSizes[call.box - 1][1];
    const auto [max_x, max_y] = Extent(text, call);
    const int right_frame = call.x + 5 * w + 5;
    const int bottom_frame = call.y + 9 * h + 8;
    if (max_x >= right_frame || max_y >= bottom_frame) {
      int line = 1;
      for (const Block& b : blocks) {
        if (b.first == call.first) line = b.header_line;
      }
      Error(line, "caption [" + std::to_string(call.first) + "-" + std::to_string(call.last) + "] reaches column " +
                      std::to_string(max_x) + ", row " + std::to_string(max_y) + "; box " + std::to_string(call.box) +
                      " has its frame at column " + std::to_string(right_frame) + ", row " +
                      std::to_string(bottom_frame));
    }
  }
  if (failed) return 1;

  std::ostringstream out;
  out << "// Generated from caption/captions.txt by kobrix_caption_text. Do not edit.\n"
      << "#include \"caption/caption.h\"\n\nnamespace kobrix {\n\n"
      << "const std::array<uint8_t, 3378> kCaptionText = {\n    0,";
  for (int i = 1; i <= cd::kTextCodes; ++i) {
    out << (i % 24 == 1 ? "\n    " : " ") << static_cast<int>(text[i]) << ",";
  }
  out << "\n};\n\n}  // namespace kobrix\n";
  std::ofstream file(argv[2], std::ios::binary);
  file << out.str();
  if (!file) {
    std::cerr << argv[2] << ": cannot write\n";
    return 1;
  }
  return 0;
}
