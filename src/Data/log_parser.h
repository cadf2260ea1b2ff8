#pragma once
// The performance log format: CSV text, one header row, then one sample per
// row with the twenty fields of ZarvoData by column position.

#include "Common/errors.h"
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
// column is 0 for a byte that cannot be decoded.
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

// The row's cell at `index` when the row has more than `index` cells, else
// `fallback` unchanged.
inline std::string_view get_data_from_array(std::span<const std::string_view> row, std::size_t index,
                                            std::string_view fallback)
{
    return index < row.size() ? row[index] : fallback;
}

// The samples of a log held as UTF-8 text, oldest row first. `file` names the
// log in errors. Throws LogFormatError at the first cell of a wrong form.
std::vector<ZarvoData> parse_log_text(std::string_view text, const std::string& file);

// The same for the bytes of a log file in the workstation's default encoding.
// Throws LogFormatError at the first byte that cannot be decoded.
std::vector<ZarvoData> parse_log_bytes(std::string bytes, const std::string& file);

}  // namespace zarvo
