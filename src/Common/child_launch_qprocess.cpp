// The child launcher of every build but ThreadSanitizer's: QProcess, which
// drains both pipes while it waits.

#include "Common/child_launch.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <utility>

namespace zarvo::child_launch {
namespace {

QString to_qstring(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

void append(std::string& to, const QByteArray& bytes)
{
    to.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

Launch launch_child(const std::vector<std::string>& command, const ChildLimits& limits)
{
    ChildSlot slot;
    if (auto refusal = launch_refusal(slot))
        return std::move(*refusal);

    QStringList arguments;
    for (auto argument = command.begin() + 1; argument != command.end(); ++argument)
        arguments << to_qstring(*argument);
    QProcess child;
    child.setProgram(to_qstring(command.front()));
    child.setArguments(arguments);
    child.setStandardInputFile(QProcess::nullDevice());
    if (!limits.android_serial.empty())
        child.setProcessEnvironment(child_environment(limits.android_serial));
    // Unkept standard error goes straight to the null device: thrown away as
    // it is written, so no pipe can fill up behind the standard output reader.
    if (!limits.keep_errors)
        child.setStandardErrorFile(QProcess::nullDevice());
    start_in_own_group(child);
    child.start(QIODevice::ReadOnly);
    if (!child.waitForStarted(-1))
        return not_started(child.errorString().toStdString());
    const std::int64_t id = child.processId();
    if (!slot.hold(id))
        end_child(id);

    Launch launch;
    launch.started = true;
    const ChildWatch watch(limits, slot);
    std::optional<ChildRun::End> ended_by_us;
    // Each wait returns at new standard output or at the child's end (both
    // pipes are drained meanwhile), or after a slice, to look at the limits.
    while (child.state() != QProcess::NotRunning) {
        child.waitForReadyRead(watch.wait_ms());
        append(launch.output, child.readAllStandardOutput());
        if (limits.keep_errors)
            append(launch.error_output, child.readAllStandardError());
        if ((ended_by_us = watch.verdict(launch.output.size(), launch.error_output.size()))) {
            end_child(id);
            break;
        }
    }
    child.waitForFinished(-1);
    slot.release();
    if (ended_by_us) {
        launch.end = *ended_by_us;
        return launch;
    }
    // What the child wrote just before it ended.
    append(launch.output, child.readAllStandardOutput());
    if (limits.keep_errors)
        append(launch.error_output, child.readAllStandardError());
    if (watch.over_cap(launch.output.size(), launch.error_output.size())) {
        launch.end = ChildRun::End::OutputTooLarge;
    } else if (child.exitStatus() == QProcess::NormalExit) {
        launch.end = ChildRun::End::Exited;
        launch.exit_status = child.exitCode();
    } else {
        // A crash exit's code is the signal's number on POSIX.
        launch.end = children_ending() || slot.interrupted() ? ChildRun::End::Stopped : ChildRun::End::Signalled;
        launch.signal = child.exitCode();
    }
    return launch;
}

}  // namespace zarvo::child_launch
