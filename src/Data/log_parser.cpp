#include "Data/log_parser.h"

#include "Data/large_memory.h"
#include "Data/log_cells.h"
#include "Data/one_decimal.h"
#include "Data/text_encoding.h"
#include "Data/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <system_error>
#include <thread>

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

}  // namespace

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

std::string byte_text(unsigned char byte)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

std::string shown_cell(std::string_view cell)
{
    constexpr std::size_t longest = 120;
    std::string_view kept = cell.substr(0, longest);
    // Never end inside a UTF-8 sequence: while the first byte left out
    // continues one, leave out the byte before it too.
    while (!kept.empty() && kept.size() < cell.size() && (static_cast<unsigned char>(cell[kept.size()]) & 0xC0) == 0x80)
        kept.remove_suffix(1);
    std::string shown;
    for (const char c : kept) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            shown += "\\x" + byte_text(byte).substr(2);
        } else {
            shown += c;
        }
    }
    if (kept.size() < cell.size())
        shown += "...";
    return shown;
}

namespace {

// The bytes at which an unquoted cell ends: the comma and the line breaks.
constexpr auto ends_cell = [] {
    std::array<bool, 256> table{};
    table[','] = table['\n'] = table['\r'] = true;
    return table;
}();

// A cell of the wrong form, kept until the end of its row shows whether the
// row counts at all.
struct BadCell {
    std::size_t line;
    std::size_t column;  // from 0
    std::string cell;
    const char* problem;
};

// A double quote that opened a cell and is still open at the end of the text.
struct OpenQuote {
    std::size_t line;         // where it opened
    std::size_t column;       // from 0
    bool over_a_break;        // a line break follows it
    std::string cell;         // the quote and the rest of its line
};

// How the last row read ended.
enum class RowEnd { end_of_text, line_feed, carriage_return };

// Reads CSV text row by row, turning each cell into its field as soon as it
// is split off; cells past the twentieth are split and dropped.
class LogReader {
public:
    LogReader(std::string_view text, const LogPlace& from) : text_(text), at_(from.offset), line_(from.line) {}

    bool at_end() const { return at_ >= text_.size(); }
    std::size_t offset() const { return at_; }
    std::size_t line() const { return line_; }
    RowEnd row_end() const { return row_end_; }
    const std::optional<OpenQuote>& open_quote() const { return open_quote_; }

    // Passes over the header, whose content is never looked at; returns its
    // number of cells. Requires !at_end().
    std::size_t skip_row()
    {
        if (is_break(text_[at_])) {
            skip_break();
            return 0;
        }
        std::size_t cells = 0;
        do {
            column_ = cells;
            next_cell(ignored_);
            ++cells;
        } while (next_cell_follows());
        return cells;
    }

    // Fills every field of `sample` from the next row and returns its number
    // of cells; requires !at_end(). The first cell of a wrong form goes to
    // `bad`, and the rest of the row is only split.
    std::size_t read_row(ZarvoData& sample, std::optional<BadCell>& bad)
    {
        std::size_t cells = 0;
        if (is_break(text_[at_])) {
            skip_break();  // an empty line: a row with no cells
        } else {
            do {
                column_ = cells;
                if (cells < log_column_count && !bad)
                    read_cell(sample, cells, bad);
                else
                    next_cell(ignored_);
                ++cells;
            } while (next_cell_follows());
        }
        for (std::size_t column = cells; column < log_column_count && !bad; ++column)
            convert(sample, column, columns[column].missing, line_, bad);
        return cells;
    }

    // The quick reading of a row of the usual shape: twelve whole numbers of
    // bare digits, a plain text, four whole numbers, two plain decimals, a
    // plain text, then a line break. Converts exactly as read_row does. False,
    // with nothing consumed, for a row of any other shape; `sample` may then
    // hold some of its fields.
    bool quick_row(ZarvoData& sample)
    {
        const char* p = text_.data() + at_;
        const char* const end = text_.data() + text_.size();
        for (std::size_t column = 0; column < 12; ++column)
            if (!quick_whole(p, end, sample.*columns[column].whole))
                return false;
        std::string_view single_pass;
        if (!quick_text(p, end, single_pass) || p == end || *p != ',')
            return false;
        ++p;
        for (std::size_t column = 13; column < 17; ++column)
            if (!quick_whole(p, end, sample.*columns[column].whole))
                return false;
        if (!quick_decimal(p, end, sample.cpu_temperature) || !quick_decimal(p, end, sample.gpu_temperature))
            return false;
        std::string_view sdk_version;
        if (!quick_text(p, end, sdk_version) || p == end || *p == ',')
            return false;
        // A list read again mostly holds these texts already.
        if (sample.single_pass != single_pass)
            sample.single_pass.assign(single_pass);
        if (const std::string_view trimmed = trim_white_space(sdk_version); sample.sdk_version != trimmed)
            sample.sdk_version.assign(trimmed);
        at_ = static_cast<std::size_t>(p - text_.data());
        skip_break();
        return true;
    }

    [[noreturn]] void throw_bad_cell(const BadCell& bad, const std::string& file) const
    {
        const std::string message = file + ", line " + std::to_string(bad.line) + ", column " +
                                    std::to_string(bad.column + 1) + " (" +
                                    std::string(log_column_names[bad.column]) + "): the cell \"" +
                                    shown_cell(bad.cell) + "\" " + bad.problem;
        throw LogFormatError(file, bad.line, bad.column + 1, bad.cell, message);
    }

    [[noreturn]] static void throw_open_quote(const OpenQuote& open, const std::string& file)
    {
        const std::string name =
            open.column < log_column_count ? " (" + std::string(log_column_names[open.column]) + ")" : "";
        const std::string message = file + ", line " + std::to_string(open.line) + ", column " +
                                    std::to_string(open.column + 1) + name + ": the cell \"" +
                                    shown_cell(open.cell) + "\" opens a double quote that is never closed";
        throw LogFormatError(file, open.line, open.column + 1, open.cell, message);
    }

private:
    static bool is_break(char c) { return c == '\n' || c == '\r'; }

    // Requires a line break at at_.
    void skip_break()
    {
        if (text_[at_] == '\n') {
            ++at_;
            row_end_ = RowEnd::line_feed;
        } else if (at_ + 1 < text_.size() && text_[at_ + 1] == '\n') {
            at_ += 2;
            row_end_ = RowEnd::line_feed;
        } else {
            ++at_;
            row_end_ = RowEnd::carriage_return;
        }
        ++line_;
    }

    // After a cell: true when a comma leads to another cell of the row, false
    // when a line break or the end of the text ends the row.
    bool next_cell_follows()
    {
        if (at_end()) {
            row_end_ = RowEnd::end_of_text;
            return false;
        }
        if (text_[at_] == ',') {
            ++at_;  // a comma at the very end still leaves one empty cell
            return true;
        }
        skip_break();
        return false;
    }

    // The bare digits from `begin` on: where they end and, when there are 1
    // to 18 of them (so that they fit), their value.
    struct BareDigits {
        const char* end;
        std::optional<std::int64_t> value;
    };
    static BareDigits bare_digits(const char* begin, const char* end)
    {
        std::uint64_t value = 0;
        const char* p = begin;
        for (; p != end; ++p) {
            const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
            if (digit > 9)
                break;
            value = value * 10 + digit;
        }
        if (p == begin || p - begin > 18)
            return {p, std::nullopt};
        return {p, static_cast<std::int64_t>(value)};
    }

    // Bare digits, at most 18, then a comma.
    static bool quick_whole(const char*& p, const char* end, std::int64_t& field)
    {
        const BareDigits digits = bare_digits(p, end);
        if (!digits.value || digits.end == end || *digits.end != ',')
            return false;
        field = *digits.value;
        p = digits.end + 1;
        return true;
    }

    // Digits with an optional point and fraction, at most 15 digits in all,
    // then a comma: the same double as the exact reading's, one division.
    static bool quick_decimal(const char*& p, const char* end, Temperature& field)
    {
        static constexpr double powers_of_ten[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        std::uint64_t digits = 0;
        int count = 0;
        int fraction = 0;
        bool after_point = false;
        const char* q = p;
        for (; q != end; ++q) {
            const unsigned digit = static_cast<unsigned char>(*q) - unsigned{'0'};
            if (digit <= 9) {
                digits = digits * 10 + digit;
                ++count;
                fraction += after_point ? 1 : 0;
            } else if (*q == '.' && !after_point) {
                after_point = true;
            } else {
                break;
            }
        }
        if (count == 0 || count > 15 || q == end || *q != ',')
            return false;
        const double value = static_cast<double>(digits) / powers_of_ten[fraction];
        // With one decimal at most the value is the double nearest to a
        // multiple of 0.1 already, which rounding would give back unchanged.
        field = Temperature::real(fraction <= 1 && count <= 12 ? value : round_to_one_decimal(value));
        p = q + 1;
        return true;
    }

    // An unquoted cell without line breaks, up to the comma or break after it.
    static bool quick_text(const char*& p, const char* end, std::string_view& cell)
    {
        if (p != end && *p == '"')
            return false;
        const char* q = p;
        while (q != end && !ends_cell[static_cast<unsigned char>(*q)])
            ++q;
        cell = {p, static_cast<std::size_t>(q - p)};
        p = q;
        return true;
    }

    void read_cell(ZarvoData& sample, std::size_t column, std::optional<BadCell>& bad)
    {
        const Column& kind = columns[column];
        if (kind.whole && !at_end() && text_[at_] != '"') {
            // The common case, bare digits, is read in the same pass that
            // finds the end of the cell.
            const char* const end = text_.data() + text_.size();
            const BareDigits digits = bare_digits(text_.data() + at_, end);
            if (digits.value && (digits.end == end || ends_cell[static_cast<unsigned char>(*digits.end)])) {
                sample.*kind.whole = *digits.value;
                at_ = static_cast<std::size_t>(digits.end - text_.data());
                return;
            }
        }
        const std::size_t line = line_;
        const std::string_view cell = next_cell(quoted_);
        if (!open_quote_)
            convert(sample, column, cell, line, bad);
    }

    static void convert(ZarvoData& sample, std::size_t column, std::string_view cell, std::size_t line,
                        std::optional<BadCell>& bad)
    {
        const Column& kind = columns[column];
        if (kind.whole) {
            const auto value = parse_whole_number(cell);
            if (!value)
                bad = BadCell{line, column, std::string(cell), "is not a whole number of at most 64 bits"};
            else
                sample.*kind.whole = *value;
        } else if (kind.temperature) {
            const auto value = parse_real_number(cell);
            if (!value)
                bad = BadCell{line, column, std::string(cell), "is not a decimal real number"};
            else
                sample.*kind.temperature = Temperature::real(round_to_one_decimal(*value));
        } else {
            (sample.*kind.text).assign(kind.trimmed ? trim_white_space(cell) : cell);
        }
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
    // closing quote up to the next comma or break is kept as written. A quote
    // left open takes the rest of the text, and is told in open_quote_.
    std::string_view quoted_cell(std::string& out)
    {
        out.clear();
        const std::size_t opened_at = at_;
        const std::size_t opened_line = line_;
        ++at_;
        for (;;) {
            const std::size_t quote = text_.find('"', at_);
            const std::size_t stop = quote == std::string_view::npos ? text_.size() : quote;
            const std::string_view piece = text_.substr(at_, stop - at_);
            line_ += count_breaks(piece);
            out.append(piece);
            if (quote == std::string_view::npos) {
                const std::size_t line_end = std::min(text_.find_first_of("\r\n", opened_at), text_.size());
                open_quote_ = OpenQuote{opened_line, column_, line_end < text_.size(),
                                        std::string(text_.substr(opened_at, line_end - opened_at))};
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
    RowEnd row_end_ = RowEnd::end_of_text;
    std::size_t column_ = 0;  // of the cell being split, from 0
    std::optional<OpenQuote> open_quote_;
    std::string quoted_;
    std::string ignored_;
};

// The offset just past the `feeds`-th line feed of `bytes` (counting from 1).
std::size_t after_line_feeds(std::string_view bytes, std::size_t feeds)
{
    std::size_t at = 0;
    for (; feeds > 0; --feeds)
        at = bytes.find('\n', at) + 1;
    return at;
}

[[noreturn]] void throw_undecodable(std::string_view bytes, std::size_t bad, const std::string& file,
                                    std::size_t first_line)
{
    const std::string_view before = bytes.substr(0, bad);
    const std::size_t line_start = before.find_last_of("\r\n") + 1;  // npos + 1 is 0
    const std::size_t line = first_line + count_breaks(before);
    throw LogFormatError(file, line, 0, std::string(1, bytes[bad]),
                         file + ", line " + std::to_string(line) + ": the byte " +
                             byte_text(static_cast<unsigned char>(bytes[bad])) + " at position " +
                             std::to_string(bad - line_start + 1) +
                             " of the line cannot be decoded in the workstation's text encoding");
}

}  // namespace

LogFormatError::LogFormatError(std::string file, std::size_t line, std::size_t column, std::string cell,
                               const std::string& message, std::source_location where)
    : ValueError(message, where), file_(std::move(file)), line_(line), column_(column), cell_(std::move(cell))
{
}

namespace {

// Where a read of rows ended: the place to resume from and the samples
// written, from from.samples on.
struct RowsRead {
    LogPlace resume;
    std::size_t written;
};

// The rows of `text` from `from` to its end; the sample of row i (counting
// from 0 in the whole log) is sample_at(i), to be filled whole.
template <class SampleAt>
RowsRead read_rows(std::string_view text, const std::string& file, const LogPlace& from, SampleAt&& sample_at,
                   RowReading reading, TextEnd text_end)
{
    LogReader rows(text, from);
    std::size_t written = from.samples;
    LogPlace resume = from;
    std::size_t cells_before = from.cells_before;
    // A quote still open at the end belongs to a row still being written
    // when more text follows, or when it opened on the last line of a row
    // that is cut by the rule below; any other fails the read.
    const auto still_written = [&](const OpenQuote& open, std::size_t cells, bool header) {
        return text_end == TextEnd::more_follows || (!open.over_a_break && (header || cells < cells_before));
    };
    if (!rows.at_end() && from.in_header) {
        cells_before = rows.skip_row();
        if (const auto& open = rows.open_quote()) {
            if (still_written(*open, cells_before, true))
                return {resume, written};
            LogReader::throw_open_quote(*open, file);
        }
        if (rows.row_end() == RowEnd::line_feed)
            resume = {rows.offset(), rows.line(), written, cells_before, false};
    }
    std::optional<BadCell> bad;
    const bool quick = reading != RowReading::exact_only;
    while (!rows.at_end()) {
        ZarvoData& sample = sample_at(written);
        std::size_t cells = log_column_count;
        if (!quick || !rows.quick_row(sample)) {
            cells = rows.read_row(sample, bad);
            if (const auto& open = rows.open_quote()) {
                if (still_written(*open, cells, false))
                    break;
                if (bad)
                    rows.throw_bad_cell(*bad, file);
                LogReader::throw_open_quote(*open, file);
            }
            if (rows.row_end() == RowEnd::end_of_text && cells < cells_before)
                break;  // the writer is still adding this row: not a sample yet
            if (bad)
                rows.throw_bad_cell(*bad, file);
        }
        ++written;
        cells_before = cells;
        if (rows.row_end() == RowEnd::line_feed)
            resume = {rows.offset(), rows.line(), written, cells_before, false};
    }
    return {resume, written};
}

}  // namespace

LogPlace parse_log_rows(std::string_view text, const std::string& file, const LogPlace& from,
                        std::vector<ZarvoData>& samples, RowReading reading, TextEnd text_end)
{
    // Every field is set from the row, so a sample already in the list is
    // simply written over, and fresh memory is written once.
    const auto sample_at = [&](std::size_t index) -> ZarvoData& {
        return index < samples.size() ? samples[index] : samples.emplace_back();
    };
    const RowsRead read = read_rows(text, file, from, sample_at, reading, text_end);
    samples.erase(samples.begin() + static_cast<std::ptrdiff_t>(read.written), samples.end());
    return read.resume;
}

namespace {

// A long log in UTF-8 is read in pieces side by side, each ending after a
// line feed: the line breaks of each are counted first (their rows, if no
// quoted cell holds a break, and so where each piece's samples and lines
// begin), then each is checked and parsed into its part of the list. Only
// a piece that starts where the one before it ended, at a row of its own,
// stands; from the first that does not, and after any failure, the log is
// read on one row after the other, as the reference reading does, so the
// result and every error are the same. The rest after the last line feed,
// where a row may still be being written, is always read that way.
struct Piece {
    std::size_t begin;
    std::size_t end;
    std::size_t breaks = 0;
    LogPlace from;
    RowsRead read{};
    bool stands = false;
};

std::size_t piece_count(std::size_t bytes, RowReading reading)
{
    if (reading == RowReading::quick_in_parallel)
        return 4;
    constexpr std::size_t least_piece = std::size_t{2} << 20;
    if (reading != RowReading::quick_first || bytes < 2 * least_piece)
        return 1;
    const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
    return std::min(threads, bytes / least_piece);
}

// Runs job(i) for i in [0, count), the last on this thread, and any whose
// thread the system will not start.
template <class Job>
void side_by_side(std::size_t count, const Job& job)
{
    std::vector<std::thread> others;
    others.reserve(count - 1);
    for (std::size_t i = 0; i + 1 < count; ++i) {
        try {
            others.emplace_back([&job, i] { job(i); });
        } catch (const std::system_error&) {
            job(i);
        }
    }
    job(count - 1);
    for (std::thread& other : others)
        other.join();
}

// Parses the pieces of `text` from `from` up to its last line feed; returns
// the place from which the rest is to be read row after row.
LogPlace parse_pieces(std::string_view text, const std::string& file, const LogPlace& from,
                      std::vector<ZarvoData>& samples, std::size_t count)
{
    const std::size_t last_feed = text.rfind('\n');
    if (count < 2 || last_feed == std::string_view::npos || last_feed < from.offset)
        return from;
    const std::size_t span = last_feed + 1 - from.offset;
    std::vector<Piece> pieces;
    std::size_t begin = from.offset;
    for (std::size_t i = 1; i <= count && begin <= last_feed; ++i) {
        const std::size_t end = i < count ? text.find('\n', std::max(begin, from.offset + span / count * i)) + 1
                                          : last_feed + 1;
        pieces.push_back(Piece{begin, end, 0, {}, {}, false});
        begin = end;
    }
    if (pieces.size() < 2)
        return from;
    side_by_side(pieces.size(), [&](std::size_t i) {
        pieces[i].breaks = count_breaks(text.substr(pieces[i].begin, pieces[i].end - pieces[i].begin));
    });
    // Each row ends at one break; the header takes the first.
    LogPlace place = from;
    for (Piece& piece : pieces) {
        piece.from = place;
        const std::size_t header = place.in_header ? 1 : 0;
        if (piece.breaks < header)
            return from;
        place = {piece.end, place.line + piece.breaks, place.samples + piece.breaks - header,
                 log_column_count, false};
    }
    if (samples.size() < place.samples) {
        if (samples.capacity() < place.samples) {
            // Exactly the room the rows need: a list that grew row by row
            // would copy itself on the way.
            std::vector<ZarvoData> room;
            room.reserve(place.samples);
            advise_large_buffer(room.data(), room.capacity() * sizeof(ZarvoData));
            room.insert(room.end(), std::make_move_iterator(samples.begin()), std::make_move_iterator(samples.end()));
            samples.swap(room);
        }
        // Fresh pages cost a fault each on first touch: touched side by side,
        // the faults are too.
        auto* const fresh = reinterpret_cast<unsigned char*>(samples.data() + samples.size());
        const std::size_t fresh_bytes = (place.samples - samples.size()) * sizeof(ZarvoData);
        side_by_side(pieces.size(), [&](std::size_t i) {
            const std::size_t from_byte = fresh_bytes / pieces.size() * i;
            const std::size_t to_byte = i + 1 == pieces.size() ? fresh_bytes : fresh_bytes / pieces.size() * (i + 1);
            for (std::size_t at = from_byte; at < to_byte; at += 4096)
                fresh[at] = 0;
        });
    }
    samples.resize(place.samples);
    side_by_side(pieces.size(), [&](std::size_t i) {
        Piece& piece = pieces[i];
        try {
            const std::string_view part = text.substr(0, piece.end);
            if (first_invalid_utf8(part.substr(piece.begin)))
                return;
            const std::size_t past = i + 1 < pieces.size() ? pieces[i + 1].from.samples : place.samples;
            std::size_t overflow = 0;
            ZarvoData spare;
            piece.read = read_rows(
                part, file, piece.from,
                [&](std::size_t index) -> ZarvoData& {
                    if (index < past)
                        return samples[index];
                    ++overflow;
                    return spare;
                },
                RowReading::quick_first, TextEnd::more_follows);
            piece.stands = overflow == 0 && piece.read.resume.offset == piece.end && piece.read.written == past;
        } catch (...) {
            piece.stands = false;  // read again row after row, which says why
        }
    });
    LogPlace reached = from;
    for (const Piece& piece : pieces) {
        if (!piece.stands)
            break;
        reached = piece.read.resume;
    }
    return reached;
}

}  // namespace

LogPlace parse_log_bytes_from(std::string_view bytes, const std::string& file, const LogPlace& first,
                              std::vector<ZarvoData>& samples, std::string& converted, RowReading reading,
                              TextEnd text_end)
{
    LogPlace from = first;
    if (const std::size_t count = piece_count(bytes.size() - std::min(from.offset, bytes.size()), reading);
        count > 1 && text_end == TextEnd::end_of_file && default_encoding_is_utf8()) {
        // The bytes are their own text: the pieces check them as they go.
        from = parse_pieces(bytes, file, from, samples, count);
    }
    const std::string_view raw = bytes.substr(from.offset);
    std::string_view text;
    if (const auto bad = decode_default_encoding(raw, converted, text))
        throw_undecodable(raw, *bad, file, from.line);
    LogPlace start = from;
    start.offset = 0;
    LogPlace resume = parse_log_rows(text, file, start, samples, reading, text_end);
    // A converted text keeps every line feed and makes none, so a row start
    // after the n-th line feed of the text is just after the n-th of the bytes.
    const std::size_t in_bytes = text.data() == raw.data()
                                     ? resume.offset
                                     : after_line_feeds(raw, count_byte(text.substr(0, resume.offset), '\n'));
    resume.offset = from.offset + in_bytes;
    return resume;
}

std::vector<ZarvoData> parse_log_text(std::string_view text, const std::string& file, RowReading reading)
{
    std::vector<ZarvoData> samples;
    if (text.empty())
        return samples;
    // Room for every row up front, so that the list never holds two copies
    // of itself while it grows.
    samples.reserve(count_breaks(text) + 1);
    parse_log_rows(text, file, LogPlace{}, samples, reading);
    return samples;
}

std::vector<ZarvoData> parse_log_bytes(std::string_view bytes, const std::string& file)
{
    std::vector<ZarvoData> samples;
    std::string converted;
    if (!bytes.empty())
        samples.reserve(count_breaks(bytes) + 1);
    parse_log_bytes_from(bytes, file, LogPlace{}, samples, converted);
    return samples;
}

}  // namespace zarvo
