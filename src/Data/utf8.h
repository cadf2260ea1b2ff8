#pragma once
// UTF-8 text: strict checking of text read from files, and paths written as
// UTF-8 and read back.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zarvo {

// The offset of the first byte at which `text` stops being well-formed UTF-8
// (overlong forms, surrogates, code points past U+10FFFF and cut-off
// sequences included), or nothing when all of it is well-formed.
std::optional<std::size_t> first_invalid_utf8(std::string_view text);

// Text from outside (file names, log cells, adb's words) as JSON, XML and
// HTML may carry it: each byte that is not part of well-formed UTF-8 becomes
// U+FFFD, and what XML 1.0 forbids is dropped (the C0 controls but tab, line
// feed and carriage return; U+FFFE and U+FFFF). Everything else is kept.
std::string markup_text(std::string_view text);

// Paths are kept as std::filesystem::path; these convert to and from UTF-8
// text without going through the narrow code page on Windows.
std::string path_to_utf8(const std::filesystem::path& path);
std::filesystem::path path_from_utf8(const std::string& text);

}  // namespace zarvo
