#include "Data/text_encoding.h"

#include "Data/utf8.h"

// The one platform choice of this unit: Windows reads logs in the ANSI code
// page, every other system in UTF-8.
#if defined(_WIN32)
#include <climits>
#include <windows.h>
#endif

namespace zarvo {

#if defined(_WIN32)
namespace {

// Appends the UTF-8 form of `piece`, written in code page `code_page`, to
// `out`; false when a byte cannot be decoded.
bool append_as_utf8(UINT code_page, std::string_view piece, std::wstring& wide, std::string& out)
{
    if (piece.empty())
        return true;
    if (piece.size() > static_cast<std::size_t>(INT_MAX))
        return false;
    const int size = static_cast<int>(piece.size());
    const int wide_size = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, piece.data(), size, nullptr, 0);
    if (wide_size <= 0)
        return false;
    wide.resize(static_cast<std::size_t>(wide_size));
    MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, piece.data(), size, wide.data(), wide_size);
    const int utf8_size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, nullptr, 0, nullptr, nullptr);
    const std::size_t old_size = out.size();
    out.resize(old_size + static_cast<std::size_t>(utf8_size));
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, out.data() + old_size, utf8_size, nullptr, nullptr);
    return true;
}

}  // namespace
#endif

std::optional<std::size_t> decode_default_encoding(std::string_view bytes, std::string& converted,
                                                   std::string_view& text)
{
#if defined(_WIN32)
    const UINT code_page = GetACP();
    if (code_page != CP_UTF8) {
        converted.clear();
        converted.reserve(bytes.size());
        std::wstring wide;
        // Line by line: a line feed is never part of a multi-byte character in
        // the ANSI code pages, and a failure is then placed at its line.
        std::size_t line_start = 0;
        while (line_start < bytes.size()) {
            const std::size_t feed = bytes.find('\n', line_start);
            const std::size_t line_end = feed == std::string_view::npos ? bytes.size() : feed + 1;
            if (!append_as_utf8(code_page, bytes.substr(line_start, line_end - line_start), wide, converted))
                return line_start;
            line_start = line_end;
        }
        text = converted;
        return std::nullopt;
    }
#endif
    (void)converted;
    if (const auto bad = first_invalid_utf8(bytes))
        return bad;
    text = bytes;
    return std::nullopt;
}

bool default_encoding_is_utf8()
{
#if defined(_WIN32)
    return GetACP() == CP_UTF8;
#else
    return true;
#endif
}

}  // namespace zarvo
