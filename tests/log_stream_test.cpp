// Reading a whole log piece by piece: the same samples as a whole read,
// whatever the size of the pieces, and a refusal, without holding the file,
// for anything that is not a performance log.

#include "Data/csv_reader.h"
#include "Data/log_parser.h"
#include "Data/log_stream.h"
#include "log_rows/log_rows.h"
#include "support/named_rows.h"
#include "support/samples.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names

namespace fs = std::filesystem;

std::string rows(std::size_t count)
{
    std::string text = log_rows::header();
    for (std::size_t i = 0; i < count; ++i)
        text += log_rows::row(1, 0, log_rows::recording_start, log_rows::recording_start + static_cast<std::int64_t>(i));
    return text;
}

// Copies text one character at a time and puts end in place of each '\n'. With "\r\n" the rows get
// CR LF breaks and every other byte is unchanged.
std::string with_line_ends(const std::string& text, const std::string& end)
{
    std::string out;
    for (const char c : text)
        out += c == '\n' ? end : std::string(1, c);
    return out;
}

struct SameCase {
    const char* name;
    std::string bytes;
};

class SameAsAWholeRead : public testing::TestWithParam<SameCase> {};

TEST_P(SameAsAWholeRead, WhateverThePieces)
{
    const test::TempHome home;
    const fs::path file = home.path() / "1-alpha-performance.csv";
    test::write_file(file, GetParam().bytes);
    // The whole read is the reference, so the whole read must accept every case below, the prose
    // line and the empty file included.
    const auto whole = test::describe(read_log_file(file));
    // A 1-byte piece splits every row, quote and line break across reads. Pieces of 7 and 100
    // bytes split them at shifting points, and 1 << 20 is larger than any of these files.
    // SCOPED_TRACE names the size in any failure.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{100}, std::size_t{1} << 20}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(test::describe(stream_log_file(file, {}, {.piece = piece})), whole);
    }
}

// The cases are: a last line without a break holding three cells or a whole row, a quoted cell
// spanning a line break, a quote still open at the end of the file, a header alone, one line of
// prose and an empty file.
INSTANTIATE_TEST_SUITE_P(
    Logs, SameAsAWholeRead,
    testing::Values(SameCase{.name = "ManyRows", .bytes = rows(500)},
                    SameCase{.name = "CrLf", .bytes = with_line_ends(rows(50), "\r\n")},
                    SameCase{.name = "LastRowWithoutBreak", .bytes = rows(20) + "1700000100,72,3"},
                    SameCase{.name = "LastRowWholeWithoutBreak",
                             .bytes = rows(20) + "1700000100,72,3,3,1440,1584,72,0,14,4,9,1,1,40,50,2000,3000,40.0,42.0,1.2.0"},
                    SameCase{.name = "QuotedCellOverLines",
                             .bytes = rows(10) +
                                      "1700000100,72,3,3,1440,1584,72,0,14,4,9,1,1,40,50,2000,3000,40.0,42.0,\"1.2\n.0\"\n" +
                                      rows(10).substr(log_rows::header().size())},
                    SameCase{.name = "QuoteOpenOnTheLastLine", .bytes = rows(10) + "1700000100,\"72"},
                    SameCase{.name = "HeaderOnly", .bytes = log_rows::header()},
                    SameCase{.name = "NoLineBreak", .bytes = "just one line of prose"},
                    SameCase{.name = "Empty", .bytes = ""}),
    test::row_name);

// What a refusal says: the kind of error and the line it names.
struct RefusalCase {
    const char* name;
    void (*make)(const fs::path& file);
    LogStreamLimits limits = {};
    // Compared with ZarvoError::kind(), so it holds the error's name as a string.
    std::string kind;
    std::size_t line = 0;  // of a LogFormatError or LogLineTooLongError
};

class Refuses : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refuses, AtTheFirstFault)
{
    const auto& c = GetParam();
    const test::TempHome home;
    const fs::path file = home.path() / "reference.csv";
    c.make(file);
    try {
        stream_log_file(file, {}, c.limits);
        // Any return counts as a failure, because every case here must end in a ZarvoError.
        FAIL() << "read without a refusal";
    } catch (const ZarvoError& error) {
        EXPECT_EQ(error.kind(), c.kind) << error.what();
        // The line is checked only for the two error types that carry one. Folder, Missing and
        // Fifo are checked by kind alone.
        if (const auto* format = dynamic_cast<const LogFormatError*>(&error)) {
            EXPECT_EQ(format->line(), c.line);
        }
        if (const auto* long_line = dynamic_cast<const LogLineTooLongError*>(&error)) {
            EXPECT_EQ(long_line->line(), c.line);
        }
    }
}

std::vector<RefusalCase> refusals()
{
    std::vector<RefusalCase> cases{
        RefusalCase{.name = "BadCellFarIn",
                    .make = [](const fs::path& f) { test::write_file(f, rows(3000) + "1,7x2\n" + rows(10)); },
                    .limits = {.piece = 4096},
                    .kind = "LogFormatError",
                    .line = 3002},
        RefusalCase{.name = "BinaryBytes",
                    .make =
                        [](const fs::path& f) {
                            test::write_file(f, rows(2) + std::string("\x89PNG\r\n\x1a\n\xff\xd8", 10));
                        },
                    .kind = "LogFormatError",
                    .line = 4},
        RefusalCase{.name = "LoneDoubleQuote",
                    .make = [](const fs::path& f) { test::write_file(f, rows(30) + "1,\"\n" + rows(300)); },
                    .limits = {.piece = 4096},
                    .kind = "LogFormatError",
                    .line = 32},
        RefusalCase{.name = "LoneDoubleQuotePastTheLongestRow",
                    .make = [](const fs::path& f) { test::write_file(f, rows(30) + "1,\"\n" + rows(3000)); },
                    .limits = {.piece = 4096, .longest_row = 65536},
                    .kind = "LogFormatError",
                    .line = 32},
        RefusalCase{.name = "NulBytesWithoutABreak",
                    .make = [](const fs::path& f) { test::write_file(f, std::string(100000, '\0')); },
                    .limits = {.piece = 4096, .longest_row = 65536},
                    .kind = "LogLineTooLongError",
                    .line = 1},
        RefusalCase{.name = "EndlessRow",
                    .make = [](const fs::path& f) { test::write_file(f, rows(5) + std::string(100000, '1')); },
                    .limits = {.piece = 4096, .longest_row = 65536},
                    .kind = "LogLineTooLongError",
                    .line = 7},
        RefusalCase{.name = "Folder",
                    .make = [](const fs::path& f) { fs::create_directory(f); },
                    .kind = "NotRegularFileError"},
        RefusalCase{.name = "Missing", .make = [](const fs::path&) {}, .kind = "FileNotFoundError"},
    };
#if !defined(_WIN32)
    // Opening it would wait for a writer for ever.
    cases.push_back(RefusalCase{.name = "Fifo",
                                .make = [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
                                .kind = "NotRegularFileError"});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, Refuses, testing::ValuesIn(refusals()), test::row_name);

TEST(StreamLogFile, ProgressCountsTheBytesAndCanStopTheRead)
{
    const test::TempHome home;
    const fs::path file = home.path() / "reference.csv";
    const std::string bytes = rows(2000);
    test::write_file(file, bytes);
    std::vector<std::uint64_t> seen;
    // Each report must give the file's size as total. The reports must start at 0 before any byte
    // is read, never go back, and end at the full size.
    stream_log_file(
        file,
        [&](std::uint64_t done, std::uint64_t total) {
            EXPECT_EQ(total, bytes.size());
            seen.push_back(done);
            return true;
        },
        {.piece = 65536});
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), 0u);
    EXPECT_EQ(seen.back(), bytes.size());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    int calls = 0;
    // The callback returns true on its first call (calls becomes 1) and false on its second (calls
    // becomes 2). The read must then throw ReadCancelled without a third call.
    EXPECT_THROW(stream_log_file(file, [&](std::uint64_t, std::uint64_t) { return ++calls < 2; }, {.piece = 4096}),
                 ReadCancelled);
    EXPECT_EQ(calls, 2);
}

#if !defined(_WIN32)
// The open file is read to its end: its bytes stay until it is closed.
TEST(StreamLogFile, FileRemovedMidReadIsReadWhole)
{
    const test::TempHome home;
    const fs::path file = home.path() / "reference.csv";
    test::write_file(file, rows(2000));
    const auto whole = test::describe(read_log_file(file));
    // The first report after bytes are read removes the file. Later calls find nothing to remove,
    // which std::filesystem::remove answers with false rather than an error.
    const auto samples = stream_log_file(
        file,
        [&](std::uint64_t done, std::uint64_t) {
            if (done > 0)
                fs::remove(file);
            return true;
        },
        {.piece = 4096});
    EXPECT_FALSE(fs::exists(file));
    // Though the path is gone, the open file is read on and gives the same samples as the whole
    // read.
    EXPECT_EQ(test::describe(samples), whole);
}
#endif

}  // namespace
}  // namespace zarvo
