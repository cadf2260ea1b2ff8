#include "Common/child_process.h"

#include "Common/errors.h"
#include "Common/utf8.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>

#if defined(__SANITIZE_THREAD__)
#define ZARVO_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZARVO_THREAD_SANITIZER 1
#endif
#endif

#if defined(ZARVO_THREAD_SANITIZER)
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace zarvo {
namespace {

QString to_qstring(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The file a program name stands for: the name itself when it holds a
// directory part, else the first file of that name on the search path.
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

// QProcess only says that a start failed; the file system says why.
ChildRun::Outcome why_not_started(const QString& program)
{
    const QString file = program_file(program);
    const QFileInfo info(file);
    if (file.isEmpty() || !info.exists())
        return ChildRun::Outcome::ProgramNotFound;
    if (!info.isFile() || !info.isExecutable())
        return ChildRun::Outcome::NotPermitted;
    return ChildRun::Outcome::StartFailed;
}

// One child run to its end: its standard output, or why it did not start.
struct Launch {
    bool started = false;
    std::string output;
    std::string message;
};

#if !defined(ZARVO_THREAD_SANITIZER)

Launch launch_child(const std::vector<std::string>& command)
{
    QStringList arguments;
    for (auto argument = command.begin() + 1; argument != command.end(); ++argument)
        arguments << to_qstring(*argument);

    QProcess child;
    child.setProgram(to_qstring(command.front()));
    child.setArguments(arguments);
    child.setStandardInputFile(QProcess::nullDevice());
    // Standard error goes straight to the null device: thrown away as it is
    // written, so no pipe can fill up behind the standard output reader.
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QIODevice::ReadOnly);
    if (!child.waitForStarted(-1))
        return {false, {}, child.errorString().toStdString()};
    // waitForFinished drains standard output into QProcess's buffer while
    // the child runs; no time limit.
    child.waitForFinished(-1);
    const QByteArray output = child.readAllStandardOutput();
    return {true, std::string(output.constData(), static_cast<std::size_t>(output.size())), {}};
}

#else  // ---- ThreadSanitizer builds only ---------------------------------

// QProcess starts children with a vfork-style clone() that ThreadSanitizer
// cannot follow: the child runs on the parent's sanitizer state and every
// later report is false. Sanitized builds (POSIX only) start the child with
// plain fork() and exec, with the same pipes and the same outcome.
Launch launch_child(const std::vector<std::string>& command)
{
    const std::string file = program_file(to_qstring(command.front())).toStdString();
    if (file.empty())
        return {false, {}, "no such program on the search path"};
    std::vector<char*> argv;
    for (const auto& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int output_pipe[2];
    int failure_pipe[2];
    if (pipe(output_pipe) != 0)
        return {false, {}, std::strerror(errno)};
    if (pipe(failure_pipe) != 0) {
        close(output_pipe[0]);
        close(output_pipe[1]);
        return {false, {}, std::strerror(errno)};
    }
    fcntl(failure_pipe[1], F_SETFD, FD_CLOEXEC);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null_device = open("/dev/null", O_RDWR);
        dup2(null_device, 0);
        dup2(output_pipe[1], 1);
        dup2(null_device, 2);
        close(output_pipe[0]);
        execv(file.c_str(), argv.data());
        const int error = errno;
        [[maybe_unused]] const auto written = write(failure_pipe[1], &error, sizeof error);
        _exit(127);
    }
    close(output_pipe[1]);
    close(failure_pipe[1]);
    if (pid < 0) {
        close(output_pipe[0]);
        close(failure_pipe[0]);
        return {false, {}, std::strerror(errno)};
    }
    int exec_error = 0;
    const bool exec_failed = read(failure_pipe[0], &exec_error, sizeof exec_error) == sizeof exec_error;
    close(failure_pipe[0]);
    std::string output;
    char buffer[65536];
    for (;;) {
        const ssize_t count = read(output_pipe[0], buffer, sizeof buffer);
        if (count > 0)
            output.append(buffer, static_cast<std::size_t>(count));
        else if (count == 0 || errno != EINTR)
            break;
    }
    close(output_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (exec_failed)
        return {false, {}, std::strerror(exec_error)};
    return {true, std::move(output), {}};
}

#endif  // ZARVO_THREAD_SANITIZER

}  // namespace

ChildRun run_child(const std::vector<std::string>& command)
{
    if (command.empty())
        throw ValueError("an empty argument vector names no program");
    Launch launch = launch_child(command);
    ChildRun run;
    if (!launch.started) {
        run.outcome = why_not_started(to_qstring(command.front()));
        run.message = std::move(launch.message);
        return run;
    }
    run.output = std::move(launch.output);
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
    QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text.trimmed().toStdString();
}

}  // namespace zarvo
