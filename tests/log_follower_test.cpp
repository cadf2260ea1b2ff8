// Following a growing log: every read into the caller's list gives exactly
// the samples (or the error) of a whole read of the same bytes, and says
// truly what it changed.

#include "Data/csv_reader.h"
#include "Data/log_file.h"
#include "Data/log_follower.h"
#include "Data/log_parser.h"
#include "Data/utf8.h"
#include "log_rows/log_rows.h"
#include "support/named_rows.h"
#include "support/samples.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names

namespace fs = std::filesystem;
using test::describe;

// Builds data row i from log_rows, passing recording_start plus i. The tests depend on row(i)
// giving the same bytes on every call, because they expect a log like ten + row(10) to begin with
// the bytes of ten.
std::string row(std::size_t i, std::uint64_t seed = 1)
{
    return log_rows::row(seed, 0, log_rows::recording_start, log_rows::recording_start + static_cast<std::int64_t>(i));
}

// Concatenates rows from the half-open range [from, to), so rows(10, 12) gives rows 10 and 11.
std::string rows(std::size_t from, std::size_t to)
{
    std::string text;
    for (std::size_t i = from; i < to; ++i)
        text += row(i);
    return text;
}

// Drops the last byte, which must exist. The tests apply it to a single row, whose last byte is
// its line break.
std::string without_break(std::string text)
{
    text.pop_back();
    return text;
}

// A reference to log_rows' header text, shared by every log built in this file.
const std::string& header = log_rows::header();

// A read's outcome as comparable text: the samples, or the error in full.
std::vector<std::string> outcome(const std::function<std::vector<ZarvoData>()>& read)
{
    // Only LogFormatError becomes text here; any other exception escapes and fails the test. The
    // follower and a whole read must therefore fail the same way, with the same message, file,
    // line, column and cell.
    try {
        return describe(read());
    } catch (const LogFormatError& error) {
        return {"error", error.what(), error.file(), std::to_string(error.line()), std::to_string(error.column()),
                error.cell()};
    }
}

// Turns each change into a word so that a failed EXPECT_EQ prints readable values. The "?" after
// the switch covers any value outside the three enumerators.
std::string change_name(SamplesChange change)
{
    switch (change) {
    case SamplesChange::unchanged:
        return "unchanged";
    case SamplesChange::appended:
        return "appended";
    case SamplesChange::replaced:
        return "replaced";
    }
    return "?";
}

// Fixture that reads a series of logs through one follower. The follower keeps its state across
// follow calls within a test, so the order of those calls matters.
class Following : public testing::Test {
protected:
    // Writes `bytes` as the log and reads it into `held`; checks the result
    // against a whole read and the update against what changed.
    SamplesUpdate follow(const std::string& bytes)
    {
        // The file is written first so the follower reads the same bytes that the whole read below
        // parses directly.
        test::write_file(file, bytes);
        // A copy of held taken before the follower changes it. It is the reference for checking
        // the kept prefix and for what a failed read leaves behind.
        const std::vector<ZarvoData> before = held;
        // The reference read parses the bytes directly under the file's UTF-8 path, so any error
        // names the same file as the follower's error.
        const auto whole = outcome([&] { return parse_log_bytes(bytes, path_to_utf8(file)); });
        SamplesUpdate update;
        const auto followed = outcome([&] {
            // The read changes held in place and returns the update. The lambda returns held so
            // that outcome describes the list as the follower left it.
            update = follower.read(file, held, on_failure);
            return held;
        });
        EXPECT_EQ(followed, whole);
        // On success, kept never exceeds either list's size, and the first kept samples must be
        // untouched. A result of unchanged requires identical samples, and appended requires every
        // earlier sample to be kept.
        if (followed.empty() || followed.front() != "error") {
            EXPECT_LE(update.kept, std::min(before.size(), held.size()));
            EXPECT_TRUE(std::equal(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(update.kept), before.begin()));
            if (update.change == SamplesChange::unchanged) {
                EXPECT_EQ(describe(held), describe(before));
            }
            if (update.change == SamplesChange::appended) {
                EXPECT_EQ(update.kept, before.size());
            }
        } else if (on_failure == OnFailure::empty) {
            EXPECT_TRUE(held.empty()) << "a failed read left samples";
        } else {
            EXPECT_EQ(describe(held), describe(before)) << "a failed read changed the samples kept";
        }
        return update;
    }

    // Temporary home directory that holds the log file for the fixture's lifetime.
    test::TempHome home;
    fs::path file = home.path() / "run-alpha-performance.csv";
    LogFollower follower;
    std::vector<ZarvoData> held;
    // Defaults to emptying the list on a failed read. KeptThroughAFailure and the random test
    // switch it to keep.
    OnFailure on_failure = OnFailure::empty;
};

// Two logs read in turn. Change and kept are what the second read must report; the first read only
// sets up the follower's state.
struct FollowCase {
    const char* name;
    std::string first;
    std::string then;
    SamplesChange change;
    std::size_t kept;
};

class FollowSteps : public Following, public testing::WithParamInterface<FollowCase> {};

TEST_P(FollowSteps, ReadsAsAWholeReadAndSaysWhatChanged)
{
    const auto& c = GetParam();
    // This first read is checked only by the general rules inside follow; its update is not
    // compared.
    follow(c.first);
    const SamplesUpdate update = follow(c.then);
    EXPECT_EQ(change_name(update.change), change_name(c.change));
    EXPECT_EQ(update.kept, c.kept);
}

// The header followed by rows 0 to 9: ten samples.
const std::string ten = header + rows(0, 10);
// The first `cells` cells of `row` with the comma after each.
std::string first_cells(const std::string& row, std::size_t cells)
{
    // Each step moves just past the next comma, so two cells of "a,b,c" give "a,b,".
    std::size_t at = 0;
    for (std::size_t i = 0; i < cells; ++i)
        at = row.find(',', at) + 1;
    return row.substr(0, at);
}
std::string changed_digit(std::string text, std::size_t row_index)
{
    // Finds row_index's row in the text and flips the byte three into it between '1' and '2'; any
    // other byte becomes '1'. The log keeps its length but differs inside an earlier row, which
    // forces the follower to read it whole.
    const std::size_t at = text.find(row(row_index)) + 3;
    text[at] = text[at] == '1' ? '2' : '1';
    return text;
}

// CutRowStillCut stays unchanged because a cut last row is not yet a sample. LastCellStillGrowing
// is already read as a sample, so completing it replaces that sample with kept 10.
// CompleteRowGetsItsBreak keeps 11 because row 10 was already whole. HeaderCutThenWhole keeps 0
// because a cut header yields no samples.
INSTANTIATE_TEST_SUITE_P(
    Steps, FollowSteps,
    testing::Values(
        FollowCase{.name = "GrewByOneRow", .first = ten, .then = ten + row(10),
                   .change = SamplesChange::appended, .kept = 10},
        FollowCase{.name = "GrewByManyRows", .first = ten, .then = ten + rows(10, 40),
                   .change = SamplesChange::appended, .kept = 10},
        FollowCase{.name = "Unchanged", .first = ten, .then = ten, .change = SamplesChange::unchanged, .kept = 10},
        FollowCase{.name = "CutRowCompleted", .first = ten + row(10).substr(0, 30), .then = ten + row(10),
                   .change = SamplesChange::appended, .kept = 10},
        FollowCase{.name = "CutRowStillCut", .first = ten + row(10).substr(0, 30),
                   .then = ten + row(10).substr(0, 50), .change = SamplesChange::unchanged, .kept = 10},
        FollowCase{.name = "CompleteRowGetsItsBreak", .first = ten + without_break(row(10)),
                   .then = ten + row(10) + row(11), .change = SamplesChange::appended, .kept = 11},
        FollowCase{.name = "LastCellStillGrowing", .first = ten + row(10).substr(0, row(10).size() - 3),
                   .then = ten + row(10), .change = SamplesChange::replaced, .kept = 10},
        FollowCase{.name = "ChangedInTheMiddle", .first = ten, .then = changed_digit(ten, 3) + row(10),
                   .change = SamplesChange::replaced, .kept = 0},
        FollowCase{.name = "Shortened", .first = ten, .then = header + rows(0, 6),
                   .change = SamplesChange::replaced, .kept = 0},
        FollowCase{.name = "AnotherLogOfTheSameName", .first = ten,
                   .then = log_rows::log_text(10, 2), .change = SamplesChange::replaced, .kept = 0},
        FollowCase{.name = "HeaderOnlyThenRows", .first = header, .then = header + rows(0, 2),
                   .change = SamplesChange::appended, .kept = 0},
        FollowCase{.name = "HeaderCutThenWhole", .first = header.substr(0, 12), .then = header + row(0),
                   .change = SamplesChange::appended, .kept = 0},
        FollowCase{.name = "EmptyThenRows", .first = "", .then = header + row(0),
                   .change = SamplesChange::appended, .kept = 0},
        FollowCase{.name = "WindowsLineEnds", .first = "h\r\n1,2\r\n3,4\r\n", .then = "h\r\n1,2\r\n3,4\r\n5,6\r\n",
                   .change = SamplesChange::appended, .kept = 2},
        FollowCase{.name = "CarriageReturnThenItsLineFeed", .first = "h\n1,2\n3,4\r", .then = "h\n1,2\n3,4\r\n5,6\n",
                   .change = SamplesChange::appended, .kept = 2},
        // A lone carriage return may yet be the first half of a CR LF: such
        // logs are read whole each time.
        FollowCase{.name = "LoneCarriageReturnsAreReadWhole", .first = "h\r1,2\r", .then = "h\r1,2\r3,4\r",
                   .change = SamplesChange::replaced, .kept = 0},
        FollowCase{.name = "QuotedBreakInTheNewRows", .first = "h\n1\n",
                   .then = "h\n1\n1,2,3,4,5,6,7,8,9,10,11,12,\"a\nb\"\n4\n", .change = SamplesChange::appended,
                   .kept = 1},
        FollowCase{.name = "QuotedCellCutOnItsLineThenClosed", .first = ten + first_cells(row(10), 12) + "\"1.",
                   .then = ten + first_cells(row(10), 12) + "\"1.\n2\"\n",
                   .change = SamplesChange::appended, .kept = 10},
        FollowCase{.name = "ByteOrderMark", .first = "\xEF\xBB\xBF" + ten, .then = "\xEF\xBB\xBF" + ten + row(10),
                   .change = SamplesChange::appended, .kept = 10}),
    test::row_name);

// With the default empty policy the bad row clears the list. The mended read then appends with
// kept 0, because nothing was held, so the log is read whole once. A bad byte fails the same way,
// and the later good rows bring the list to 12.
TEST_F(Following, ABadNewRowFailsAsAWholeReadWithNoSamples)
{
    follow(ten);
    follow(ten + "17,x\n");
    EXPECT_TRUE(held.empty());
    // Mended, the log reads on, read whole once after the failure.
    EXPECT_EQ(follow(ten + row(10)), (SamplesUpdate{SamplesChange::appended, 0}));
    EXPECT_EQ(held.size(), 11u);
    follow(ten + row(10) + "\xFF\n");
    follow(ten + rows(10, 12));
    EXPECT_EQ(held.size(), 12u);
}

TEST_F(Following, ALoneDoubleQuoteFailsOnceTheRowsAfterItCome)
{
    // Open on its own line at the end, the row may still be written.
    const std::string lone = row(10).substr(0, row(10).find(',') + 1) + "\"";
    follow(ten + lone);
    EXPECT_EQ(held.size(), 10u);
    test::write_file(file, ten + lone + "\n" + rows(11, 20));
    try {
        // This read passes no failure policy, and the check below shows that the list is emptied.
        follower.read(file, held);
        FAIL() << "the log was read";
    } catch (const LogFormatError& error) {
        EXPECT_EQ(error.line(), 12u);
        EXPECT_EQ(error.column(), 2u);
    }
    EXPECT_TRUE(held.empty());
}

// The chart updater keeps the samples on screen through a failed re-read.
struct KeptCase {
    const char* name;
    std::string first = ten;      // the log as read before
    std::string bad;              // the log when its read fails
    std::string mended;           // the log after that
    SamplesUpdate after_failure;  // what the mended log's read did
};

class KeptThroughAFailure : public Following, public testing::WithParamInterface<KeptCase> {};

TEST_P(KeptThroughAFailure, AndReadOnFromThem)
{
    const auto& c = GetParam();
    // Confirms that the bad text really fails a whole read, so each case does exercise a failure.
    ASSERT_THROW(parse_log_bytes(c.bad, "bad.csv"), LogFormatError);
    on_failure = OnFailure::keep;
    follow(c.first);
    const auto first = describe(held);
    // Two failures in a row check that the kept samples survive repeated failed reads, not just
    // the first one.
    for (int failure = 1; failure <= 2; ++failure) {
        SCOPED_TRACE("failure " + std::to_string(failure));
        follow(c.bad);
        EXPECT_EQ(describe(held), first);
    }
    // The mended read shows whether the follower carried on from the kept rows (appended) or read
    // the log again from the start (replaced, kept 0).
    EXPECT_EQ(follow(c.mended), c.after_failure);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, KeptThroughAFailure,
    testing::Values(
        // Only the new rows were parsed: the follower goes on from the rows kept.
        KeptCase{.name = "BadNewRow", .bad = ten + "17,x\n", .mended = ten + row(10),
                 .after_failure = {SamplesChange::appended, 10}},
        KeptCase{.name = "BadByteInTheNewRows", .bad = ten + row(10) + "\xFF\n", .mended = ten + rows(10, 12),
                 .after_failure = {SamplesChange::appended, 10}},
        // The last row had no line break: it is read again before the bad one.
        KeptCase{.name = "BadRowAfterARowReadAgain", .first = ten + without_break(row(10)),
                 .bad = ten + row(10) + "17,x\n", .mended = ten + rows(10, 12),
                 .after_failure = {SamplesChange::appended, 11}},
        // The log changed before its last whole row: it is read whole, aside.
        KeptCase{.name = "BadCellInAChangedLog", .bad = header + "17,x\n" + rows(1, 10),
                 .mended = changed_digit(ten, 3), .after_failure = {SamplesChange::replaced, 0}},
        KeptCase{.name = "ShortenedToABadRow", .bad = header + rows(0, 4) + "1,2,3,4,5,6,7,8,9,10,11,12,1,13,14,15,"
                                                                             "16,17,18.x,19\n",
                 .mended = ten, .after_failure = {SamplesChange::replaced, 0}}),
    test::row_name);

TEST_F(Following, AListOfAnotherLengthIsReadAfresh)
{
    follow(ten);
    // The list no longer has the length the follower last produced, so its kept prefix can't be
    // trusted and the next read replaces everything.
    held.pop_back();
    const SamplesUpdate update = follow(ten + row(10));
    EXPECT_EQ(update, (SamplesUpdate{SamplesChange::replaced, 0}));
}

TEST_F(Following, ForgottenItReadsWhole)
{
    follow(ten);
    // After forget, the follower has no memory of the file, so even a log that only grew is read
    // whole.
    follower.forget();
    EXPECT_EQ(follow(ten + row(10)), (SamplesUpdate{SamplesChange::replaced, 0}));
}

// Random growth, cut rows, edits, truncations and other files: each read
// must equal the whole read of the same bytes.
TEST_F(Following, AgreesWithWholeReadsOverRandomChanges)
{
    // Bytes likely to upset a row: separators, line breaks, a double quote, a letter, a point, a
    // blank and non-ASCII bytes.
    const std::string odd_bytes = ",,\n\r\"1x. \xC3\xA9\xFF";
    for (std::uint32_t seed = 1; seed <= 24; ++seed) {
        // Half the runs keep the samples through failed reads.
        on_failure = seed % 2 == 0 ? OnFailure::keep : OnFailure::empty;
        SCOPED_TRACE("seed " + std::to_string(seed));
        // A separate seed per run makes each run's steps reproducible, and the trace shows which
        // seed failed.
        std::mt19937 random(seed);
        // Returns a uniform value from 0 to n - 1, so n must be at least 1. Callers either guard
        // against an empty text or pass size + 1.
        const auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
        follower.forget();
        held.clear();
        std::string text = header;
        std::size_t next_row = 0;
        for (int step = 0; step < 60; ++step) {
            // The ten outcomes are as follows: 0 to 2 append 1 to 3 whole rows; 3 appends a cut
            // row; 4 appends odd bytes; 5 overwrites a byte; 6 truncates; 7 swaps in another
            // generated log; 8 deletes a byte; 9 leaves the bytes as they are.
            switch (below(10)) {
            case 0:
            case 1:
            case 2:
                text += rows(next_row, next_row + 1 + below(3));
                // next_row always moves on by 3 whatever number of rows was appended, so row
                // indexes can skip.
                next_row += 3;
                break;
            case 3: {
                const std::string whole = row(next_row++);
                // The cut part stays in the text, so the next append continues right after a
                // partial row.
                text += whole.substr(0, below(whole.size()));
                break;
            }
            case 4:
                for (std::size_t n = 1 + below(4); n > 0; --n)
                    text += odd_bytes[below(odd_bytes.size())];
                break;
            case 5:
                if (!text.empty())
                    text[below(text.size())] = odd_bytes[below(odd_bytes.size())];
                break;
            case 6:
                text.resize(below(text.size() + 1));
                break;
            case 7:
                text = log_rows::log_text(below(20), seed + 100, below(2));
                break;
            case 8:
                if (text.size() > 1)
                    text.erase(below(text.size()), 1);
                break;
            default:
                break;  // the same bytes again
            }
            SCOPED_TRACE("step " + std::to_string(step));
            follow(text);
            // Stops at the first failure so later steps don't pile up failures that come from the
            // same broken state.
            if (HasFailure())
                return;
        }
    }
}

// A stream buffer that gives `good` bytes and then fails as a file whose
// read fails does.
class FailingBuffer : public std::streambuf {
public:
    // setg puts every good byte in the get area, so they are read without any call to underflow.
    // Only once they run out does the read reach the throwing underflow.
    explicit FailingBuffer(std::string good) : good_(std::move(good))
    {
        setg(good_.data(), good_.data(), good_.data() + good_.size());
    }

protected:
    // Throwing instead of returning end of file mimics a read error. The standard stream catches
    // it and sets badbit, which read_to_end must treat as a failure rather than as the end of the
    // file.
    int_type underflow() override { throw std::ios_base::failure("the disk went away"); }

private:
    std::string good_;
};

TEST(ReadToEnd, AStreamThatFailsFailsTheRead)
{
    // The expected sizes 0, 5 and 1 MiB lie below, near and far above the 7 good bytes, and each
    // one must still end in an error.
    for (const std::size_t expected : {std::size_t{0}, std::size_t{5}, std::size_t{1} << 20}) {
        FailingBuffer buffer("h\n1,2\n3");
        std::istream in(&buffer);
        ByteBuffer bytes;
        try {
            read_to_end(in, bytes, expected, "x-alpha-performance.csv");
            ADD_FAILURE() << "a read that stopped short was taken for the whole file";
        } catch (const ZarvoError& error) {
            // The failure is reported as an OSError whose message names the file.
            EXPECT_STREQ(error.kind(), "OSError");
            EXPECT_NE(std::string(error.what()).find("x-alpha-performance.csv"), std::string::npos) << error.what();
        }
    }
}

TEST(ReadToEnd, ReadsAStreamToItsEndAfterWhatIsHeld)
{
    // The log is far longer than the expected size of 100 passed below, so read_to_end has to read
    // past that size. The "ab" already held must stay in front of the new bytes.
    const std::string text = log_rows::log_text(3000);
    std::istringstream in(text);
    ByteBuffer bytes;
    bytes.resize(2);
    std::memcpy(bytes.data(), "ab", 2);
    read_to_end(in, bytes, 100, "log.csv");
    EXPECT_EQ(bytes.view(), "ab" + text);
}

TEST(NextBytesEqual, ComparesAndFailsLikeAWholeRead)
{
    std::vector<char> scratch;
    std::istringstream same("h\n1,2\n");
    // A matching prefix is enough for true; the stream may still hold more bytes.
    EXPECT_TRUE(next_bytes_equal(same, "h\n1,", scratch, "log.csv"));
    std::istringstream other("h\n1,3\n");
    EXPECT_FALSE(next_bytes_equal(other, "h\n1,2", scratch, "log.csv"));
    std::istringstream shorter("h\n");
    // A stream that ends early gives false, not an error. Only a failing stream throws.
    EXPECT_FALSE(next_bytes_equal(shorter, "h\n1,2", scratch, "log.csv"));
    FailingBuffer failing("h\n");
    std::istream in(&failing);
    EXPECT_THROW(next_bytes_equal(in, "h\n1,2", scratch, "log.csv"), OSError);
}

// CSVReader is rooted at .tempcsv and finds logs under its Performance directory. SetUp creates
// that directory before each test writes into it.
class ReaderInto : public testing::Test {
protected:
    void SetUp() override { fs::create_directories(store); }

    test::TempHome home;
    fs::path store = home.path() / ".tempcsv" / "Performance";
    CSVReader reader{home.path() / ".tempcsv"};
    std::vector<ZarvoData> held;
};

TEST_F(ReaderInto, FollowsTheShownAppsNewestLog)
{
    test::write_file(store / "1-alpha-performance.csv", ten);
    test::write_file(store / "1-beta-performance.csv", log_rows::log_text(4, 3, 1));
    // The names are listed after the logs are written and before any read. They are listed again
    // below once a newer log appears.
    reader.get_csv_names();
    EXPECT_EQ(reader.read_file("alpha", held), (SamplesUpdate{SamplesChange::appended, 0}));
    // read_file without a list returns a whole read, which serves as the reference for the list
    // that was followed.
    EXPECT_EQ(describe(held), describe(reader.read_file("alpha")));
    test::write_file(store / "1-alpha-performance.csv", ten + row(10));
    EXPECT_EQ(reader.read_file("alpha", held), (SamplesUpdate{SamplesChange::appended, 10}));
    EXPECT_EQ(describe(held), describe(reader.read_file("alpha")));

    // Switching from alpha's log to beta's is another file, so the list is replaced with kept 0.
    EXPECT_EQ(reader.read_file("beta", held), (SamplesUpdate{SamplesChange::replaced, 0}));
    EXPECT_EQ(describe(held), describe(reader.read_file("beta")));

    // A newer log of the app is another file.
    test::write_file(store / "2-beta-performance.csv", log_rows::log_text(2, 3, 1));
    // The newer 2-beta log is picked up only after the names are listed again, and it replaces the
    // list with its two samples.
    reader.get_csv_names();
    EXPECT_EQ(reader.read_file("beta", held), (SamplesUpdate{SamplesChange::replaced, 0}));
    EXPECT_EQ(held.size(), 2u);
}

TEST_F(ReaderInto, NoLogEmptiesTheList)
{
    test::write_file(store / "1-alpha-performance.csv", ten);
    reader.get_csv_names();
    reader.read_file("alpha", held);
    // With no gamma log, the list is emptied as a replacement. Reading again reports unchanged
    // because it is already empty.
    EXPECT_EQ(reader.read_file("gamma", held), (SamplesUpdate{SamplesChange::replaced, 0}));
    EXPECT_TRUE(held.empty());
    EXPECT_EQ(reader.read_file("gamma", held), (SamplesUpdate{SamplesChange::unchanged, 0}));
    fs::remove(store / "1-alpha-performance.csv");
    // alpha's file was removed while the list was still empty, so the read reports unchanged with
    // kept 0.
    EXPECT_EQ(reader.read_file("alpha", held), (SamplesUpdate{SamplesChange::unchanged, 0}));
}

// A log that became a directory cannot be read to its end: the read fails
// as an OSError instead of giving a shorter (here empty) log.
TEST_F(ReaderInto, ALogThatCannotBeReadFails)
{
    const fs::path log = store / "1-alpha-performance.csv";
    test::write_file(log, ten);
    reader.get_csv_names();
    reader.read_file("alpha", held);
    fs::remove(log);
    fs::create_directory(log);
    // Both forms throw OSError; the form that takes a list also empties it.
    EXPECT_THROW(reader.read_file("alpha"), OSError);
    EXPECT_THROW(reader.read_file("alpha", held), OSError);
    EXPECT_TRUE(held.empty());
}

}  // namespace
}  // namespace zarvo
