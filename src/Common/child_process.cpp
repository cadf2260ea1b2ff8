#include "Common/child_process.h"

#include "Common/child_launch.h"
#include "Common/platform.h"
#include "Data/errors.h"
#include "Data/utf8.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <utility>

// The launcher's platform choices, in this one place.
#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>
#endif

namespace zarvo {
namespace child_launch {
namespace {

// The ids of the running children: 0 a free place, -1 a place reserved for a
// child about to start. A fixed table of lock-free atomics, so that the
// termination handler may read it.
constexpr std::int64_t free_place = 0;
constexpr std::int64_t reserved_place = -1;
std::array<std::atomic<std::int64_t>, 64> running_children{};
std::atomic<bool> ending{false};
// How many times interrupt_child_processes() has run.
std::atomic<unsigned> interruptions{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);
static_assert(std::atomic<std::int64_t>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

// Long enough to cost nothing, short enough that a stopped child's caller
// returns at once even when something outside the group holds its pipes.
constexpr int longest_wait_ms = 100;

#if defined(_WIN32)

void end_process(std::int64_t id)
{
    if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(id))) {
        TerminateProcess(process, 1);
        CloseHandle(process);
    }
}

void hold_termination_signals(bool) {}

#else

constexpr int termination_signals[] = {SIGTERM, SIGINT, SIGHUP};

sigset_t termination_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : termination_signals)
        sigaddset(&set, signal_number);
    return set;
}

void end_process(std::int64_t id)
{
    // The child itself, should it not lead its group after all.
    if (::kill(-static_cast<pid_t>(id), SIGKILL) != 0)
        ::kill(static_cast<pid_t>(id), SIGKILL);
}

// Makes the termination signals wait in this thread, or takes them again.
void hold_termination_signals(bool hold)
{
    const sigset_t set = termination_set();
    pthread_sigmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

// Async-signal-safe only: atomic loads and stores, clock_gettime,
// nanosleep, kill, _exit.
[[noreturn]] void end_all_and_exit(int exit_status) noexcept
{
    ending.store(true);
    // A child being started gets its id within moments; its thread holds the
    // signal back meanwhile, so this runs elsewhere and may wait for it, two
    // seconds by the clock at most (a busy machine stretches every sleep).
    timespec began{};
    clock_gettime(CLOCK_MONOTONIC, &began);
    for (;;) {
        bool starting = false;
        for (const auto& child : running_children)
            starting = starting || child.load() == reserved_place;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (!starting || now.tv_sec - began.tv_sec >= 2)
            break;
        const timespec one_ms{0, 1000000};
        nanosleep(&one_ms, nullptr);
    }
    for (const auto& child : running_children) {
        if (const std::int64_t id = child.load(); id > 0)
            end_process(id);
    }
    _exit(exit_status);
}

void end_on_signal(int signal_number)
{
    end_all_and_exit(128 + signal_number);
}

#endif

}  // namespace

ChildSlot::ChildSlot() : interruptions_at_(interruptions.load())
{
    hold_termination_signals(true);
    signals_held_ = true;
    for (auto& place : running_children) {
        std::int64_t expected = free_place;
        if (place.compare_exchange_strong(expected, reserved_place)) {
            slot_ = &place;
            return;
        }
    }
}

ChildSlot::~ChildSlot()
{
    release();
}

bool ChildSlot::hold(std::int64_t id)
{
    slot_->store(id);
    if (std::exchange(signals_held_, false))
        hold_termination_signals(false);
    // end_child_processes() sets the flag before it reads the table: either
    // it sees this id, or this sees the flag.
    return !ending.load();
}

void ChildSlot::release()
{
    if (slot_)
        slot_->store(free_place);
    slot_ = nullptr;
    if (std::exchange(signals_held_, false))
        hold_termination_signals(false);
}

bool ChildSlot::interrupted() const
{
    return interruptions.load() != interruptions_at_;
}

void prepare_child_side() noexcept
{
#if !defined(_WIN32)
    setpgid(0, 0);
    const sigset_t set = termination_set();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
#endif
}

bool children_ending()
{
    return ending.load();
}

void end_child(std::int64_t id)
{
    end_process(id);
}

void start_in_own_group(QProcess& child)
{
#if defined(_WIN32)
    (void)child;
#else
    child.setChildProcessModifier([] { prepare_child_side(); });
#endif
}

QProcessEnvironment child_environment(const std::string& android_serial)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ANDROID_SERIAL"), QString::fromStdString(android_serial));
    return environment;
}

std::vector<std::string> child_environment_entries(const std::string& android_serial)
{
    std::vector<std::string> entries;
    for (const QString& entry : child_environment(android_serial).toStringList())
        entries.push_back(entry.toStdString());
    return entries;
}

Launch not_started(std::string message)
{
    Launch launch;
    launch.message = std::move(message);
    return launch;
}

Launch refused()
{
    Launch launch;
    launch.refused = true;
    launch.message = "the tool is closing: no child is started";
    return launch;
}

std::optional<Launch> launch_refusal(const ChildSlot& slot)
{
    if (!slot.reserved())
        return not_started("too many children at once");
    if (children_ending())
        return refused();
    return std::nullopt;
}

QString program_file(const QString& program)
{
    if (program.contains(u'/') || program.contains(QDir::separator()))
        return program;
    if (const QString found = QStandardPaths::findExecutable(program); !found.isEmpty())
        return found;
    // A file that is there but may not be run still counts as found.
    const QString search_path = qEnvironmentVariable("PATH");
    for (const QString& dir : search_path.split(QDir::listSeparator(), Qt::SkipEmptyParts)) {
        const QFileInfo candidate(QDir(dir), program);
        if (candidate.exists())
            return candidate.filePath();
    }
    return {};
}

ChildWatch::ChildWatch(const ChildLimits& limits, const ChildSlot& slot)
    : limits_(limits), slot_(slot), deadline_(std::chrono::steady_clock::now() + limits.time_limit)
{
}

int ChildWatch::wait_ms() const
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, longest_wait_ms));
}

bool ChildWatch::over_cap(std::size_t output_bytes, std::size_t error_bytes) const
{
    return output_bytes > limits_.output_cap || error_bytes > limits_.output_cap;
}

std::optional<ChildRun::End> ChildWatch::verdict(std::size_t output_bytes, std::size_t error_bytes) const
{
    if (children_ending() || slot_.interrupted())
        return ChildRun::End::Stopped;
    if (over_cap(output_bytes, error_bytes))
        return ChildRun::End::OutputTooLarge;
    if (std::chrono::steady_clock::now() >= deadline_)
        return ChildRun::End::TimedOut;
    return std::nullopt;
}

}  // namespace child_launch

namespace {

// The first bytes of a file, as many as it has up to `count`.
QByteArray first_bytes(const QString& file, qint64 count)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return in.read(count);
}

// An executable file that failed to start and that this system cannot run
// whatever is tried again: a script whose interpreter is missing, a program
// built for another machine, or neither a program nor a script ("Exec
// format error"). Read from the file's first bytes, as the kernel does.
bool not_a_program_for_this_system(const QString& file)
{
    if (is_windows())
        return false;
    const QByteArray head = first_bytes(file, 256);
    if (head.startsWith("#!")) {
        QByteArray line = head.mid(2);
        line = line.left(line.indexOf('\n')).trimmed();
        const qsizetype space = line.indexOf(' ');
        const QFileInfo interpreter(QString::fromLocal8Bit(space < 0 ? line : line.left(space)));
        return !interpreter.isFile() || !interpreter.isExecutable();
    }
    if (!head.startsWith("\x7f" "ELF"))
        return true;
    // Class, byte order and machine, against the running program's own.
    const QByteArray own = first_bytes(QString::fromStdString(path_to_utf8(executable_path())), 20);
    if (own.size() < 20 || head.size() < 20)
        return false;
    const auto kind = [](const QByteArray& header) { return header.mid(4, 2) + header.mid(18, 2); };
    return kind(head) != kind(own);
}

// QProcess only says that a start failed; the file system says why.
ChildRun::Outcome why_not_started(const QString& program)
{
    const QString file = child_launch::program_file(program);
    const QFileInfo info(file);
    if (file.isEmpty() || !info.exists())
        return ChildRun::Outcome::ProgramNotFound;
    if (!info.isFile() || !info.isExecutable() || not_a_program_for_this_system(file))
        return ChildRun::Outcome::NotPermitted;
    return ChildRun::Outcome::StartFailed;
}

QString normalised_lines(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text.trimmed();
}

}  // namespace

ChildRun run_child(const std::vector<std::string>& command, const ChildLimits& limits)
{
    if (command.empty())
        throw ValueError("an empty argument vector names no program");
    child_launch::Launch launch = child_launch::launch_child(command, limits);
    ChildRun run;
    run.message = std::move(launch.message);
    if (launch.refused) {
        run.outcome = ChildRun::Outcome::Refused;
        return run;
    }
    if (!launch.started) {
        run.outcome = why_not_started(QString::fromStdString(command.front()));
        return run;
    }
    run.end = launch.end;
    run.exit_status = launch.exit_status;
    run.signal = launch.signal;
    run.output = std::move(launch.output);
    run.error_output = std::move(launch.error_output);
    return run;
}

std::string child_output_text(std::string_view bytes)
{
    if (const auto bad = first_invalid_utf8(bytes)) {
        throw ValueError("the output is not valid UTF-8: byte " + std::to_string(*bad) + " of " +
                         std::to_string(bytes.size()) + " cannot be decoded");
    }
    // Keep a leading byte-order mark as the character it is; it is not white space.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return normalised_lines(decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size()))))
        .toStdString();
}

std::string child_output_for_log(std::string_view bytes)
{
    return normalised_lines(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()))).toStdString();
}

void end_child_processes()
{
    child_launch::ending.store(true);
    for (const auto& child : child_launch::running_children) {
        if (const std::int64_t id = child.load(); id > 0)
            child_launch::end_process(id);
    }
}

void interrupt_child_processes() noexcept
{
    // Counted first: a child reserved meanwhile, its id not yet held, sees
    // the count at its next look and is ended then.
    child_launch::interruptions.fetch_add(1);
    for (const auto& child : child_launch::running_children) {
        if (const std::int64_t id = child.load(); id > 0)
            child_launch::end_process(id);
    }
}

void end_child_processes_and_exit(int exit_status) noexcept
{
#if defined(_WIN32)
    end_child_processes();
    std::_Exit(exit_status);
#else
    child_launch::end_all_and_exit(exit_status);
#endif
}

bool child_processes_ending()
{
    return child_launch::children_ending();
}

void end_child_processes_on_termination()
{
#if !defined(_WIN32)
    struct sigaction action {};
    action.sa_handler = child_launch::end_on_signal;
    action.sa_mask = child_launch::termination_set();
    for (const int signal_number : child_launch::termination_signals)
        sigaction(signal_number, &action, nullptr);
#endif
}

}  // namespace zarvo
