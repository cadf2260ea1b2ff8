#include "lock_file.h"

#include "Data/utf8.h"

#include <QFileInfo>
#include <QString>
#include <QSysInfo>

#include <system_error>

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// The content names a process of this machine. Qt has already taken over a
// lock whose process here has ended; one it cannot read, or that names
// another machine, it keeps for ever.
bool names_holder_here(const QLockFile& lock)
{
    qint64 pid = 0;
    QString host;
    QString app;
    if (!lock.getLockInfo(&pid, &host, &app))
        return false;
    return host.isEmpty() || host == QSysInfo::machineHostName();
}

// A lock that a live holder keeps is a file that it could write, in a folder
// where it could be removed again; anything else blocks, whoever it names.
bool can_be_replaced(const fs::path& path)
{
    const QFileInfo file(QString::fromStdString(path_to_utf8(path)));
    return file.isFile() && file.isWritable() && QFileInfo(file.absolutePath()).isWritable();
}

std::string what_is_in_the_way(const fs::path& path)
{
    std::error_code code;
    const fs::file_status status = fs::symlink_status(path, code);
    if (code)
        return "it cannot be looked at: " + code.message();
    if (status.type() == fs::file_type::not_found)
        return "it cannot be created: its folder may not be written";
    if (fs::is_directory(status))
        return "a folder is in its place";
    if (!fs::is_regular_file(status))
        return "something that is not a regular file is in its place";
    return "it cannot be removed or replaced (a read-only or immutable file, or a folder that may not be "
           "written)";
}

}  // namespace

LockAttempt take_lock(QLockFile& lock, const fs::path& path)
{
    // Age says nothing: the tool runs for hours, a pull for minutes.
    lock.setStaleLockTime(0);
    if (lock.tryLock(0))
        return {};
    if (lock.error() == QLockFile::LockFailedError && !names_holder_here(lock)) {
        // Qt's removal takes the file's own native lock first, which a live
        // holder keeps from its creation on: a holder that is still writing
        // its content is never removed.
        if (lock.removeStaleLockFile() && lock.tryLock(0))
            return {};
    }
    if (lock.error() == QLockFile::LockFailedError && names_holder_here(lock) && can_be_replaced(path))
        return {LockAttempt::Outcome::Held, {}};
    return {LockAttempt::Outcome::Blocked, what_is_in_the_way(path)};
}

}  // namespace zarvo
