/*
 * Collects the show's parts and captions and renders them as chapter and subtitle files.
 * ShowText::Add receives events with their times: a part becomes a chapter at once, while a
 * caption stays open until Finish gives it an end and moves it to the finished cues. ShowTextFiles
 * opens its outputs first, lets the text gather in memory during the run, and renders and commits
 * it in Close.
 */
#include "host/run/show_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <span>

#include "display/path_text.h"
#include "host/cli/values.h"

namespace kobrix {

void ShowText::Add(const ShowEvent& event, Ticks at) {
  switch (event.kind) {
    case ShowEvent::Kind::Part:
      chapters_.push_back({at, event.part, event.text});
      break;
    case ShowEvent::Kind::CaptionOn: {
      // A new caption ends the one before it at the same tick, so two cues do not overlap even
      // when no CaptionOff came between.
      Finish(at);
      Cue cue;
      cue.on = at;
      cue.scene = event.scene;
      size_t from = 0;
      // "A\n\nB" gives the lines A and B: the empty stretch between the two breaks is passed over.
      while (from < event.text.size()) {
        size_t end = event.text.find('\n', from);
        if (end == std::string::npos) end = event.text.size();
        // A blank line would end the cue in both file forms.
        if (end > from) cue.lines.push_back(event.text.substr(from, end - from));
        from = end + 1;
      }
      open_ = std::move(cue);
      break;
    }
    case ShowEvent::Kind::CaptionOff:
      Finish(at);
      break;
  }
}

void ShowText::Finish(Ticks end) {
  // With no caption open there is nothing to end, so a second call is harmless.
  if (!open_) return;
  open_->off = std::max(end, open_->on);
  cues_.push_back(std::move(*open_));
  open_.reset();
  // The reference points into cues_, which may move when the next cue is added; a callback that
  // keeps the cue must copy it.
  if (on_cue_) on_cue_(cues_.back());
}

int64_t TicksToMillis(Ticks t) { return TicksToMicros(t) / 1000; }

std::optional<SubtitleFormat> SubtitleFormatFor(const std::filesystem::path& file) {
  const std::string ext = LowerExtension(file);
  if (ext == ".srt") return SubtitleFormat::SubRip;
  if (ext == ".vtt") return SubtitleFormat::WebVtt;
  return std::nullopt;
}

namespace {

// 3723004 ms with ',' becomes 01:02:03,004. Hours do not wrap and take a third digit from 100 on.
std::string Clock(Ticks t, char decimal) {
  const int64_t ms = TicksToMillis(t);
  char s[32];
  std::snprintf(s, sizeof s, "%02lld:%02lld:%02lld%c%03lld", static_cast<long long>(ms / 3600000),
                static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60), decimal,
                static_cast<long long>(ms % 1000));
  return s;
}

}  // namespace

std::string SubtitleText(const std::vector<Cue>& cues, SubtitleFormat format) {
  const bool vtt = format == SubtitleFormat::WebVtt;
  std::string out = vtt ? "WEBVTT\n\n" : "";
  int number = 0;
  for (const Cue& cue : cues) {
    // Skipped before the number is raised, so SubRip numbers run on without a gap.
    if (cue.lines.empty()) continue;
    if (!vtt) out += std::to_string(++number) + "\n";
    out += Clock(cue.on, vtt ? '.' : ',') + " --> " + Clock(cue.off, vtt ? '.' : ',') + "\n";
    for (const std::string& line : cue.lines) {
      for (char c : line) {
        // WebVTT text is markup: its two special characters are written as entities.
        if (vtt && c == '&') {
          out += "&amp;";
        } else if (vtt && c == '<') {
          out += "&lt;";
        } else {
          out.push_back(c);
        }
      }
      out.push_back('\n');
    }
    out.push_back('\n');
  }
  return out;
}

std::string ChapterText(const std::vector<Chapter>& chapters) {
  std::string out;
  // The first chapter is told by its address, and its own start time is replaced by 0.
  for (const Chapter& c : chapters) out += Clock(&c == &chapters.front() ? 0 : c.start, '.') + " " + c.title + "\n";
  return out;
}

bool ShowTextFiles::Open(const std::filesystem::path& subtitles, const std::filesystem::path& chapters) {
  subtitles_.path = subtitles;
  chapters_.path = chapters;
  for (File* f : {&subtitles_, &chapters_}) {
    if (f->path.empty()) continue;
    if (const std::string why = f->out.Open(f->path, platform::OutputFile::Accepts::kFileOrStream); !why.empty()) {
      std::fprintf(stderr, "kobrix: cannot write %s: %s\n", ShownPath(f->path).c_str(), why.c_str());
      return false;
    }
  }
  return true;
}

std::string ShowTextFiles::Close(Ticks end) {
  // Must come before the texts are built, or a caption still showing would be missing from the
  // subtitles.
  text_.Finish(end);
  std::string error;
  for (File* f : {&subtitles_, &chapters_}) {
    if (!f->out.is_open()) continue;
    // The dereference relies on the subtitle path ending in .srt or .vtt.
    const std::string text = f == &chapters_ ? ChapterText(text_.chapters())
                                              : SubtitleText(text_.cues(), *SubtitleFormatFor(f->path));
    std::string why = f->out.Write(std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
    if (why.empty()) why = f->out.Commit();
    if (!why.empty()) {
      // One file's failure does not stop the other from being written; the first error is the one
      // returned.
      f->out.Abandon();
      if (error.empty()) error = "cannot write " + ShownPath(f->path) + ": " + why;
    }
  }
  return error;
}

}  // namespace kobrix
