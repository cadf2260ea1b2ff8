/*
 * Tests how a performance log's text becomes ZarvoData samples. Table rows give a text and either
 * the samples expected or the line, column and cell of the first bad cell. Every text is parsed
 * quick first, exact only, and as bytes read in parallel pieces, and all three must agree; the
 * last runs only where the default encoding is UTF-8. Further tests fix the error message's
 * wording and the cut of long cells, temperature rounding, rows still being written, and rejection
 * of bytes that fail to decode.
 */
#include "Data/log_parser.h"
#include "Data/text_encoding.h"
#include "support/named_rows.h"
#include "support/samples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names

using test::counting;
using test::describe;
using test::missing_columns;

// The row that a log from the headset typically holds, with blanks that
// matter in the two text columns.
const std::string full_row = "17,72,2,3,960,960,72,0,13,4,9,1, 1,35,60,900,950,40.25,41.35, 1.2.0 ";

// The sample that full_row must give, with cells mapped to fields in order. The single_pass text
// keeps its leading blank while sdk_version is trimmed. The temperature cells come back rounded to
// one decimal: 40.25 gives 40.2 and 41.35 gives 41.4.
ZarvoData full_row_sample()
{
    ZarvoData s;
    s.timeStamp = 17;
    s.fps = 72;
    s.cpu_level = 2;
    s.gup_level = 3;
    s.eyebuffer_width = 960;
    s.eyebuffer_height = 960;
    s.display_refresh_rate = 72;
    s.invalid_frame = 0;
    s.frameTime = 13;
    s.system_render_time = 4;
    s.cpu_renderer_time = 9;
    s.foveation_level = 1;
    s.single_pass = " 1";
    s.cpu_utilization = 35;
    s.gpu_utilization = 60;
    s.used_memory = 900;
    s.available_memory = 950;
    s.cpu_temperature = Temperature::real(40.2);
    s.gpu_temperature = Temperature::real(41.4);
    s.sdk_version = "1.2.0";
    return s;
}

// Returns a copy of the sample with only the single_pass text replaced.
ZarvoData with_single_pass(ZarvoData s, std::string text)
{
    s.single_pass = std::move(text);
    return s;
}

// Returns a copy of the sample with only the sdk_version text replaced.
ZarvoData with_sdk_version(ZarvoData s, std::string text)
{
    s.sdk_version = std::move(text);
    return s;
}

// The first twelve columns counting 1 to 12, then `rest` from column 12 on.
std::string twelve_then(const std::string& rest)
{
    return "1,2,3,4,5,6,7,8,9,10,11,12," + rest;
}

struct BadCell {
    std::size_t line;
    std::size_t column;
    std::string cell;
};

// When bad is set, the parse must throw and samples is ignored.
struct LogCase {
    const char* name;
    std::string text;
    std::vector<ZarvoData> samples;  // when it parses
    std::optional<BadCell> bad = std::nullopt;
};

class LogText : public testing::TestWithParam<LogCase> {};

// The text as a log's bytes, read in pieces side by side.
std::vector<ZarvoData> parse_in_pieces(const std::string& text, const std::string& file)
{
    std::vector<ZarvoData> samples;
    std::string converted;
    // Starts from a default LogPlace and collects the samples read in parallel pieces. The
    // converted string is a buffer the call needs but the test discards.
    parse_log_bytes_from(text, file, LogPlace{}, samples, converted, RowReading::quick_in_parallel);
    return samples;
}

TEST_P(LogText, ParsesToTheSamplesOrNamesTheBadCell)
{
    const auto& c = GetParam();
    const auto parse = [&](RowReading reading) {
        return reading == RowReading::quick_in_parallel ? parse_in_pieces(c.text, "run-alpha-performance.csv")
                                                        : parse_log_text(c.text, "run-alpha-performance.csv", reading);
    };
    // The three readings must give the same samples or the same bad cell for every text.
    for (const auto reading : {RowReading::quick_first, RowReading::exact_only, RowReading::quick_in_parallel}) {
        // As a log's bytes the text is UTF-8 only where the workstation reads it so.
        if (reading == RowReading::quick_in_parallel && !default_encoding_is_utf8())
            continue;
        SCOPED_TRACE(reading == RowReading::exact_only ? "exact only"
                     : reading == RowReading::quick_first ? "quick first" : "in pieces");
        if (!c.bad) {
            // describe turns the samples into strings, so a mismatch prints readably.
            EXPECT_EQ(describe(parse(reading)), describe(c.samples));
            continue;
        }
        // Only LogFormatError is caught here; any other exception fails the test.
        try {
            parse(reading);
            ADD_FAILURE() << "the log was read";
        } catch (const LogFormatError& error) {
            EXPECT_EQ(error.file(), "run-alpha-performance.csv");
            EXPECT_EQ(error.line(), c.bad->line);
            EXPECT_EQ(error.column(), c.bad->column);
            EXPECT_EQ(error.cell(), c.bad->cell);
        }
    }
}

// A cell past the twentieth is ignored, even a quoted one holding a line break. An empty line
// gives a sample with missing columns, while a single blank fails at column 1. Quotes and
// surrounding blanks are removed before a whole number is read, but a quoted comma still fails a
// whole column.
INSTANTIATE_TEST_SUITE_P(
    RowShapes, LogText,
    testing::Values(
        LogCase{"TwentyCells", "h\n" + full_row + "\n", {full_row_sample()}},
        LogCase{"TwelveCells", "h\n1,2,3,4,5,6,7,8,9,10,11,12\n", {counting(12)}},
        LogCase{"TwentyFiveCells", "h\n" + full_row + ",x,y,,\"z\n\",72.0\n", {full_row_sample()}},
        LogCase{"EmptyLine", "h\n\n", {missing_columns()}},
        LogCase{"OneBlank", "h\n \n", {}, BadCell{2, 1, " "}},
        LogCase{"EmptyCell", "h\n17,,2\n", {}, BadCell{2, 2, ""}},
        LogCase{"DecimalPointInWholeColumn", "h\n17,72.0\n", {}, BadCell{2, 2, "72.0"}},
        LogCase{"QuotedCommaInTextColumn", "h\n" + twelve_then("\"1,5\"") + "\n",
                {with_single_pass(counting(12), "1,5")}},
        LogCase{"QuotedCommaInWholeColumn", "h\n17,\"1,5\"\n", {}, BadCell{2, 2, "1,5"}},
        LogCase{"QuotedWholeNumber", "h\n\"1\",\" 2 \"\n", {counting(2)}},
        LogCase{"TrailingCommaGivesEmptyCell", "h\n1,\n", {}, BadCell{2, 2, ""}},
        LogCase{"TrailingCommaAtEndOfText", "h\n1,", {}, BadCell{2, 2, ""}},
        LogCase{"EmptyTemperature", "h\n" + twelve_then("0,0,0,0,0,40.0,") + "\n", {}, BadCell{2, 19, ""}},
        LogCase{"WordTemperature", "h\n" + twelve_then("0,0,0,0,0,warm") + "\n", {}, BadCell{2, 18, "warm"}},
        LogCase{"HexadecimalTemperature", "h\n" + twelve_then("0,0,0,0,0,0x1p3") + "\n", {}, BadCell{2, 18, "0x1p3"}},
        LogCase{"LastCellEmptyText", "h\n" + twelve_then("x,0,0,0,0,1,2,") + "\n",
                {[] {
                    // An empty last cell is accepted for the sdk_version text. The two
                    // temperatures before it read as 1 and 2.
                    auto s = with_single_pass(counting(12), "x");
                    s.cpu_temperature = Temperature::real(1.0);
                    s.gpu_temperature = Temperature::real(2.0);
                    return s;
                }()}},
        LogCase{"SdkVersionTrimmedInsideQuotes", "h\n" + twelve_then(",0,0,0,0,0,0,\" \t1.2.0\r\n \"") + "\n",
                {with_sdk_version(counting(12), "1.2.0")}},
        LogCase{"SdkVersionKeepsInnerBlanksAndNonAscii",
                "h\n" + twelve_then(",0,0,0,0,0,0, \xE7\x89\x88 1.2 ") + "\n",
                {with_sdk_version(counting(12), "\xE7\x89\x88 1.2")}}),
    test::row_name);

// The first line is always taken as the header and skipped, even when it holds numbers or bad
// cells. A quote left open at the end of the header is allowed, but one that runs past a line
// break fails. The byte order mark affects only the header. The lone-quote rows fail at the cell
// where the quote opened.
INSTANTIATE_TEST_SUITE_P(
    FileShapes, LogText,
    testing::Values(
        LogCase{"EmptyFile", "", {}},
        LogCase{"HeaderOnly", "timeStamp,fps\n", {}},
        LogCase{"HeaderOnlyWithoutBreak", "timeStamp,fps", {}},
        LogCase{"HeaderOfNumbersIsSkipped", "17,72\n1\n", {counting(1)}},
        LogCase{"EmptyFirstLineIsTheHeader", "\n1,2\n", {counting(2)}},
        LogCase{"HeaderWithBadCellsIsSkipped", "a,,72.0,\"x\n\"\n", {}},
        LogCase{"QuoteLeftOpenInTheHeader", "a,\"x\n1\n", {}, BadCell{1, 2, "\"x"}},
        LogCase{"HeaderCutInsideAQuote", "a,\"x", {}},
        LogCase{"LineFeeds", "h\n1\n1,2\n", {counting(1), counting(2)}},
        LogCase{"CarriageReturnLineFeeds", "h\r\n1\r\n1,2\r\n", {counting(1), counting(2)}},
        LogCase{"CarriageReturns", "h\r1\r1,2\r", {counting(1), counting(2)}},
        LogCase{"MixedBreaks", "h\r\n1\n1,2\r1,2,3", {counting(1), counting(2), counting(3)}},
        LogCase{"LastRowWithoutBreak", "h\n1\n1,2", {counting(1), counting(2)}},
        LogCase{"EmptyLineBetweenRows", "h\n1\n\n1,2\n", {counting(1), missing_columns(), counting(2)}},
        LogCase{"EmptyLastLine", "h\n1\n\n", {counting(1), missing_columns()}},
        LogCase{"LineFeedThenCarriageReturn", "h\n1\n\r1,2", {counting(1), missing_columns(), counting(2)}},
        LogCase{"ByteOrderMarkTouchesOnlyTheHeader", "\xEF\xBB\xBFtimeStamp,fps\n1,2\n", {counting(2)}},
        LogCase{"QuotedHeaderOverTwoLines", "\"time\nStamp\",fps\n1\n", {counting(1)}},
        LogCase{"QuotedLineBreakKept", "h\n" + twelve_then("\"a\r\nb\"") + "\n1\n",
                {with_single_pass(counting(12), "a\r\nb"), counting(1)}},
        LogCase{"DoubledQuotes", "h\n" + twelve_then("\"say \"\"hi\"\"\"") + "\n",
                {with_single_pass(counting(12), "say \"hi\"")}},
        LogCase{"QuoteInsideUnquotedCell", "h\n" + twelve_then("a\"b\"") + "\n",
                {with_single_pass(counting(12), "a\"b\"")}},
        LogCase{"TextAfterClosingQuote", "h\n" + twelve_then("\"ab\"c\"d") + "\n",
                {with_single_pass(counting(12), "abc\"d")}},
        LogCase{"QuoteLeftOpenFailsWhereItOpened", "h\n" + twelve_then("\"ab\n1,2\n"), {}, BadCell{2, 13, "\"ab"}},
        // One double quote alone in a cell would take every row after it as
        // that cell's text.
        LogCase{"LoneDoubleQuoteSwallowsTheRestOfTheLog",
                "h\n" + full_row + "\n" + twelve_then("\",35,60,900,950,40.25,41.35, 1.2.0 ") + "\n" + full_row +
                    "\n" + full_row + "\n",
                {}, BadCell{3, 13, "\",35,60,900,950,40.25,41.35, 1.2.0 "}},
        LogCase{"LoneDoubleQuoteInAWholeColumn", "h\n1,\"\n" + full_row + "\n", {}, BadCell{2, 2, "\""}},
        LogCase{"LoneDoubleQuotePastTheTwentiethCell", "h\n" + full_row + ",x,\"\n" + full_row + "\n", {},
                BadCell{2, 22, "\""}},
        LogCase{"LoneDoubleQuoteAfterABadCell", "h\n1,x,\"\n1\n", {}, BadCell{2, 2, "x"}},
        LogCase{"ClosedQuoteAfterALoneQuoteCloses", "h\n" + twelve_then("\"\n1\"") + "\n1\n",
                {with_single_pass(counting(12), "\n1"), counting(1)}},
        LogCase{"EmptyQuotedCellIsNotAMissingColumn", "h\n\"\"\n", {}, BadCell{2, 1, ""}}),
    test::row_name);

INSTANTIATE_TEST_SUITE_P(
    ErrorPlaces, LogText,
    testing::Values(
        LogCase{"LineAfterQuotedBreaks", "h\n" + twelve_then("\"a\nb\r\nc\rd\"") + "\n1,x\n", {}, BadCell{6, 2, "x"}},
        LogCase{"LineOfAQuotedCellIsWhereItStarts", "h\n1,\"\n2.5\"\n", {}, BadCell{2, 2, "\n2.5"}},
        LogCase{"CarriageReturnLineFeedCountsOnce", "h\r\n1\r\n\r\n1,2,x\r\n", {}, BadCell{4, 3, "x"}},
        LogCase{"FirstBadCellWins", "h\n1\nx,y\nz\n", {}, BadCell{3, 1, "x"}},
        LogCase{"OverflowingWholeNumber", "h\n99999999999999999999\n", {}, BadCell{2, 1, "99999999999999999999"}},
        LogCase{"LastWholeColumn", "h\n" + twelve_then(",0,0,0,-") + "\n", {}, BadCell{2, 17, "-"}}),
    test::row_name);

// The full row cut just after `cells` of its cells and `more` of the next.
std::string full_row_cut(std::size_t cells, const std::string& more)
{
    // Moves just past one comma per cell, then appends more, so 17 cells end right after the
    // seventeenth comma.
    std::size_t at = 0;
    for (std::size_t i = 0; i < cells; ++i)
        at = full_row.find(',', at) + 1;
    return full_row.substr(0, at) + more;
}

// The full row's sample with only its first seventeen columns, then
// `cpu_temperature` from the eighteenth.
ZarvoData first_seventeen_then(std::optional<double> cpu_temperature)
{
    // The full row's first seventeen fields. The cpu temperature comes from the argument (0 when
    // it is absent), the gpu temperature is 0, and sdk_version is empty, as a cut row reads when
    // its later columns are missing.
    ZarvoData s = full_row_sample();
    s.cpu_temperature = Temperature::real(cpu_temperature.value_or(0.0));
    s.gpu_temperature = Temperature::real(0.0);
    s.sdk_version = "";
    return s;
}

// The headset appends a row while the tool copies the log, so the copy may
// end inside a row. Such a last row, with no line break after it and fewer
// cells than the row before it, is not a sample yet; with its line break it
// is read as it stands.
INSTANTIATE_TEST_SUITE_P(
    RowsStillBeingWritten, LogText,
    testing::Values(
        LogCase{.name = "CutAfterAComma", .text = "h\n" + full_row + "\n" + full_row_cut(17, ""),
                .samples = {full_row_sample()}},
        LogCase{.name = "CutInsideANumber", .text = "h\n" + full_row + "\n" + full_row_cut(17, "4"),
                .samples = {full_row_sample()}},
        LogCase{.name = "CutAfterTheDecimalPoint", .text = "h\n" + full_row + "\n" + full_row_cut(17, "40."),
                .samples = {full_row_sample()}},
        LogCase{.name = "CutAfterTheFirstCell", .text = "h\n" + full_row + "\r\n17",
                .samples = {full_row_sample()}},
        LogCase{.name = "FirstRowCutComparedWithTheHeader", .text = "a,b,c\n1,", .samples = {}},
        LogCase{.name = "CutAfterACommaWithItsBreak", .text = "h\n" + full_row + "\n" + full_row_cut(17, "") + "\n",
                .samples = {}, .bad = BadCell{3, 18, ""}},
        LogCase{.name = "CutInsideANumberWithItsBreak",
                .text = "h\n" + full_row + "\n" + full_row_cut(17, "4") + "\n",
                .samples = {full_row_sample(), first_seventeen_then(4.0)}},
        LogCase{.name = "CutAfterTheDecimalPointWithItsBreak",
                .text = "h\n" + full_row + "\n" + full_row_cut(17, "40.") + "\r\n",
                .samples = {full_row_sample(), first_seventeen_then(40.0)}},
        LogCase{.name = "CompleteLastRowWithoutBreak", .text = "h\n" + full_row + "\n" + full_row,
                .samples = {full_row_sample(), full_row_sample()}},
        LogCase{.name = "LastRowAsLongAsTheOneBefore", .text = "h\n1,2\n1,x",
                .samples = {}, .bad = BadCell{3, 2, "x"}},
        LogCase{.name = "ShorterRowWithBreakBeforeTheLast", .text = "h\n" + full_row + "\n1,\n" + full_row,
                .samples = {}, .bad = BadCell{3, 2, ""}},
        // A quote still open at the end is a row being written only while
        // it opened on the row's last line: past a line break it would be a
        // lone quote taking the rows after it.
        LogCase{.name = "CutInsideAQuotedCell", .text = "h\n" + full_row + "\n" + full_row_cut(12, "\"a,b"),
                .samples = {full_row_sample()}},
        LogCase{.name = "CutInsideAQuotedCellAfterItsLineBreak",
                .text = "h\n" + full_row + "\n" + full_row_cut(12, "\"a,\nb"), .samples = {},
                .bad = BadCell{3, 13, "\"a,"}},
        LogCase{.name = "QuoteOpenInTheTwentiethCellOfTheLastRow",
                .text = "h\n" + full_row + "\n" + full_row_cut(19, "\"1.2"), .samples = {},
                .bad = BadCell{3, 20, "\"1.2"}}),
    test::row_name);

TEST(LogText, TemperaturesAreRoundedRealNumbers)
{
    // The last row has no line break, but it has as many cells as the rows before it, so it is
    // read as a sample.
    const auto samples = parse_log_text("h\n" + twelve_then(",0,0,0,0,36.65,-0.04\n") +
                                            twelve_then(",0,0,0,0, NaN ,-inf\n") + twelve_then(",0,0,0,0,4.5e1,45"),
                                        "log.csv");
    ASSERT_EQ(samples.size(), 3u);
    // Half-way values round to one decimal here as well: 36.65 gives 36.6.
    EXPECT_EQ(samples[0].cpu_temperature, Temperature::real(36.6));
    // -0.04 rounds to zero and keeps its negative sign; it is still a real value, not a missing
    // one.
    EXPECT_TRUE(samples[0].gpu_temperature.is_real);
    EXPECT_TRUE(std::signbit(samples[0].gpu_temperature.value));
    EXPECT_EQ(samples[0].gpu_temperature.value, 0.0);
    // " NaN " with blanks around it reads as a real NaN, and -inf reads as negative infinity.
    EXPECT_TRUE(std::isnan(samples[1].cpu_temperature.value));
    EXPECT_TRUE(samples[1].cpu_temperature.is_real);
    EXPECT_EQ(samples[1].gpu_temperature.value, -HUGE_VAL);
    EXPECT_EQ(samples[2].cpu_temperature, Temperature::real(45.0));
    EXPECT_EQ(samples[2].gpu_temperature, Temperature::real(45.0));
}

TEST(LogText, ErrorMessageNamesFileLineColumnFieldAndCell)
{
    try {
        // The cells run as follows: twelve from twelve_then, an empty column 13, a 0 in column 14,
        // then the quoted cell in column 15 (gpu_utilization). The message shows that cell's line
        // break as \n.
        parse_log_text("h\n" + twelve_then(",0,\"bad\nline\""), "/store/run-alpha-performance.csv");
        FAIL() << "the log was read";
    } catch (const LogFormatError& error) {
        EXPECT_STREQ(error.kind(), "LogFormatError");
        EXPECT_STREQ(error.what(),
                     "/store/run-alpha-performance.csv, line 2, column 15 (gpu_utilization): the cell "
                     "\"bad\\nline\" is not a whole number of at most 64 bits");
    }
}

TEST(LogText, ErrorMessageNamesWhereAQuoteNeverClosedOpened)
{
    for (const auto reading : {RowReading::quick_first, RowReading::exact_only}) {
        try {
            parse_log_text("h\n1,2\n1,\"\n" + std::string(1000, '7') + "\n3\n", "run.csv", reading);
            FAIL() << "the log was read";
        } catch (const LogFormatError& error) {
            EXPECT_STREQ(error.what(),
                         "run.csv, line 3, column 2 (fps): the cell \"\"\" opens a double quote that is never closed");
        }
    }
}

TEST(LogText, ErrorMessageCutsAHugeCellShort)
{
    const std::string huge(100000, 'x');
    try {
        parse_log_text("h\n" + huge + "\n", "log.csv");
        FAIL() << "the log was read";
    } catch (const LogFormatError& error) {
        // The error keeps the whole 100000-byte cell, but its message stays under 300 bytes and
        // shows the cut with "...".
        EXPECT_EQ(error.cell(), huge);
        EXPECT_LT(std::string(error.what()).size(), 300u);
        EXPECT_NE(std::string(error.what()).find("xxx...\""), std::string::npos) << error.what();
    }
}

// The one way every message shows a cell: the error log and the Session
// tab's notice alike.
struct ShownCellCase {
    const char* name;
    std::string cell;
    std::string shown;
};

class ShownCell : public testing::TestWithParam<ShownCellCase> {};

TEST_P(ShownCell, EscapesControlBytesAndCutsOnACharacter)
{
    EXPECT_EQ(shown_cell(GetParam().cell), GetParam().shown);
}

// Cells longer than 120 bytes are cut to 120 and followed by "...". When byte 120 falls inside a
// multi-byte character, the cut moves back to that character's start. So 119 x's plus the
// character keep only the x's, while 118 x's plus it fit whole.
INSTANTIATE_TEST_SUITE_P(
    Cells, ShownCell,
    testing::Values(
        ShownCellCase{.name = "Plain", .cell = "7x2", .shown = "7x2"},
        ShownCellCase{.name = "Empty", .cell = "", .shown = ""},
        ShownCellCase{.name = "ControlBytes",
                      .cell = std::string("a\tb\r\nc\x7f\0", 8),
                      .shown = "a\\tb\\r\\nc\\x7F\\x00"},
        ShownCellCase{.name = "ExactlyTheLongest", .cell = std::string(120, 'x'), .shown = std::string(120, 'x')},
        ShownCellCase{.name = "OneByteTooLong", .cell = std::string(121, 'x'), .shown = std::string(120, 'x') + "..."},
        ShownCellCase{.name = "CutWouldSplitACharacter",
                      .cell = std::string(119, 'x') + "\xC3\xA9" + "y",
                      .shown = std::string(119, 'x') + "..."},
        ShownCellCase{.name = "WholeCharacterAtTheCut",
                      .cell = std::string(118, 'x') + "\xC3\xA9" + "y",
                      .shown = std::string(118, 'x') + "\xC3\xA9..."}),
    test::row_name);

TEST(LogText, ByteTextIsTwoCapitalHexDigits)
{
    EXPECT_EQ(byte_text(0x00), "0x00");
    EXPECT_EQ(byte_text(0xAB), "0xAB");
    EXPECT_EQ(byte_text(0xFF), "0xFF");
}

TEST(LogText, GetDataFromArrayFallsBackOnlyPastTheRow)
{
    // The cell is returned as it stands, even when empty or blank. The fallback applies only to an
    // index past the row's end, including any index into an empty row.
    const std::vector<std::string_view> row = {"17", "", " 3"};
    EXPECT_EQ(get_data_from_array(row, 0, "d"), "17");
    EXPECT_EQ(get_data_from_array(row, 1, "d"), "");
    EXPECT_EQ(get_data_from_array(row, 2, "d"), " 3");
    EXPECT_EQ(get_data_from_array(row, 3, "d"), "d");
    EXPECT_EQ(get_data_from_array({}, 0, "d"), "d");
}

// A log's raw bytes and the line where decoding must fail.
struct BytesCase {
    const char* name;
    std::string bytes;
    std::size_t line;  // of the undecodable byte, 0 when the bytes decode
};

class LogBytes : public testing::TestWithParam<BytesCase> {};

TEST_P(LogBytes, UndecodableByteFailsTheRead)
{
    const auto& c = GetParam();
    if (c.line == 0) {
        EXPECT_NO_THROW(parse_log_bytes(c.bytes, "log.csv"));
        return;
    }
    try {
        parse_log_bytes(c.bytes, "log.csv");
        ADD_FAILURE() << "the log was read";
    } catch (const LogFormatError& error) {
        EXPECT_EQ(error.line(), c.line);
        // A decoding error gives column 0: it is placed by line alone.
        EXPECT_EQ(error.column(), 0u);
        EXPECT_NE(std::string(error.what()).find("log.csv, line " + std::to_string(c.line)), std::string::npos)
            << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, LogBytes,
    testing::Values(BytesCase{"Utf8", "h\n" + twelve_then("\xC3\xA9,0,0,0,0,1,1,\xF0\x9F\x98\x80"), 0},
                    BytesCase{"ByteOrderMark", "\xEF\xBB\xBFh\n1\n", 0},
                    BytesCase{"InHeader", "ti\xFFme\n1\n", 1},
                    BytesCase{"InTextColumn", "h\n1\r\n" + twelve_then("\xE9t\xE9"), 3},
                    BytesCase{"Latin1InQuotedCell", "h\n" + twelve_then("\"a\n\xE9\"\n"), 3},
                    BytesCase{"CutOffAtTheEnd", "h\n" + twelve_then("\xE7\x89"), 2},
                    BytesCase{"Surrogate", "h\n\xED\xA0\x80\n", 2},
                    BytesCase{"Overlong", "h\n\xC0\xAF\n", 2}),
    test::row_name);

}  // namespace
}  // namespace zarvo
