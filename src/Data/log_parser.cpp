#include "Data/log_parser.h"

#include "Data/log_cells.h"
#include "Data/one_decimal.h"
#include "Data/text_encoding.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace zarvo {

const std::array<std::string_view, log_column_count> log_column_names = {
    "timeStamp",          "fps",               "cpu_level",        "gup_level",
    "eyebuffer_width",    "eyebuffer_height",  "display_refresh_rate", "invalid_frame",
    "frameTime",          "system_render_time", "cpu_renderer_time", "foveation_level",
    "single_pass",        "cpu_utilization",   "gpu_utilization",  "used_memory",
    "available_memory",   "cpu_temperature",   "gpu_temperature",  "sdk_version",
};

namespace {

// How a column's cell becomes its field, and the cell that stands for the
// column when a row is too short.
struct Column {
    std::int64_t ZarvoData::*whole = nullptr;
    Temperature ZarvoData::*temperature = nullptr;
    std::string ZarvoData::*text = nullptr;
    bool trimmed = false;
    std::string_view missing = "0";
};

constexpr std::array<Column, log_column_count> columns = {
    Column{&ZarvoData::timeStamp},
    Column{&ZarvoData::fps},
    Column{&ZarvoData::cpu_level},
    Column{&ZarvoData::gup_level},
    Column{&ZarvoData::eyebuffer_width},
    Column{&ZarvoData::eyebuffer_height},
    Column{&ZarvoData::display_refresh_rate},
    Column{&ZarvoData::invalid_frame},
    Column{&ZarvoData::frameTime},
    Column{&ZarvoData::system_render_time},
    Column{&ZarvoData::cpu_renderer_time},
    Column{&ZarvoData::foveation_level},
    Column{nullptr, nullptr, &ZarvoData::single_pass, false, ""},
    Column{&ZarvoData::cpu_utilization},
    Column{&ZarvoData::gpu_utilization},
    Column{&ZarvoData::used_memory},
    Column{&ZarvoData::available_memory},
    Column{nullptr, &ZarvoData::cpu_temperature, nullptr, false, "0.0"},
    Column{nullptr, &ZarvoData::gpu_temperature, nullptr, false, "0.0"},
    Column{nullptr, nullptr, &ZarvoData::sdk_version, true, ""},
};

// Written so that the compiler can count sixteen or more bytes at a step:
// a byte-wide counter per block of 255.
std::size_t count_byte(std::string_view text, char byte)
{
    std::size_t total = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t block = std::min<std::size_t>(255, text.size() - at);
        unsigned char in_block = 0;
        for (std::size_t i = 0; i < block; ++i)
            in_block = static_cast<unsigned char>(in_block + (text[at + i] == byte));
        total += in_block;
        at += block;
    }
    return total;
}

// Line breaks in `text`: CR LF, LF and a lone CR each count once.
std::size_t count_breaks(std::string_view text)
{
    std::size_t breaks = count_byte(text, '\n');
    if (text.find('\r') == std::string_view::npos)
        return breaks;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
            ++breaks;
    return breaks;
}

// A cell as an error message shows it: control characters escaped, and cut
// short so that a huge quoted cell cannot flood the error log.
std::string shown_cell(std::string_view cell)
{
    constexpr std::size_t longest = 120;
    std::string shown;
    for (const char c : cell.substr(0, longest)) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    if (cell.size() > longest)
        shown += "...";
    return shown;
}

// The bytes at which an unquoted cell ends: the comma and the line breaks.
constexpr auto ends_cell = [] {
    std::array<bool, 256> table{};
    table[','] = table['\n'] = table['\r'] = true;
    return table;
}();

// Reads CSV text row by row, turning each cell into its field as soon as it
// is split off; cells past the twentieth are split and dropped.
class LogReader {
public:
    LogReader(std::string_view text, const std::string& file) : text_(text), file_(file) {}

    bool at_end() const { return at_ >= text_.size(); }

    // Requires !at_end().
    void skip_row()
    {
        if (is_break(text_[at_])) {
            skip_break();
            return;
        }
        do
            next_cell(ignored_);
        while (next_cell_follows());
    }

    // Fills every field of `sample` from the next row; requires !at_end().
    void read_row(ZarvoData& sample)
    {
        std::size_t cells = 0;
        if (is_break(text_[at_])) {
            skip_break();  // an empty line: a row with no cells
        } else {
            do {
                if (cells < log_column_count)
                    read_cell(sample, cells);
                else
                    next_cell(ignored_);
                ++cells;
            } while (next_cell_follows());
        }
        for (std::size_t column = cells; column < log_column_count; ++column)
            convert(sample, column, columns[column].missing, line_);
    }

private:
    static bool is_break(char c) { return c == '\n' || c == '\r'; }

    void skip_break()
    {
        at_ += text_[at_] == '\r' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n' ? 2 : 1;
        ++line_;
    }

    // After a cell: true when a comma leads to another cell of the row, false
    // when a line break or the end of the text ends the row.
    bool next_cell_follows()
    {
        if (at_end())
            return false;
        if (text_[at_] == ',') {
            ++at_;  // a comma at the very end still leaves one empty cell
            return true;
        }
        skip_break();
        return false;
    }

    void read_cell(ZarvoData& sample, std::size_t column)
    {
        const Column& kind = columns[column];
        if (kind.whole && !at_end() && text_[at_] != '"') {
            // The common case, bare digits, is read in the same pass that
            // finds the end of the cell.
            const char* const begin = text_.data() + at_;
            const char* const end = text_.data() + text_.size();
            const char* p = begin;
            std::uint64_t value = 0;
            for (; p != end; ++p) {
                const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
                if (digit > 9)
                    break;
                value = value * 10 + digit;
            }
            if (p != begin && p - begin <= 18 && (p == end || ends_cell[static_cast<unsigned char>(*p)])) {
                sample.*kind.whole = static_cast<std::int64_t>(value);
                at_ = static_cast<std::size_t>(p - text_.data());
                return;
            }
        }
        const std::size_t line = line_;
        convert(sample, column, next_cell(quoted_), line);
    }

    void convert(ZarvoData& sample, std::size_t column, std::string_view cell, std::size_t line) const
    {
        const Column& kind = columns[column];
        if (kind.whole) {
            const auto value = parse_whole_number(cell);
            if (!value)
                throw_bad_cell(column, cell, line, "is not a whole number of at most 64 bits");
            sample.*kind.whole = *value;
        } else if (kind.temperature) {
            const auto value = parse_real_number(cell);
            if (!value)
                throw_bad_cell(column, cell, line, "is not a decimal real number");
            sample.*kind.temperature = Temperature::real(round_to_one_decimal(*value));
        } else {
            (sample.*kind.text).assign(kind.trimmed ? trim_white_space(cell) : cell);
        }
    }

    [[noreturn]] void throw_bad_cell(std::size_t column, std::string_view cell, std::size_t line,
                                     const char* problem) const
    {
        const std::string message = file_ + ", line " + std::to_string(line) + ", column " +
                                    std::to_string(column + 1) + " (" + std::string(log_column_names[column]) +
                                    "): the cell \"" + shown_cell(cell) + "\" " + problem;
        throw LogFormatError(file_, line, column + 1, std::string(cell), message);
    }

    // The cell at at_, quoted or not; a quoted cell's text is built in
    // `scratch`.
    std::string_view next_cell(std::string& scratch)
    {
        return !at_end() && text_[at_] == '"' ? quoted_cell(scratch) : plain_cell();
    }

    std::string_view plain_cell()
    {
        const char* const begin = text_.data() + at_;
        const char* const end = text_.data() + text_.size();
        const char* p = begin;
        while (p != end && !ends_cell[static_cast<unsigned char>(*p)])
            ++p;
        at_ = static_cast<std::size_t>(p - text_.data());
        return {begin, static_cast<std::size_t>(p - begin)};
    }

    // A cell that starts with a double quote: commas and line breaks inside
    // the quotes belong to it and two quotes stand for one. What follows the
    // closing quote up to the next comma or break is kept as written; a quote
    // left open runs to the end of the text.
    std::string_view quoted_cell(std::string& out)
    {
        out.clear();
        ++at_;
        for (;;) {
            const std::size_t quote = text_.find('"', at_);
            const std::size_t stop = quote == std::string_view::npos ? text_.size() : quote;
            const std::string_view piece = text_.substr(at_, stop - at_);
            line_ += count_breaks(piece);
            out.append(piece);
            if (quote == std::string_view::npos) {
                at_ = text_.size();
                return out;
            }
            at_ = quote + 1;
            if (at_ < text_.size() && text_[at_] == '"') {
                out.push_back('"');
                ++at_;
                continue;
            }
            break;
        }
        out.append(plain_cell());
        return out;
    }

    std::string_view text_;
    const std::string& file_;
    std::size_t at_ = 0;
    std::size_t line_ = 1;
    std::string quoted_;
    std::string ignored_;
};

}  // namespace

LogFormatError::LogFormatError(std::string file, std::size_t line, std::size_t column, std::string cell,
                               const std::string& message, std::source_location where)
    : ValueError(message, where), file_(std::move(file)), line_(line), column_(column), cell_(std::move(cell))
{
}

std::vector<ZarvoData> parse_log_text(std::string_view text, const std::string& file)
{
    std::vector<ZarvoData> samples;
    LogReader rows(text, file);
    if (rows.at_end())
        return samples;
    rows.skip_row();  // the header: its content is never looked at
    // Room for every row up front, so that the list never holds two copies
    // of itself while it grows.
    samples.reserve(count_breaks(text) + 1);
    // Filled on the stack and copied once into the list's fresh memory.
    ZarvoData sample;
    while (!rows.at_end()) {
        rows.read_row(sample);
        samples.push_back(sample);
    }
    return samples;
}

std::vector<ZarvoData> parse_log_bytes(std::string bytes, const std::string& file)
{
    std::string converted;
    std::string_view text;
    if (const auto bad = decode_default_encoding(bytes, converted, text)) {
        const std::string_view before = std::string_view(bytes).substr(0, *bad);
        const std::size_t line_start = before.find_last_of("\r\n") + 1;  // npos + 1 is 0
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(bytes[*bad]));
        const std::size_t line = count_breaks(before) + 1;
        throw LogFormatError(file, line, 0, std::string(1, bytes[*bad]),
                             file + ", line " + std::to_string(line) + ": the byte " + byte + " at position " +
                                 std::to_string(*bad - line_start + 1) +
                                 " of the line cannot be decoded in the workstation's text encoding");
    }
    return parse_log_text(text, file);
}

}  // namespace zarvo
