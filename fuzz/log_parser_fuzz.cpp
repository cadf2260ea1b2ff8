// Feeds arbitrary bytes to the log parser (its quick reading checked against
// the exact one), the log name rule and the number conversions. Bad input must end in a LogFormatError, never in a crash; the
// checks below trap on a broken invariant.

#include "Data/csv_reader.h"
#include "Data/log_cells.h"
#include "Data/log_parser.h"
#include "Data/one_decimal.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A failed invariant becomes a trap, a crash the fuzzer reports; an exception could instead be
// caught by a step's own handler.
void check(bool holds)
{
    if (!holds)
        __builtin_trap();
}

void parse(const std::string& bytes)
{
    try {
        // Every sample must come back with both temperatures real, even from arbitrary bytes.
        for (const auto& sample : zarvo::parse_log_bytes(bytes, "fuzz.csv")) {
            check(sample.cpu_temperature.is_real && sample.gpu_temperature.is_real);
            const double t = sample.cpu_temperature.value;
            // A CPU temperature other than NaN must already lie on one decimal: 41.3 rounds to
            // itself bit for bit, while 41.35 would trap. Comparing bit patterns also tells -0.0
            // from 0.0, so the rounding must keep the sign of zero.
            check(std::isnan(t) || std::bit_cast<std::uint64_t>(zarvo::round_to_one_decimal(t)) ==
                                       std::bit_cast<std::uint64_t>(t));
        }
    } catch (const zarvo::LogFormatError& error) {
        // Only a double quote never closed may lie past the twentieth column.
        check(error.line() >= 1 && (error.column() <= zarvo::log_column_count ||
                                    std::string_view(error.what()).find("never closed") != std::string_view::npos));
    }
}

// The quick reading of usual rows against the exact one: the same samples
// (bit for bit) or the same error.
void quick_against_exact(const std::string& text)
{
    // An empty string stands for no error. An error is folded into message, line and cell, so two
    // errors match only when all three agree; the column is left out of this comparison.
    std::string quick_error;
    std::string exact_error;
    std::vector<zarvo::ZarvoData> quick;
    std::vector<zarvo::ZarvoData> exact;
    try {
        quick = zarvo::parse_log_text(text, "fuzz.csv", zarvo::RowReading::quick_first);
    } catch (const zarvo::LogFormatError& error) {
        quick_error = std::string(error.what()) + '|' + std::to_string(error.line()) + '|' + error.cell();
    }
    try {
        exact = zarvo::parse_log_text(text, "fuzz.csv", zarvo::RowReading::exact_only);
    } catch (const zarvo::LogFormatError& error) {
        exact_error = std::string(error.what()) + '|' + std::to_string(error.line()) + '|' + error.cell();
    }
    // A parse that threw never assigned its vector, so both sizes are zero whenever both readings
    // failed.
    check(quick_error == exact_error && quick.size() == exact.size());
    for (std::size_t i = 0; i < quick.size(); ++i) {
        zarvo::ZarvoData a = quick[i];
        zarvo::ZarvoData b = exact[i];
        check(std::bit_cast<std::uint64_t>(a.cpu_temperature.value) ==
                  std::bit_cast<std::uint64_t>(b.cpu_temperature.value) &&
              std::bit_cast<std::uint64_t>(a.gpu_temperature.value) ==
                  std::bit_cast<std::uint64_t>(b.gpu_temperature.value));
        // The temperatures were just compared bitwise, where two NaNs can still match. Zeroing all
        // four lets operator== check every other field without a NaN making equal rows differ.
        a.cpu_temperature.value = a.gpu_temperature.value = b.cpu_temperature.value = b.gpu_temperature.value = 0;
        check(a == b);
    }
}

// The bytes read in pieces side by side against the exact reading of them.
void pieces_against_exact(const std::string& bytes)
{
    // Fills the given vector in place, starting from a default-built LogPlace, and returns the
    // folded error, or an empty string when the read succeeds.
    const auto outcome = [&](zarvo::RowReading reading, std::vector<zarvo::ZarvoData>& samples) {
        std::string converted;
        try {
            zarvo::parse_log_bytes_from(bytes, "fuzz.csv", zarvo::LogPlace{}, samples, converted, reading);
        } catch (const zarvo::LogFormatError& error) {
            return std::string(error.what()) + '|' + std::to_string(error.line()) + '|' + error.cell();
        }
        return std::string();
    };
    std::vector<zarvo::ZarvoData> pieces;
    std::vector<zarvo::ZarvoData> exact;
    // The exact reading is the reference: the parallel reading in pieces must end in the very same
    // error, or in none.
    const std::string error = outcome(zarvo::RowReading::exact_only, exact);
    check(outcome(zarvo::RowReading::quick_in_parallel, pieces) == error);
    if (!error.empty())
        return;  // a failed read leaves some samples of rows before the fault, no matter which
    // The samples are compared only after a read that succeeded.
    check(pieces.size() == exact.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        zarvo::ZarvoData a = pieces[i];
        zarvo::ZarvoData b = exact[i];
        check(std::bit_cast<std::uint64_t>(a.cpu_temperature.value) ==
                  std::bit_cast<std::uint64_t>(b.cpu_temperature.value) &&
              std::bit_cast<std::uint64_t>(a.gpu_temperature.value) ==
                  std::bit_cast<std::uint64_t>(b.gpu_temperature.value));
        a.cpu_temperature.value = a.gpu_temperature.value = b.cpu_temperature.value = b.gpu_temperature.value = 0;
        check(a == b);
    }
}

void name_rule(std::string_view name)
{
    const auto app = zarvo::app_name_of(name);
    // A name has an app name exactly when it holds a dash.
    check(app.has_value() == (name.find('-') != std::string_view::npos));
    if (app) {
        check(app->find('-') == std::string_view::npos);
        // The pointer check proves the result is a view into the input, not a copy. For
        // "run-alpha-performance.csv" it begins at "alpha" and, holding no dash, ends at or before
        // the second dash.
        check(app->data() == name.data() + name.find('-') + 1);
    }
}

void numbers(std::string_view text)
{
    const auto real = zarvo::parse_real_number(text);
    const std::string_view bare = zarvo::trim_white_space(text);
    // Only text whose trimmed form starts with a digit or a dot is held against from_chars, and
    // only when from_chars accepts it. Other forms are run for crashes alone.
    if (real && !bare.empty() && ((bare[0] >= '0' && bare[0] <= '9') || bare[0] == '.')) {
        double expected = 0.0;
        const auto [end, error] = std::from_chars(bare.data(), bare.data() + bare.size(), expected);
        if (error == std::errc())
            check(std::bit_cast<std::uint64_t>(*real) == std::bit_cast<std::uint64_t>(expected));
    }
    // Only run; its result is not checked.
    zarvo::parse_whole_number(text);
    if (text.size() >= sizeof(double)) {
        double value;
        // The first eight bytes taken as a double reach NaNs, infinities and subnormals that text
        // seldom yields. Fast and exact rounding must then agree bitwise, or both give some NaN.
        std::memcpy(&value, text.data(), sizeof value);
        const double fast = zarvo::round_to_one_decimal(value);
        const double exact = zarvo::round_to_one_decimal_exact(value);
        check(std::bit_cast<std::uint64_t>(fast) == std::bit_cast<std::uint64_t>(exact) ||
              (std::isnan(fast) && std::isnan(exact)));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // Each step catches only LogFormatError, so any other exception escapes and ends the run
    // through std::terminate.
    parse(bytes);
    quick_against_exact(bytes);
    pieces_against_exact(bytes);
    // The whole input is used as a log name.
    name_rule(bytes);
    numbers(bytes);
    return 0;
}
