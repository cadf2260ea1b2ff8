#pragma once
// The performance log format: CSV text, one header row, then one sample per
// row with the twenty fields of ZarvoData by column position.

#include "Data/errors.h"
#include "Data/zarvo_data.h"

#include <array>
#include <cstddef>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

inline constexpr std::size_t log_column_count = 20;

// The field names of the log's columns, in column order.
extern const std::array<std::string_view, log_column_count> log_column_names;

// A log that cannot be read: a cell of the wrong form or a byte that the
// workstation's encoding cannot decode. Line and column count from 1; the
// column is 0 for a byte that cannot be decoded; for a double quote never
// closed it is the column where it opened, which may lie past the twentieth.
class LogFormatError : public ValueError {
public:
    LogFormatError(std::string file, std::size_t line, std::size_t column, std::string cell,
                   const std::string& message, std::source_location where = std::source_location::current());
    const char* kind() const noexcept override { return "LogFormatError"; }

    const std::string& file() const noexcept { return file_; }
    std::size_t line() const noexcept { return line_; }
    std::size_t column() const noexcept { return column_; }
    // The cell's text as read; for an undecodable byte, that byte.
    const std::string& cell() const noexcept { return cell_; }

private:
    std::string file_;
    std::size_t line_;
    std::size_t column_;
    std::string cell_;
};

// How messages show a log's content. A byte as "0x" and two capital hex
// digits. A cell on one line, control characters escaped ("\\n", "\\x00"),
// and cut to its first 120 bytes, never inside a UTF-8 sequence, with "..."
// after a cut, so that a huge cell cannot flood a message.
std::string byte_text(unsigned char byte);
std::string shown_cell(std::string_view cell);

// The row's cell at `index` when the row has more than `index` cells, else
// `fallback` unchanged.
inline std::string_view get_data_from_array(std::span<const std::string_view> row, std::size_t index,
                                            std::string_view fallback)
{
    return index < row.size() ? row[index] : fallback;
}

// The start of a row, with what the rows before it leave to the rest: a parse
// that begins here goes on exactly as the parse from the top of the log would.
// The default place is the top of a log, where the header comes.
struct LogPlace {
    std::size_t offset = 0;        // of the row's first byte
    std::size_t line = 1;          // the line the row starts on
    std::size_t samples = 0;       // samples read from the rows before it
    std::size_t cells_before = 0;  // cells of the row before it
    bool in_header = true;         // the row here is the header
};

// How rows are read. A row of the usual shape (twenty plain cells of the
// common forms, then a line break) has a quick reading; every other row, and
// every row with exact_only, goes through the exact reading. exact_only is the
// reference against which the quick reading is checked. quick_first reads
// the bytes of a long log (parse_log_bytes_from, a few MB and more, in
// UTF-8) in pieces side by side, with the same result as one row after the
// other; quick_in_parallel does so whatever the length, for checking.
enum class RowReading { quick_first, exact_only, quick_in_parallel };

// What the end of the text is: the end of the file as it stands now, where
// the writer may still be adding a row; or a cut after a line feed, with
// more of the file to come, where the row that a double quote keeps open
// is read again with the bytes that follow.
enum class TextEnd { end_of_file, more_follows };

// Reads the rows of `text` from `from` to the end into `samples`, one sample
// per row from index from.samples on (samples there are written over, their
// memory reused; those left over are dropped); `file` names the log in errors.
// A last row without a line break after it and with fewer cells than the row
// before it is still being written and gives no sample. A double quote that
// opens a cell and is never closed makes the rest of the text no cell: it
// fails the read, naming the line and column where it opened, unless it
// opened on the last line of such a row still being written (or of the
// header), which then gives no sample either. Returns the last row
// start that follows a line feed ending a row (else `from`): the text before
// it is final, so a parse of the same text grown at its end may resume there.
// Throws LogFormatError at the first cell of a wrong form; `samples` then
// holds some samples of rows before it.
LogPlace parse_log_rows(std::string_view text, const std::string& file, const LogPlace& from,
                        std::vector<ZarvoData>& samples, RowReading reading = RowReading::quick_first,
                        TextEnd text_end = TextEnd::end_of_file);

// The same for the bytes of a log file in the workstation's default encoding,
// from the row start `from` in them; the place returned is in the bytes too.
// The text is built in `converted` where the encoding is not UTF-8. Throws
// LogFormatError at the first byte that cannot be decoded before any row is
// read.
LogPlace parse_log_bytes_from(std::string_view bytes, const std::string& file, const LogPlace& from,
                              std::vector<ZarvoData>& samples, std::string& converted,
                              RowReading reading = RowReading::quick_first,
                              TextEnd text_end = TextEnd::end_of_file);

// The samples of a log held as UTF-8 text, oldest row first. `file` names the
// log in errors. Throws LogFormatError at the first cell of a wrong form.
std::vector<ZarvoData> parse_log_text(std::string_view text, const std::string& file,
                                      RowReading reading = RowReading::quick_first);

// The same for the bytes of a log file in the workstation's default encoding.
// Throws LogFormatError at the first byte that cannot be decoded.
std::vector<ZarvoData> parse_log_bytes(std::string_view bytes, const std::string& file);

// Line breaks in `text`: CR LF, LF and a lone CR each count once. One more
// than this bounds the rows of a log.
std::size_t count_breaks(std::string_view text);

}  // namespace zarvo
