#pragma once
// Strict UTF-8 checking of text read from files.

#include <cstddef>
#include <optional>
#include <string_view>

namespace zarvo {

// The offset of the first byte at which `text` stops being well-formed UTF-8
// (overlong forms, surrogates, code points past U+10FFFF and cut-off
// sequences included), or nothing when all of it is well-formed.
std::optional<std::size_t> first_invalid_utf8(std::string_view text);

}  // namespace zarvo
