/*
 * Escapes outside text for two targets in one pass per character: each_character cleans the text
 * with markup_text, then hands every ASCII byte to one callback and every whole multi-byte
 * sequence to another. append_html and append_json_string differ only in those two callbacks.
 * Multi-byte sequences are copied unchanged, apart from the two line separators that the JSON
 * writer rewrites.
 */
#include "Report/report_escape.h"

#include "Data/utf8.h"

#include <cstdio>

namespace zarvo {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

// Calls `ascii(c)` for each ASCII byte and `other(sequence)` for each
// multi-byte sequence of `text` as markup may carry it (markup_text): bytes
// that are not UTF-8 come as U+FFFD, what XML forbids is gone.
template <typename Ascii, typename Other>
void each_character(std::string_view raw, Ascii ascii, Other other)
{
    const std::string text = markup_text(raw);
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            ascii(text[i]);
            ++i;
            continue;
        }
        // The lead byte alone sets how far to step, e.g. 0xE3 gives 3; the cleaned text is taken
        // to hold only whole sequences, so no continuation byte is ever read as a lead.
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        other(std::string_view(text).substr(i, length));
        i += length;
    }
}

bool is_control(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    // Bytes below 0x20 and DEL count as controls; both writers test for them only after they have
    // handled tab, newline and carriage return themselves.
    return byte < 0x20 || byte == 0x7F;
}

}  // namespace

void append_html(std::string& out, std::string_view text)
{
    each_character(
        text,
        [&](char c) {
            switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            case '\t':
            case '\n':
            case '\r': out += ' '; break;
            // Any other control becomes the replacement character, so a stray byte such as 0x01
            // still shows as visible text in the page.
            default: out += is_control(c) ? replacement : std::string_view(&c, 1);
            }
        },
        [&](std::string_view sequence) { out += sequence; });
}

std::string html_text(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    append_html(out, text);
    return out;
}

void append_json_string(std::string& out, std::string_view text)
{
    out += '"';
    each_character(
        text,
        [&](char c) {
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '<': out += "\\u003c"; break;
            case '>': out += "\\u003e"; break;
            case '&': out += "\\u0026"; break;
            default:
                if (is_control(c)) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                    out += escaped;
                } else {
                    out += c;
                }
            }
        },
        [&](std::string_view sequence) {
            if (sequence == "\xE2\x80\xA8")
                out += "\\u2028";
            else if (sequence == "\xE2\x80\xA9")
                out += "\\u2029";
            else
                out += sequence;
        });
    out += '"';
}

}  // namespace zarvo
