// Text for the index page and the manifest: strings from the data (module
// titles, sample names, a directory's name) escaped so they stay text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kobrix::data {

// For HTML text and attribute values; bytes that are not printable ASCII
// become U+FFFD unless they form valid UTF-8.
std::string HtmlText(std::string_view s);
// A JSON string literal, quotes included; appended to `out` without a
// string of its own.
std::string JsonString(std::string_view s);
void AppendJsonString(std::string& out, std::string_view s);

}  // namespace kobrix::data
