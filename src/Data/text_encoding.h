#pragma once
// The workstation's default text encoding, in which performance logs are
// read: UTF-8, or the ANSI code page of the user's locale on Windows.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zarvo {

// Turns `bytes`, in the workstation's default encoding, into UTF-8 text.
// Returns the offset of the first byte that cannot be decoded (on Windows the
// start of its line) and leaves `text` alone; else sets `text` to the UTF-8
// text and returns nothing. Bytes that are UTF-8 already are their own text;
// otherwise the text is built in `converted`.
std::optional<std::size_t> decode_default_encoding(std::string_view bytes, std::string& converted,
                                                   std::string_view& text);

// True where the default encoding is UTF-8: the bytes are then their own text.
bool default_encoding_is_utf8();

}  // namespace zarvo
