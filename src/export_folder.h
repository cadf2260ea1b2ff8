#pragma once
// The export folder, and the earlier export that an export keeps aside until
// its pull has succeeded. No widgets: the steps run beside the UI thread, and
// at start-up before the window exists.

#include <QLockFile>

#include <filesystem>
#include <string>
#include <system_error>

namespace zarvo {

// <user data directory>/ExportCSV; the user data directory is created when
// missing (a failure to create it is passed on).
std::filesystem::path get_export_dir();

// Keeps the earlier export's ".csv" files aside while a pull replaces them,
// so that a failed pull, or a tool that ends or crashes meanwhile, never
// leaves the user with less than before. The files are renamed (cheap, and
// whole or not at all per file) into a hidden sibling of the export folder,
// at their paths relative to the export folder; across file systems they
// are copied, and the originals removed once the copy is whole.
// Files whose names do not end in ".csv" are never touched.
//
// What the sibling holds says how far an export came, so that settle() can
// finish it after a crash as well:
//   files/     the kept files
//   pulling    present once every ".csv" in the export folder is the pull's;
//              lists the folders that were there before the pull
//   succeeded  present once the pull has succeeded: the kept files go
class KeptExport {
public:
    explicit KeptExport(std::filesystem::path export_dir);

    const std::filesystem::path& export_dir() const { return export_dir_; }
    const std::filesystem::path& aside_dir() const { return aside_dir_; }

    // Settles what an earlier export left, creates the export folder (one
    // level) when missing, moves every ".csv" below it aside and marks it
    // ready for the pull. Throws at the first failure; what was moved stays
    // aside until settle().
    void set_aside() const;
    // The pull succeeded: the kept files go.
    void keep_pulled() const;
    // keep_pulled() marked the pull as succeeded: what remains aside goes at
    // the next settle().
    bool pull_succeeded() const;
    // Finishes what an export left. After a pull that succeeded the kept
    // files go; otherwise every ".csv" that the pull wrote and every folder
    // it made that is empty then go, and the kept files return to their
    // places. Nothing when no export left anything. Throws at the first
    // failure and leaves the rest for the next call, which picks it up.
    void settle() const;

private:
    std::filesystem::path export_dir_;
    std::filesystem::path aside_dir_;
};

// One export at a time per export folder, whatever the process or account: a
// lock file beside the folder that the export folder resolves to (".ExportCSV.lock"
// beside "ExportCSV"; ".NAME.lock" beside a folder NAME that "ExportCSV" links
// to, so that every link to one folder shares its lock), held for the whole
// export and removed with it. A lock that names no running process is taken
// over, whatever it holds.
class ExportFolderLock {
public:
    // Takes the lock when it is free; busy() when another export holds it,
    // blocked() when something that is no lock is in its place.
    explicit ExportFolderLock(const std::filesystem::path& export_dir);
    ExportFolderLock(const ExportFolderLock&) = delete;
    ExportFolderLock& operator=(const ExportFolderLock&) = delete;

    bool busy() const { return busy_; }
    bool blocked() const { return !blocked_reason_.empty(); }
    // What is in the lock's place, for the error log.
    const std::string& blocked_reason() const { return blocked_reason_; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    QLockFile file_;
    bool busy_ = false;
    std::string blocked_reason_;
};

// The rename that sets files aside and puts them back. Tests put one in
// place that fails (say, as across file systems); nullptr restores
// std::filesystem::rename. A rename that fails with EXDEV is done as a copy,
// then a removal of the original.
using ExportRename = void (*)(const std::filesystem::path& from, const std::filesystem::path& to,
                              std::error_code& code);
void set_export_rename(ExportRename rename);

// Settles what an export cut off by a crash or a signal left in the export
// folder. A failure goes to the error log; the next export tries again.
void settle_interrupted_export();

}  // namespace zarvo
