#pragma once
// Reading a performance log's bytes.

#include <filesystem>
#include <string>

namespace zarvo {

// Paths as UTF-8 text and back, without the narrow code page on Windows.
std::string utf8_path(const std::filesystem::path& path);
std::filesystem::path path_of_utf8(const std::string& text);

}  // namespace zarvo
