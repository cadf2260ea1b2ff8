#include "Data/utf8.h"

#include <cstdint>
#include <cstring>

namespace zarvo {
namespace {

bool in_range(unsigned char byte, unsigned char low, unsigned char high)
{
    return byte >= low && byte <= high;
}

// The length of the well-formed sequence at `at`, or 0 when it is not one.
// The ranges of the second byte rule out overlong forms, surrogates and code
// points past U+10FFFF.
std::size_t sequence_length(const unsigned char* at, std::size_t left)
{
    const unsigned char lead = at[0];
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (in_range(lead, 0xC2, 0xDF)) {
        length = 2;
    } else if (in_range(lead, 0xE0, 0xEF)) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (in_range(lead, 0xF0, 0xF4)) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (left < 2 || !in_range(at[1], low, high))
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (i >= left || !in_range(at[i], 0x80, 0xBF))
            return 0;
    return length;
}

}  // namespace

std::optional<std::size_t> first_invalid_utf8(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t at = 0;
    while (at < size) {
        // Logs are almost all ASCII: skip it 32 bytes at a time (the words
        // are or-ed so that the compiler may take them in one vector), then
        // eight at a time.
        while (at + 32 <= size) {
            std::uint64_t words[4];
            std::memcpy(words, bytes + at, 32);
            if ((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ull)
                break;
            at += 32;
        }
        while (at + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, bytes + at, 8);
            if (word & 0x8080808080808080ull)
                break;
            at += 8;
        }
        if (at >= size)
            break;
        if (bytes[at] < 0x80) {
            ++at;
            continue;
        }
        const std::size_t length = sequence_length(bytes + at, size - at);
        if (length == 0)
            return at;
        at += length;
    }
    return std::nullopt;
}

std::string markup_text(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::string out;
    out.reserve(size);
    std::size_t at = 0;
    while (at < size) {
        const unsigned char byte = bytes[at];
        if (byte < 0x80) {
            if (byte >= 0x20 || byte == '\t' || byte == '\n' || byte == '\r')
                out += static_cast<char>(byte);
            ++at;
            continue;
        }
        const std::size_t length = sequence_length(bytes + at, size - at);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++at;
            continue;
        }
        // U+FFFE and U+FFFF are no characters XML allows.
        const bool non_character = length == 3 && byte == 0xEF && bytes[at + 1] == 0xBF && bytes[at + 2] >= 0xBE;
        if (!non_character)
            out.append(text.substr(at, length));
        at += length;
    }
    return out;
}

std::string path_to_utf8(const std::filesystem::path& path)
{
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path path_from_utf8(const std::string& text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace zarvo
