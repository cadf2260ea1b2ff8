/*
 * Tests the UTF-8 check first_invalid_utf8 and the cleaning function markup_text. Table rows give
 * texts with their expected results. Three brute-force tests compare the check with an independent
 * rule built from encode, declared_length, is_shortest_encoding and is_well_formed. The markup
 * rows check the cleaned text, that it passes the check, and that cleaning it again changes
 * nothing.
 */
#include "Data/utf8.h"
#include "support/named_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names

// first_invalid is the byte offset where the first bad sequence begins, or nullopt when the whole
// text is well-formed.
struct Utf8Case {
    const char* name;
    std::string text;
    std::optional<std::size_t> first_invalid;
};

class Utf8Check : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Check, FindsTheFirstByteThatIsNotWellFormed)
{
    EXPECT_EQ(first_invalid_utf8(GetParam().text), GetParam().first_invalid);
}

// Rows use positional initialisation: name, text, expected offset. In ContinuationMissing the
// literal is split so that "a" is not read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Forms, Utf8Check,
    testing::Values(Utf8Case{"Empty", "", std::nullopt},
                    Utf8Case{"Ascii", "timeStamp,fps\r\n17,72\n", std::nullopt},
                    Utf8Case{"AllLengths", "a\xC3\xA9\xE7\x89\x88\xF0\x9F\x98\x80", std::nullopt},
                    Utf8Case{"LongestCodePoint", "\xF4\x8F\xBF\xBF", std::nullopt},
                    Utf8Case{"ByteOrderMark", "\xEF\xBB\xBF", std::nullopt},
                    Utf8Case{"InvalidAfterLongAsciiRun", std::string(21, 'a') + "\xFF", 21},
                    Utf8Case{"LoneContinuation", "ab\x80", 2},
                    Utf8Case{"OverlongTwoBytes", "\xC0\xAF", 0},
                    Utf8Case{"OverlongC1", "\xC1\xBF", 0},
                    Utf8Case{"OverlongThreeBytes", "x\xE0\x80\xAF", 1},
                    Utf8Case{"OverlongFourBytes", "\xF0\x8F\xBF\xBF", 0},
                    Utf8Case{"Surrogate", "\xED\xA0\x80", 0},
                    Utf8Case{"PastLastCodePoint", "\xF4\x90\x80\x80", 0},
                    Utf8Case{"LeadF5", "\xF5\x80\x80\x80", 0},
                    Utf8Case{"CutOffTwoBytes", "ok\xC3", 2},
                    Utf8Case{"CutOffFourBytes", "\xF0\x9F\x98", 0},
                    Utf8Case{"ContinuationMissing", "\xE7\x89" "a", 0},
                    Utf8Case{"Latin1", "caf\xE9", 3}),
    test::row_name);

// An independent rule: a sequence is well-formed exactly when it is the
// shortest encoding of a code point that is not a surrogate.
std::string encode(std::uint32_t code_point)
{
    std::string out;
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        // Example: 0xE9 is below 0x800, so it gives 0xC0|(0xE9>>6) = 0xC3 and then
        // 0x80|(0xE9&0x3F) = 0xA9.
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
    return out;
}

// Counts the leading one bits of the lead byte: 0xE7>>4 is 14, so 0xE7 declares 3. Continuation
// bytes (10xxxxxx) and 0xF8 to 0xFF declare 0.
std::size_t declared_length(unsigned char lead)
{
    return lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
}

bool is_shortest_encoding(const std::string& bytes)
{
    // Needs at least one byte; is_well_formed only passes slices of length one or more.
    const auto lead = static_cast<unsigned char>(bytes[0]);
    const std::size_t length = declared_length(lead);
    if (length != bytes.size())
        return false;
    // Keeps the payload bits of the lead byte: 0x7F>>2 is 0x1F for two bytes, 0x0F for three and
    // 0x07 for four.
    std::uint32_t code_point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if ((byte & 0xC0) != 0x80)
            return false;
        code_point = (code_point << 6) | (byte & 0x3F);
    }
    // This rejects leads 0xF5 to 0xF7 and the top values of 0xF4, because they decode above
    // 0x10FFFF.
    if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
        return false;
    // Re-encoding takes the shortest form, so an overlong sequence decodes to a code point whose
    // encoding differs from the input.
    return encode(code_point) == bytes;
}

// Text is well-formed when it splits, by the lengths its lead bytes declare,
// into shortest encodings.
bool is_well_formed(const std::string& text)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = declared_length(static_cast<unsigned char>(text[at]));
        // A bad lead byte or a sequence cut off by the end of the text fails at once; no
        // resynchronising is needed, since only validity is compared.
        if (length == 0 || at + length > text.size() || !is_shortest_encoding(text.substr(at, length)))
            return false;
        at += length;
    }
    return true;
}

TEST(Utf8Check, AgreesWithTheRuleOnEveryShortSequence)
{
    // Every one- and two-byte text, and every three-byte text that starts
    // with a lead byte of three or four.
    for (std::uint32_t value = 0; value < 0x10000; ++value) {
        const std::string one(1, static_cast<char>(value));
        const std::string two = {static_cast<char>(value >> 8), static_cast<char>(value)};
        // For a value below 0x100 the two-byte text starts with a NUL byte, so embedded NULs are
        // covered too.
        for (const auto& bytes : {one, two})
            if (first_invalid_utf8(bytes).has_value() == is_well_formed(bytes)) {
                ADD_FAILURE() << "sequence " << std::hex << value << " of " << bytes.size() << " bytes";
                // Stops at the first disagreement so that one bug does not flood the output.
                return;
            }
    }
    // Leads 0xE0 to 0xF4 with two following bytes. For leads 0xF0 and above this is a four-byte
    // sequence cut short, which must be reported invalid.
    for (std::uint32_t value = 0xE00000; value < 0xF50000; ++value) {
        const std::string bytes = {static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                                   static_cast<char>(value)};
        if (first_invalid_utf8(bytes).has_value() == is_well_formed(bytes)) {
            ADD_FAILURE() << "sequence " << std::hex << value;
            return;
        }
    }
}

TEST(Utf8Check, AgreesWithTheRuleOnFourByteSequences)
{
    // A fixed seed makes any failing sequence reproducible from its printed value.
    std::mt19937 random(4);
    for (int i = 0; i < 1'000'000; ++i) {
        // A lead byte from F0 to F7 most of the time, so that the rule is probed.
        std::uint32_t value = random();
        // On three iterations in four, the top five bits become 11110, giving a lead from 0xF0 to
        // 0xF7.
        if (i % 4 != 0)
            value = (value & 0x07FFFFFF) | 0xF0000000;
        // On every third iteration the low three bytes are forced into continuation form 10xxxxxx.
        // The cases then reach the range and shortest-form checks instead of failing on a stray
        // byte.
        if (i % 3 == 0)
            value = (value & 0xFFC0C0C0) | 0x00808080;
        const std::string bytes = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                                   static_cast<char>(value >> 8), static_cast<char>(value)};
        if (first_invalid_utf8(bytes).has_value() == is_well_formed(bytes)) {
            ADD_FAILURE() << "sequence " << std::hex << value;
            return;
        }
    }
}

TEST(Utf8Check, EveryCodePointEncodesWellFormed)
{
    for (std::uint32_t code_point = 0; code_point <= 0x10FFFF; ++code_point) {
        const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
        // The "ab" prefix tests sequences that start mid-text. Surrogates must be flagged and
        // every other code point must pass.
        if (first_invalid_utf8("ab" + encode(code_point)).has_value() != surrogate) {
            ADD_FAILURE() << "code point " << std::hex << code_point;
            return;
        }
    }
}

struct MarkupCase {
    const char* name;
    std::string text;
    std::string markup;
};

class MarkupText : public testing::TestWithParam<MarkupCase> {};

// The markup always passes the UTF-8 check, and a second pass returns it unchanged.
TEST_P(MarkupText, ReplacesWhatIsNotUtf8AndDropsWhatXmlForbids)
{
    const std::string markup = markup_text(GetParam().text);
    EXPECT_EQ(markup, GetParam().markup);
    EXPECT_FALSE(first_invalid_utf8(markup));
    // What it gives is already text as markup may carry it.
    EXPECT_EQ(markup_text(markup), markup);
}

// ControlCharactersDropped builds its text with an explicit length of 11, since the embedded NUL
// would otherwise end the literal.
INSTANTIATE_TEST_SUITE_P(
    Names, MarkupText,
    testing::Values(MarkupCase{"PlainNameUnchanged", "1700000000-com.zarvo.demo-performance.csv",
                               "1700000000-com.zarvo.demo-performance.csv"},
                    MarkupCase{"OtherScriptsKept", "s\xC3\xA9" "ance-\xE3\x83\xAD\xE3\x82\xB0\xF0\x9F\x98\x80",
                               "s\xC3\xA9" "ance-\xE3\x83\xAD\xE3\x82\xB0\xF0\x9F\x98\x80"},
                    MarkupCase{"ByteFF", "log\xFF.csv", "log\xEF\xBF\xBD.csv"},
                    MarkupCase{"EachBadByteOnce", "a\xC3\xFF\xE7\x89" "b", "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "b"},
                    MarkupCase{"ControlCharactersDropped", std::string("a\x01" "b\x00" "c\x1B[31m\x7F", 11),
                               "abc[31m\x7F"},
                    MarkupCase{"TabAndLineEndsKept", "a\tb\r\nc", "a\tb\r\nc"},
                    MarkupCase{"NonCharactersDropped", "a\xEF\xBF\xBE" "b\xEF\xBF\xBF" "c\xEF\xBF\xBD",
                               "abc\xEF\xBF\xBD"},
                    MarkupCase{"SurrogateReplaced", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
                    MarkupCase{"MarkupSignsLeftToTheWriter", "<a href=\"x\">&amp;</a>", "<a href=\"x\">&amp;</a>"}),
    test::row_name);

}  // namespace
}  // namespace zarvo
