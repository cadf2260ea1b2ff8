#include "Data/log_parser.h"

#include "Common/platform.h"
#include "Data/log_cells.h"
#include "Data/one_decimal.h"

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

struct Row {
    std::array<std::string_view, log_column_count> cells;
    // The line on which each cell starts.
    std::array<std::size_t, log_column_count> lines{};
    // Whether a cell is 1 to 18 bare digits, and then their value: the
    // common whole-number cell, read while the row is split.
    std::array<bool, log_column_count> is_short_digits{};
    std::array<std::uint64_t, log_column_count> digits_value{};
    // Cells kept: at most log_column_count.
    std::size_t count = 0;
};

// Splits CSV text into rows, keeping the first twenty cells of each.
class RowSplitter {
public:
    explicit RowSplitter(std::string_view text) : text_(text) {}

    bool at_end() const { return at_ >= text_.size(); }

    // Reads the next row; requires !at_end(). The row's cells stay valid until
    // the next call.
    void next(Row& row)
    {
        row.count = 0;
        if (is_break(text_[at_])) {
            skip_break();  // an empty line: a row with no cells
            return;
        }
        for (std::size_t column = 0;; ++column) {
            const std::size_t line = line_;
            const bool kept = column < log_column_count;
            std::uint64_t digits_value = 0;
            bool is_short_digits = false;
            const std::string_view cell = text_[at_] == '"' ? quoted_cell(kept ? unquoted_[column] : ignored_)
                                                            : plain_cell(digits_value, is_short_digits);
            if (kept) {
                row.cells[column] = cell;
                row.lines[column] = line;
                row.is_short_digits[column] = is_short_digits;
                row.digits_value[column] = digits_value;
                row.count = column + 1;
            }
            if (at_end())
                return;
            if (text_[at_] != ',') {
                skip_break();
                return;
            }
            ++at_;
            if (at_end()) {
                // A comma at the very end leaves one more, empty cell.
                if (column + 1 < log_column_count) {
                    row.cells[column + 1] = {};
                    row.lines[column + 1] = line_;
                    row.is_short_digits[column + 1] = false;
                    row.count = column + 2;
                }
                return;
            }
        }
    }

private:
    static bool is_break(char c) { return c == '\n' || c == '\r'; }

    void skip_break()
    {
        at_ += text_[at_] == '\r' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n' ? 2 : 1;
        ++line_;
    }

    // A cell without quotes. Its leading digits are read on the way, so that
    // a cell of bare digits needs no second look.
    std::string_view plain_cell(std::uint64_t& digits_value, bool& is_short_digits)
    {
        const char* const begin = text_.data() + at_;
        const char* const end = text_.data() + text_.size();
        const char* p = begin;
        std::uint64_t value = 0;  // wraps past 19 digits, and is then not used
        for (; p != end; ++p) {
            const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
            if (digit > 9)
                break;
            value = value * 10 + digit;
        }
        const char* const digits_end = p;
        while (p != end && !ends_cell[static_cast<unsigned char>(*p)])
            ++p;
        is_short_digits = p == digits_end && p != begin && p - begin <= 18;
        digits_value = value;
        at_ = static_cast<std::size_t>(p - text_.data());
        return {begin, static_cast<std::size_t>(p - begin)};
    }

    std::string_view plain_cell()
    {
        std::uint64_t ignored_value;
        bool ignored_flag;
        return plain_cell(ignored_value, ignored_flag);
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
    std::size_t at_ = 0;
    std::size_t line_ = 1;
    std::array<std::string, log_column_count> unquoted_;
    std::string ignored_;
};

[[noreturn]] void throw_bad_cell(const std::string& file, const Row& row, std::size_t column,
                                 std::string_view cell, const char* problem)
{
    const std::size_t line = row.lines[column];
    const std::string message = file + ", line " + std::to_string(line) + ", column " +
                                std::to_string(column + 1) + " (" + std::string(log_column_names[column]) +
                                "): the cell \"" + shown_cell(cell) + "\" " + problem;
    throw LogFormatError(file, line, column + 1, std::string(cell), message);
}

void fill_sample(ZarvoData& sample, const Row& row, const std::string& file)
{
    const std::span<const std::string_view> cells(row.cells.data(), row.count);
    // A missing column gives 0 in the whole-number columns, a real 0.0 in the
    // temperatures and empty text in the two text columns.
    const auto whole = [&](std::size_t column) {
        if (column < row.count && row.is_short_digits[column])
            return static_cast<std::int64_t>(row.digits_value[column]);
        const std::string_view cell = get_data_from_array(cells, column, "0");
        const auto value = parse_whole_number(cell);
        if (!value)
            throw_bad_cell(file, row, column, cell, "is not a whole number of at most 64 bits");
        return *value;
    };
    const auto real = [&](std::size_t column) {
        const std::string_view cell = get_data_from_array(cells, column, "0.0");
        const auto value = parse_real_number(cell);
        if (!value)
            throw_bad_cell(file, row, column, cell, "is not a decimal real number");
        return Temperature::real(round_to_one_decimal(*value));
    };
    sample.timeStamp = whole(0);
    sample.fps = whole(1);
    sample.cpu_level = whole(2);
    sample.gup_level = whole(3);
    sample.eyebuffer_width = whole(4);
    sample.eyebuffer_height = whole(5);
    sample.display_refresh_rate = whole(6);
    sample.invalid_frame = whole(7);
    sample.frameTime = whole(8);
    sample.system_render_time = whole(9);
    sample.cpu_renderer_time = whole(10);
    sample.foveation_level = whole(11);
    sample.single_pass = get_data_from_array(cells, 12, "");
    sample.cpu_utilization = whole(13);
    sample.gpu_utilization = whole(14);
    sample.used_memory = whole(15);
    sample.available_memory = whole(16);
    sample.cpu_temperature = real(17);
    sample.gpu_temperature = real(18);
    sample.sdk_version = trim_white_space(get_data_from_array(cells, 19, ""));
}

}  // namespace

LogFormatError::LogFormatError(std::string file, std::size_t line, std::size_t column, std::string cell,
                               const std::string& message, std::source_location where)
    : ValueError(message, where), file_(std::move(file)), line_(line), column_(column), cell_(std::move(cell))
{
}

std::vector<ZarvoData> parse_log_text(std::string_view text, const std::string& file)
{
    std::vector<ZarvoData> samples;
    RowSplitter rows(text);
    if (rows.at_end())
        return samples;
    Row row;
    rows.next(row);  // the header: its content is never looked at
    // Room for every row up front, so that the list never holds two copies
    // of itself while it grows.
    samples.reserve(count_breaks(text) + 1);
    // Filled on the stack and copied once into the list's fresh memory.
    ZarvoData sample;
    while (!rows.at_end()) {
        rows.next(row);
        fill_sample(sample, row, file);
        samples.push_back(sample);
    }
    return samples;
}

std::vector<ZarvoData> parse_log_bytes(std::string bytes, const std::string& file)
{
    if (const auto bad = decode_default_encoding(bytes)) {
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
    return parse_log_text(bytes, file);
}

}  // namespace zarvo
