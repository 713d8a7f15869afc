// The escapes of the index page and the manifest: text from the data stays
// text, whatever stands where, and plain runs come through as they are.
#include "tools/data/common/web_text.h"

#include <gtest/gtest.h>

namespace kobrix::data {
namespace {

struct Case {
  std::string in, html, json;
};

TEST(WebText, EscapesWhatMustBeAndKeepsTheRest) {
  using namespace std::string_literals;
  const std::string long_plain(300, 'x');
  const Case cases[] = {
      {"", "", "\"\""},
      {"plain title 07", "plain title 07", "\"plain title 07\""},
      {"<b>&'\"\\", "&lt;b&gt;&amp;&#39;&quot;\\", "\"<b>&'\\\"\\\\\""},
      // Specials at the ends and side by side with plain runs.
      {"&a&&b&", "&amp;a&amp;&amp;b&amp;", "\"&a&&b&\""},
      {"\"x\"", "&quot;x&quot;", "\"\\\"x\\\"\""},
      // Control bytes, DEL, valid UTF-8 of two to four bytes, and bytes that are not UTF-8.
      {"a\tb\x7f", "a b ", "\"a\\u0009b\\u007f\""},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5",
       "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5\""},
      {"x\xff y\xc3", "x&#xFFFD; y&#xFFFD;", "\"x\\ufffd y\\ufffd\""},
      {"\xe2\x82z", "&#xFFFD;&#xFFFD;z", "\"\\ufffd\\ufffdz\""},
      {"nul\0end"s, "nul end", "\"nul\\u0000end\""},
      {long_plain + "<" + long_plain, long_plain + "&lt;" + long_plain, "\"" + long_plain + "<" + long_plain + "\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HtmlText(c.in), c.html) << c.in;
    EXPECT_EQ(JsonString(c.in), c.json) << c.in;
    std::string appended = "[";
    AppendJsonString(appended, c.in);
    EXPECT_EQ(appended, "[" + c.json) << c.in;
  }
}

}  // namespace
}  // namespace kobrix::data
