#pragma once
// Text from outside (app names, paths, serial numbers) made safe for the two
// places a report puts it: HTML text and attributes, and JSON inside a
// <script> element. Both go through markup_text first (ill-formed UTF-8
// becomes U+FFFD, what XML forbids is dropped), so that no name can break the
// page or its encoding.

#include <string>
#include <string_view>

namespace zarvo {

// Appends `text` with & < > " ' written as character references.
void append_html(std::string& out, std::string_view text);
std::string html_text(std::string_view text);

// Appends `text` as a JSON string, quotes included. < > & and the line
// separators U+2028 and U+2029 are written as \u escapes, so that the string
// cannot end the <script> element it stands in, whatever it holds.
void append_json_string(std::string& out, std::string_view text);

}  // namespace zarvo
