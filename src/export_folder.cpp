#include "export_folder.h"

#include "Common/error_log.h"
#include "Common/paths.h"
#include "Data/errors.h"
#include "Data/utf8.h"
#include "lock_file.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace zarvo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kept_files = "files";
constexpr const char* pulling_mark = "pulling";
constexpr const char* succeeded_mark = "succeeded";

// What lies below a folder, as paths relative to it, each list sorted so
// that a folder comes before what it holds.
struct Tree {
    std::vector<fs::path> folders;
    std::vector<fs::path> files;  // everything that is not a folder
};

Tree walk(const fs::path& root)
{
    Tree tree;
    std::error_code code;
    const fs::recursive_directory_iterator end;
    for (fs::recursive_directory_iterator entry(root, code); !code && entry != end; entry.increment(code)) {
        std::error_code ignored;
        const bool folder = entry->is_directory(ignored);
        const bool link = entry->is_symlink(ignored);
        // A link to a folder is not followed, and is neither ours to keep
        // nor to remove.
        if (folder && !link)
            tree.folders.push_back(entry->path().lexically_relative(root));
        else if (!folder)
            tree.files.push_back(entry->path().lexically_relative(root));
    }
    if (code)
        throw_system_error(code, "cannot list " + path_to_utf8(root));
    std::sort(tree.folders.begin(), tree.folders.end());
    std::sort(tree.files.begin(), tree.files.end());
    return tree;
}

bool is_csv(const fs::path& file)
{
    // Exact and case-sensitive: "kept.CSV" is not one.
    return path_to_utf8(file.filename()).ends_with(".csv");
}

bool present(const fs::path& path)
{
    std::error_code code;
    const bool exists = fs::exists(fs::symlink_status(path, code));
    if (code && code != std::errc::no_such_file_or_directory)
        throw_system_error(code, "cannot look at " + path_to_utf8(path));
    return exists;
}

std::atomic<ExportRename> export_rename{nullptr};

// The passing name of a file copied across file systems until it is whole.
constexpr const char* part_suffix = ".zarvo-part";

bool is_part(const fs::path& file)
{
    return path_to_utf8(file.filename()).ends_with(part_suffix);
}

void rename_file(const fs::path& from, const fs::path& to, std::error_code& code)
{
    if (const ExportRename seam = export_rename.load())
        seam(from, to, code);
    else
        fs::rename(from, to, code);
}

// A rename cannot cross file systems (the export folder may be a link to
// another disk): the file is copied under a passing name beside its place,
// renamed into it, and only then is the original removed, so that a crash
// at any point leaves it at least once.
void copy_then_remove(const fs::path& from, const fs::path& to, std::error_code& code)
{
    fs::path part = to;
    part += part_suffix;
    fs::copy_file(from, part, fs::copy_options::overwrite_existing, code);
    if (!code) {
        std::error_code ignored;  // the time is a courtesy; the bytes are what counts
        fs::last_write_time(part, fs::last_write_time(from, ignored), ignored);
        fs::rename(part, to, code);
    }
    if (code) {
        std::error_code ignored;
        fs::remove(part, ignored);
        return;
    }
    fs::remove(from, code);
}

void move(const fs::path& from, const fs::path& to, const char* what)
{
    std::error_code code;
    fs::create_directories(to.parent_path(), code);
    if (!code)
        rename_file(from, to, code);
    if (code == std::errc::cross_device_link) {
        code.clear();
        copy_then_remove(from, to, code);
    }
    if (code)
        throw_system_error(code, std::string("cannot ") + what + " " + path_to_utf8(from) + " to " +
                                     path_to_utf8(to));
}

bool same_bytes(const fs::path& one, const fs::path& other)
{
    std::ifstream a(one, std::ios::binary);
    std::ifstream b(other, std::ios::binary);
    if (!a || !b)
        return false;
    return std::equal(std::istreambuf_iterator<char>(a), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(b), std::istreambuf_iterator<char>());
}

void remove_file(const fs::path& file)
{
    std::error_code code;
    if (!fs::remove(file, code) && code)
        throw_system_error(code, "cannot remove " + path_to_utf8(file));
}

void remove_tree(const fs::path& folder)
{
    std::error_code code;
    fs::remove_all(folder, code);
    if (code)
        throw_system_error(code, "cannot remove " + path_to_utf8(folder));
}

// Written under another name and then renamed, so that a crash never leaves
// a mark that says less than it should.
void write_mark(const fs::path& mark, const std::string& content)
{
    fs::path part = mark;
    part += ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.close();
        if (!out)
            throw OSError("cannot write " + path_to_utf8(part));
    }
    std::error_code code;
    fs::rename(part, mark, code);
    if (code)
        throw_system_error(code, "cannot write " + path_to_utf8(mark));
}

// Folder names may hold line feeds, never a NUL: one NUL ends each name.
std::string folder_list(const std::vector<fs::path>& folders)
{
    std::string text;
    for (const auto& folder : folders)
        text += path_to_utf8(folder) + '\0';
    return text;
}

std::set<fs::path> read_folder_list(const fs::path& mark)
{
    std::ifstream in(mark, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        throw OSError("cannot read " + path_to_utf8(mark));
    std::set<fs::path> folders;
    for (std::size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
        folders.insert(path_from_utf8(text.substr(start, end - start)));
    return folders;
}

}  // namespace

fs::path get_export_dir()
{
    return get_user_dir() / "ExportCSV";
}

namespace {

// ".ExportCSV-kept" beside "ExportCSV": hidden, and plainly the tool's.
fs::path aside_name(const fs::path& export_dir)
{
    std::string name = ".";
    name += path_to_utf8(export_dir.filename());
    name += "-kept";
    return path_from_utf8(name);
}

// ".ExportCSV.lock" beside "ExportCSV", or beside the folder it links to:
// two accounts whose links lead to one folder export into the same files.
fs::path lock_path(const fs::path& export_dir)
{
    std::error_code code;
    fs::path folder = fs::weakly_canonical(export_dir, code);
    if (code || !folder.has_filename())
        folder = export_dir;
    return folder.parent_path() / path_from_utf8("." + path_to_utf8(folder.filename()) + ".lock");
}

}  // namespace

KeptExport::KeptExport(fs::path export_dir)
    : export_dir_(std::move(export_dir)), aside_dir_(export_dir_.parent_path() / aside_name(export_dir_))
{
}

void KeptExport::set_aside() const
{
    settle();
    create_directory_one_level(export_dir_);
    const Tree before = walk(export_dir_);
    create_directory_one_level(aside_dir_);
    create_directory_one_level(aside_dir_ / kept_files);
    for (const auto& file : before.files)
        if (is_csv(file))
            move(export_dir_ / file, aside_dir_ / kept_files / file, "set aside");
    write_mark(aside_dir_ / pulling_mark, folder_list(before.folders));
}

void KeptExport::keep_pulled() const
{
    write_mark(aside_dir_ / succeeded_mark, {});
    settle();
}

bool KeptExport::pull_succeeded() const
{
    return present(aside_dir_ / succeeded_mark);
}

void KeptExport::settle() const
{
    if (!present(aside_dir_))
        return;
    const fs::path kept = aside_dir_ / kept_files;
    if (present(aside_dir_ / succeeded_mark)) {
        // The kept files go first: until they are gone the mark must stay.
        remove_tree(kept);
        remove_tree(aside_dir_);
        return;
    }
    if (present(aside_dir_ / pulling_mark)) {
        // Every ".csv" in the export folder is the pull's; the mark goes only
        // once they are gone, as the kept files may then come back.
        const std::set<fs::path> folders_before = read_folder_list(aside_dir_ / pulling_mark);
        if (present(export_dir_)) {
            const Tree pulled = walk(export_dir_);
            for (const auto& file : pulled.files)
                if (is_csv(file))
                    remove_file(export_dir_ / file);
            // Deepest first, so that a folder is empty once what it held is gone.
            for (auto folder = pulled.folders.rbegin(); folder != pulled.folders.rend(); ++folder) {
                std::error_code code;
                if (!folders_before.contains(*folder) && fs::is_empty(export_dir_ / *folder, code) && !code)
                    remove_file(export_dir_ / *folder);
            }
        }
        remove_file(aside_dir_ / pulling_mark);
    }
    if (present(kept)) {
        for (const auto& file : walk(kept).files) {
            // A copy aside cut off before its rename: the original is in place.
            if (is_part(file))
                continue;
            const fs::path place = export_dir_ / file;
            // A copy back cut off before its rename leaves its passing name.
            fs::path part = place;
            part += part_suffix;
            if (present(part))
                remove_file(part);
            // A copy across file systems cut off before its original went:
            // the same bytes are in place already.
            if (present(place) && same_bytes(kept / file, place)) {
                remove_file(kept / file);
                continue;
            }
            if (present(place))
                throw OSError("cannot put " + path_to_utf8(kept / file) + " back: " + path_to_utf8(place) +
                              " is in the way");
            move(kept / file, place, "put back");
        }
    }
    remove_tree(aside_dir_);
}

void set_export_rename(ExportRename rename)
{
    export_rename = rename;
}

ExportFolderLock::ExportFolderLock(const fs::path& export_dir)
    : path_(lock_path(export_dir)), file_(QString::fromStdString(path_to_utf8(path_)))
{
    LockAttempt attempt = take_lock(file_, path_);
    busy_ = attempt.outcome == LockAttempt::Outcome::Held;
    if (attempt.outcome == LockAttempt::Outcome::Blocked)
        blocked_reason_ = attempt.reason.empty() ? "it cannot be written" : std::move(attempt.reason);
}

void settle_interrupted_export()
{
    try {
        const fs::path export_dir = get_export_dir();
        // An export that runs now is not cut off: its folder is its own.
        const ExportFolderLock lock(export_dir);
        if (lock.busy())
            return;
        if (lock.blocked()) {
            set_log_text("cannot lock the export folder " + path_to_utf8(export_dir) + " to put back what an "
                         "export left: " + path_to_utf8(lock.path()) + ": " + lock.blocked_reason());
            return;
        }
        KeptExport(export_dir).settle();
    } catch (...) {
        set_log_text(error_report(std::current_exception()));
    }
}

}  // namespace zarvo
