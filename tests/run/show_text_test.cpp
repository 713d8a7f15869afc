// The show's parts and captions as text: the parts' titles, and the subtitle
// and chapter files made from the events.
#include <gtest/gtest.h>

#include "host/run/show_text.h"
#include "show/parts.h"

namespace kobrix {
namespace {

// A title comes from the first line with text, trimmed, so the empty line before "  SECOND LINE"
// is skipped. It is cut at a period or colon, while a comma, hyphen or question mark stays in.
// With no lines at all, only the scene number is left.
TEST(SceneTitle, IsTheNumberAndTheFirstWords) {
  for (const auto& [lines, title] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"FRIDAY NOON. FIVE OF US, FOUR", "MORE"}, "Scene 7: FRIDAY NOON"},
           {{"GUESS WHO FELL ASLEEP?"}, "Scene 7: GUESS WHO FELL ASLEEP?"},
           {{"BREAKFAST: COLD PIZZA"}, "Scene 7: BREAKFAST"},
           {{"THE PRIZE-GIVING. NAMES ARE"}, "Scene 7: THE PRIZE-GIVING"},
           {{"ENTRANCE FEE PAID, BADGES", "ON"}, "Scene 7: ENTRANCE FEE PAID, BADGES"},
           {{"", "  SECOND LINE"}, "Scene 7: SECOND LINE"},
           {{}, "Scene 7"}}) {
    EXPECT_EQ(SceneTitle(7, lines), title);
  }
}

ShowEvent Event(ShowEvent::Kind kind, int part, std::string text) {
  ShowEvent e;
  e.kind = kind;
  e.part = part;
  e.scene = 1;
  e.text = std::move(text);
  return e;
}

// Events go in by rising time, and the chapters and cues they leave behind are then written out in
// each format.
TEST(ShowText, FilesOfPartsAndCaptions) {
  using K = ShowEvent::Kind;
  ShowText text;
  std::vector<Ticks> cues_done;
  text.OnCue([&](const Cue& c) { cues_done.push_back(c.off); });
  const Ticks s = kTicksPerSecond;
  // One seventieth of a second is about 14 ms, yet the first chapter is expected at 00:00:00.000.
  text.Add(Event(K::Part, 0, "Setup menu"), s / 70);
  text.Add(Event(K::Part, 2, "Scene 1: R&D"), 3723 * s + s / 2);
  // An empty line inside a caption would end the cue in both forms.
  text.Add(Event(K::CaptionOn, 2, "R&D <FUN>\n\nSECOND\n"), 3724 * s + 1234 * s / 1000);
  // Closing the box is what completes a cue and calls OnCue. The next caption stays open, so the
  // count below is still one until Finish closes it with the run's end time.
  text.Add(Event(K::CaptionOff, 2, ""), 3730 * s);
  text.Add(Event(K::CaptionOn, 2, "LAST\n"), 3731 * s);
  EXPECT_EQ(cues_done.size(), 1u);
  text.Finish(3732 * s);  // a box still up when the run ends
  ASSERT_EQ(cues_done.size(), 2u);
  EXPECT_EQ(cues_done[1], 3732 * s);

  EXPECT_EQ(ChapterText(text.chapters()), "00:00:00.000 Setup menu\n01:02:03.500 Scene 1: R&D\n");
  EXPECT_EQ(SubtitleText(text.cues(), SubtitleFormat::SubRip),
            "1\n01:02:05,234 --> 01:02:10,000\nR&D <FUN>\nSECOND\n\n"
            "2\n01:02:11,000 --> 01:02:12,000\nLAST\n\n");
  // WebVTT needs & and < escaped, but > passes unchanged. SubRip and chapter text keep all of them
  // raw.
  EXPECT_EQ(SubtitleText(text.cues(), SubtitleFormat::WebVtt),
            "WEBVTT\n\n01:02:05.234 --> 01:02:10.000\nR&amp;D &lt;FUN>\nSECOND\n\n"
            "01:02:11.000 --> 01:02:12.000\nLAST\n\n");
  // The extension is matched without regard to case, and an unknown one gives an empty result.
  EXPECT_EQ(SubtitleFormatFor("a.SRT"), SubtitleFormat::SubRip);
  EXPECT_EQ(SubtitleFormatFor("a.vtt"), SubtitleFormat::WebVtt);
  EXPECT_FALSE(SubtitleFormatFor("a.txt"));
}

}  // namespace
}  // namespace kobrix
