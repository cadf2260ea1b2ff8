/*
 * Tests two things: decoding a child's output bytes into text, and running a child program through
 * run_child against the fake headset's adb. child_output_text must reject invalid UTF-8 with
 * ValueError, turn every CR LF or lone CR into LF, and trim white space at both ends only.
 * run_child reports an Outcome (Finished, ProgramNotFound, NotPermitted) worked out from the file
 * system. For a child that ran, it reports an End (Exited, TimedOut, Signalled, OutputTooLarge,
 * Stopped) under the ChildLimits a row sets. The RunChild fixture saves PATH in SetUp and restores
 * it in TearDown, so a test can point the search path at the headset's folder alone.
 */
#include "Common/child_process.h"
#include "Common/platform.h"
#include "Data/errors.h"
#include "Data/utf8.h"
#include "support/fake_headset.h"
#include "support/named_rows.h"
#include "support/polling.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names

namespace fs = std::filesystem;

// One decoding row: the raw bytes a child wrote and the text child_output_text must return; name
// labels the row.
struct OutputCase {
    const char* name;
    std::string bytes;
    std::string text;
};

class ChildOutputText : public testing::TestWithParam<OutputCase> {};

// Rows show that line ends are normalised before trimming, so "a\r\r\nb" becomes two breaks, while
// inner blanks, a byte order mark and NUL bytes are kept.
TEST_P(ChildOutputText, DecodesNormalisesAndTrims)
{
    EXPECT_EQ(child_output_text(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChildOutputText,
    testing::Values(
        OutputCase{"Empty", "", ""},
        OutputCase{"OnlyWhiteSpace", " \t\r\n\n ", ""},
        OutputCase{"TrailingLineFeed", "Zarvo Neo 3\n", "Zarvo Neo 3"},
        OutputCase{"CrLfBecomesLf", "package:a\r\npackage:b\r\n", "package:a\npackage:b"},
        OutputCase{"LoneCrBecomesLf", "a\rb\r", "a\nb"},
        OutputCase{"CrCrLfIsTwoBreaks", "a\r\r\nb", "a\n\nb"},
        OutputCase{"InnerBlanksKept", "  Run #1:  x  \n", "Run #1:  x"},
        OutputCase{"UnicodeSpaceTrimmed", "\xC2\xA0value\xE3\x80\x80", "value"},
        OutputCase{"MultiByteKept", "\xE4\xB8\x80\xF0\x9F\x98\x80", "\xE4\xB8\x80\xF0\x9F\x98\x80"},
        OutputCase{"ByteOrderMarkKept", "\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
        OutputCase{"NulKept", std::string("a\0b", 3), std::string("a\0b", 3)}),
    test::row_name);

struct InvalidCase {
    const char* name;
    std::string bytes;
};

class ChildOutputInvalid : public testing::TestWithParam<InvalidCase> {};

// Each row holds a malformed or truncated sequence; the call must throw rather than substitute a
// replacement character, so bad bytes never reach a parser as plausible text.
TEST_P(ChildOutputInvalid, IsAValueErrorNeverReplaced)
{
    EXPECT_THROW(child_output_text(GetParam().bytes), ValueError);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChildOutputInvalid,
    testing::Values(InvalidCase{"LoneContinuation", "ok\x80"}, InvalidCase{"ByteFF", "\xFF"},
                    InvalidCase{"OverlongNul", "\xC0\x80"}, InvalidCase{"OverlongThreeBytes", "\xE0\x80\xAF"},
                    InvalidCase{"Surrogate", "\xED\xA0\x80"}, InvalidCase{"AboveMaximum", "\xF4\x90\x80\x80"},
                    InvalidCase{"TruncatedAtEnd", "abc\xE2\x82"},
                    InvalidCase{"TruncatedBeforeAscii", "\xE2\x82x"},
                    InvalidCase{"Latin1Text", "caf\xE9 au lait"}),
    test::row_name);

// Runs against the stand-in adb; the outcome kinds come from the file
// system, not from the launcher's words.
class RunChild : public testing::Test {
protected:
    // getenv returns null when PATH is unset, and old_path_ then stays empty for TearDown to pass
    // back.
    void SetUp() override
    {
        if (const char* path = std::getenv("PATH"))
            old_path_ = path;
    }
    void TearDown() override { test::set_env("PATH", old_path_); }
    // The whole search path: the machine's own may hold a real adb, which
    // must never run here.
    void set_search_path(const fs::path& dir) const { test::set_env("PATH", path_to_utf8(dir)); }

    // Each test gets its own headset folder with its own adb, so states set by one test never leak
    // into another.
    test::FakeHeadset headset;
    std::optional<std::string> old_path_;
};

// The line end is set to CR LF to show that run_child returns the bytes unchanged; normalising is
// left to child_output_text.
TEST_F(RunChild, FinishedChildGivesItsRawOutput)
{
    auto state = test::ready_headset();
    state.line_end = "\r\n";
    headset.set_state(state);
    const auto run = run_child({headset.adb(), "shell", "getprop ro.product.model"});
    EXPECT_EQ(run.outcome, ChildRun::Outcome::Finished);
    EXPECT_EQ(run.output, "Zarvo Neo 3\r\n");
}

// With no headset the child writes an error and exits with status 1, yet this still counts as
// Finished; only standard output lands in output, so it is empty.
TEST_F(RunChild, ExitStatusAndStandardErrorAreNotTheOutput)
{
    headset.set_state(test::no_headset());
    const auto run = run_child({headset.adb(), "shell", "pm list packages"});
    EXPECT_EQ(run.outcome, ChildRun::Outcome::Finished);
    EXPECT_EQ(run.output, "");
}

// Megabytes on both pipes: a reader that leaves standard error undrained,
// or stops reading standard output early, hangs here or loses lines.
TEST_F(RunChild, LargeOutputOnBothPipesNeverStalls)
{
    // 4 << 20 is 4 MiB of noise on standard error, and 40000 lines of about 65 bytes give roughly
    // 2.6 MB on standard output, far more than a pipe buffer holds.
    auto state = test::ready_headset();
    state.stderr_noise = 4 << 20;
    state.activities.clear();
    for (int i = 0; i < 40000; ++i)
        state.activities += "        Run #" + std::to_string(i) + ": ActivityRecord{4c2e u0 com.zarvo.demo/.Main}\n";
    headset.set_state(state);
    const auto run = run_child({headset.adb(), "shell", "dumpsys activity activities | grep Run"});
    ASSERT_EQ(run.outcome, ChildRun::Outcome::Finished);
    // Comparing the whole text shows no line was dropped while both pipes were being drained.
    EXPECT_EQ(run.output, state.activities);
}

// is_windows() picks the file name that the search on each platform will match.
TEST_F(RunChild, BareNameIsLookedUpOnTheSearchPath)
{
    set_search_path(headset.dir());
    const auto run = run_child({is_windows() ? "adb.exe" : "adb", "shell", "getprop sys.nv.serialno"});
    EXPECT_EQ(run.outcome, ChildRun::Outcome::Finished);
    EXPECT_EQ(run.output, "ZV3A1B2C3D4E\n");
}

// A missing bare name is ProgramNotFound, and the message must still say something for the caller
// to log.
TEST_F(RunChild, BareNameMissingFromTheSearchPath)
{
    headset.remove_adb();
    set_search_path(headset.dir());
    const auto run = run_child({"zarvo-no-such-program", "shell", "pm list packages"});
    EXPECT_EQ(run.outcome, ChildRun::Outcome::ProgramNotFound);
    EXPECT_FALSE(run.message.empty());
}

// A file found on the search path but lacking the right to run is NotPermitted, not
// ProgramNotFound.
TEST_F(RunChild, BareNameOfAFileThatMayNotRun)
{
    headset.make_adb_unrunnable();
    set_search_path(headset.dir());
    EXPECT_EQ(run_child({"adb", "devices"}).outcome, ChildRun::Outcome::NotPermitted);
}

// One start failure: arrange breaks the headset's adb, program gives the path to launch, and
// outcome is the expected Outcome.
struct StartCase {
    const char* name;
    void (*arrange)(const test::FakeHeadset&);
    fs::path (*program)(const test::FakeHeadset&);
    ChildRun::Outcome outcome;
};

class RunChildStart : public RunChild, public testing::WithParamInterface<StartCase> {};

// The path is passed whole, so no search is made; a child that never started yields no output.
TEST_P(RunChildStart, TellsWhyAChildDidNotStart)
{
    GetParam().arrange(headset);
    const auto run = run_child({path_to_utf8(GetParam().program(headset)), "shell", "pm list packages"});
    EXPECT_EQ(run.outcome, GetParam().outcome);
    EXPECT_EQ(run.output, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunChildStart,
    testing::Values(
        StartCase{"MissingFile", [](const test::FakeHeadset& h) { h.remove_adb(); },
                  [](const test::FakeHeadset& h) { return path_from_utf8(h.adb()); },
                  ChildRun::Outcome::ProgramNotFound},
        StartCase{"MissingFolder", [](const test::FakeHeadset&) {},
                  [](const test::FakeHeadset& h) { return h.dir() / "no-such-folder" / "adb"; },
                  ChildRun::Outcome::ProgramNotFound},
        StartCase{"DanglingLink",
                  [](const test::FakeHeadset& h) {
                      // The adb is removed first, or the link could not take its name.
                      h.remove_adb();
                      std::error_code code;
                      // The error_code form keeps a failed link creation from throwing; if
                      // creation fails, the adb is simply missing and the row still expects
                      // ProgramNotFound.
                      fs::create_symlink(h.dir() / "gone", path_from_utf8(h.adb()), code);
                  },
                  [](const test::FakeHeadset& h) { return path_from_utf8(h.adb()); },
                  ChildRun::Outcome::ProgramNotFound},
        StartCase{"FileWithoutTheRightToRun", [](const test::FakeHeadset& h) { h.make_adb_unrunnable(); },
                  [](const test::FakeHeadset& h) { return path_from_utf8(h.adb()); },
                  ChildRun::Outcome::NotPermitted},
        StartCase{"Folder", [](const test::FakeHeadset&) {},
                  [](const test::FakeHeadset& h) { return h.performance_dir(); },
                  ChildRun::Outcome::NotPermitted},
        // May be run, yet the system cannot start it ("Exec format error",
        // "bad interpreter"): as little use as a file without the right.
        StartCase{"TextWithTheRightToRun", [](const test::FakeHeadset& h) { h.replace_adb_with("not a program\n"); },
                  [](const test::FakeHeadset& h) { return path_from_utf8(h.adb()); },
                  ChildRun::Outcome::NotPermitted},
        StartCase{"ScriptForAMissingInterpreter",
                  [](const test::FakeHeadset& h) { h.replace_adb_with(test::script_for_a_missing_interpreter); },
                  [](const test::FakeHeadset& h) { return path_from_utf8(h.adb()); },
                  ChildRun::Outcome::NotPermitted},
        StartCase{"ProgramForAnotherMachine",
                  [](const test::FakeHeadset& h) { h.replace_adb_with(test::program_for_another_machine()); },
                  [](const test::FakeHeadset& h) { return path_from_utf8(h.adb()); },
                  ChildRun::Outcome::NotPermitted}),
    test::row_name);

// How a child that ran came to its end, under limits the row sets.
struct EndCase {
    // output left empty skips the comparison; error_output defaults to "", so each row expects
    // nothing on standard error unless it says otherwise.
    const char* name;
    test::HeadsetState (*headset)();
    test::Args command;  // after adb's path
    ChildLimits limits;
    ChildRun::End end;
    int exit_status = 0;
    int signal = 0;
    std::optional<std::string> output = std::nullopt;  // nothing: not compared
    std::optional<std::string> error_output = "";
};

class ChildEnds : public RunChild, public testing::WithParamInterface<EndCase> {};

TEST_P(ChildEnds, AreToldApart)
{
    const EndCase& row = GetParam();
    headset.set_state(row.headset());
    // adb's path comes first; the row's command supplies only the arguments after it.
    test::Args command{headset.adb()};
    for (const auto& argument : row.command)
        command.push_back(argument == "@dir" ? path_to_utf8(headset.dir() / "copy") : argument);

    const ChildRun run = run_child(command, row.limits);

    ASSERT_EQ(run.outcome, ChildRun::Outcome::Finished);
    EXPECT_EQ(run.end, row.end);
    EXPECT_EQ(run.exit_status, row.exit_status);
    EXPECT_EQ(run.signal, row.signal);
    if (row.output) {
        EXPECT_EQ(run.output, *row.output);
    }
    if (row.error_output) {
        EXPECT_EQ(run.error_output, *row.error_output);
    }
    // Whatever the end, no stand-in is left running.
    if (const auto running = headset.running_count()) {
        EXPECT_EQ(*running, 0);
    }
}

// A 30000 ms stall is a hundred times the 300 ms limit in the rows that use it, so only the time
// limit can end the child within the test.
test::HeadsetState stalled(const std::string& key)
{
    auto state = test::ready_headset();
    state.stall_for = key;
    state.stall_ms = 30000;
    return state;
}

// The child writes `after` bytes of its answer and is then killed by `signal`. For example,
// killed(serial, 4, 9) leaves "ZV3A", the first 4 bytes of "ZV3A1B2C3D4E\n".
test::HeadsetState killed(const std::string& key, int after, int signal)
{
    auto state = test::ready_headset();
    state.die_for = key;
    state.die_after = after;
    state.die_signal = signal;
    return state;
}

// Adds `bytes` of extra standard output to the answer for `key`, used to push a run over or just
// up to the output cap.
test::HeadsetState flooded(const std::string& key, int bytes)
{
    auto state = test::ready_headset();
    state.flood_for = key;
    state.flood_bytes = bytes;
    return state;
}

// 1 << 20 is 1 MiB on standard error, sixteen times small_cap.
test::HeadsetState noisy()
{
    auto state = test::ready_headset();
    state.stderr_noise = 1 << 20;
    return state;
}

using namespace std::chrono_literals;
// get_serial[1] is the shell command itself, and the state helpers use it as the key that decides
// which command stalls, dies or floods.
const test::Args get_serial{"shell", "getprop sys.nv.serialno"};
const std::string serial_line = "ZV3A1B2C3D4E\n";
// 64 << 10 is 65536 bytes. In OutputUpToTheCapIsAnAnswer the flood is 65536 - 13 = 65523 bytes
// plus the 13-byte serial line, exactly the cap, and that still ends as Exited.
constexpr std::size_t small_cap = 64 << 10;

// Standard error counts against the cap only when keep_errors is set: the same 1 MiB of noise
// gives OutputTooLarge with it and Exited without it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChildEnds,
    testing::Values(
        EndCase{.name = "ExitStatusAndStandardErrorAreKept",
                .headset = test::no_headset,
                .command = get_serial,
                .limits = {.keep_errors = true},
                .end = ChildRun::End::Exited,
                .exit_status = 1,
                .output = "",
                .error_output = "error: no devices/emulators found\n"},
        EndCase{.name = "StallPastTheTimeLimit",
                .headset = [] { return stalled(get_serial[1]); },
                .command = get_serial,
                .limits = {.time_limit = 300ms},
                .end = ChildRun::End::TimedOut,
                .output = ""},
        EndCase{.name = "StalledPullPastTheTimeLimit",
                .headset = [] { return stalled("pull"); },
                .command = {"pull", "/sdcard/Performance", "@dir"},
                .limits = {.time_limit = 300ms},
                .end = ChildRun::End::TimedOut,
                .output = ""},
        EndCase{.name = "KilledAfterPartOfItsAnswer",
                .headset = [] { return killed(get_serial[1], 4, 9); },
                .command = get_serial,
                .limits = {},
                .end = ChildRun::End::Signalled,
                .signal = 9,
                .output = "ZV3A"},
        EndCase{.name = "TerminatedBeforeItsAnswer",
                .headset = [] { return killed(get_serial[1], 0, 15); },
                .command = get_serial,
                .limits = {},
                .end = ChildRun::End::Signalled,
                .signal = 15,
                .output = ""},
        EndCase{.name = "OutputPastTheCap",
                .headset = [] { return flooded(get_serial[1], 1 << 20); },
                .command = get_serial,
                .limits = {.output_cap = small_cap},
                .end = ChildRun::End::OutputTooLarge},
        EndCase{.name = "OutputUpToTheCapIsAnAnswer",
                .headset = [] { return flooded(get_serial[1], static_cast<int>(small_cap - serial_line.size())); },
                .command = get_serial,
                .limits = {.output_cap = small_cap},
                .end = ChildRun::End::Exited},
        EndCase{.name = "KeptStandardErrorPastTheCap",
                .headset = noisy,
                .command = get_serial,
                .limits = {.output_cap = small_cap, .keep_errors = true},
                .end = ChildRun::End::OutputTooLarge,
                .error_output = std::nullopt},
        EndCase{.name = "UnkeptStandardErrorIsNotCapped",
                .headset = noisy,
                .command = get_serial,
                .limits = {.output_cap = small_cap},
                .end = ChildRun::End::Exited,
                .output = serial_line}),
    test::row_name);

// An interrupt ends the child being waited for at once, and unlike the end
// of the program lets the next one run: the command line's record pulls once
// more after Ctrl-C.
TEST_F(RunChild, InterruptEndsTheRunningChildAndLetsTheNextOneRun)
{
    // The pull stalls for 30 s, so only the interrupt can end it before the 60 s limit.
    headset.set_state(stalled("pull"));
    const test::Args pull{headset.adb(), "pull", "/sdcard/Performance", path_to_utf8(headset.dir() / "copy")};
    std::optional<ChildRun> interrupted;
    std::thread waiting([&] { interrupted = run_child(pull, {.time_limit = 60s}); });
    // value_or(1) lets the wait pass at once when the count cannot be read; otherwise it waits
    // until the child is really running.
    ASSERT_TRUE(test::wait_for([&] { return headset.running_count().value_or(1) == 1; }, 10s));
    // The pause lets run_child settle into waiting, so the interrupt reaches a child being waited
    // for rather than one still starting.
    std::this_thread::sleep_for(200ms);
    interrupt_child_processes();
    waiting.join();
    ASSERT_TRUE(interrupted);
    EXPECT_EQ(interrupted->outcome, ChildRun::Outcome::Finished);
    EXPECT_EQ(interrupted->end, ChildRun::End::Stopped);
    if (const auto running = headset.running_count()) {
        EXPECT_EQ(*running, 0);
    }
    // After the interrupt the ending state must be clear again, or the next run_child would be
    // refused.
    EXPECT_FALSE(child_processes_ending());

    headset.set_state(test::ready_headset());
    const ChildRun next = run_child({headset.adb(), "shell", "getprop sys.nv.serialno"});
    EXPECT_EQ(next.end, ChildRun::End::Exited);
    EXPECT_EQ(next.output, serial_line);
}

// A command needs at least the program, so an empty argument list throws ValueError before
// anything is launched.
TEST(RunChildVector, EmptyVectorIsRefused)
{
    EXPECT_THROW(run_child({}), ValueError);
}

}  // namespace
}  // namespace zarvo
