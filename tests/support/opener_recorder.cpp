/*
 * Puts links named xdg-open and open to the build's record_args tool in a fresh folder at the
 * front of PATH, and sets ZARVO_RECORD_FILE so each run is logged to runs.txt there. The
 * destructor restores PATH, unsetting it if it was unset, and removes the folder.
 */
#include "support/opener_recorder.h"

#include "support/temp_dir.h"
#include "support/temp_home.h"

#include <cstdlib>
#include <sstream>

namespace zarvo::test {

OpenerRecorder::OpenerRecorder()
{
    dir_ = make_temp_dir("zarvo-opener");
    const auto recorder = std::filesystem::path(ZARVO_BUILD_DIR) / "record_args";
    for (const char* name : {"xdg-open", "open"})
        std::filesystem::create_symlink(recorder, dir_ / name);
    if (const char* path = std::getenv("PATH"))
        old_path_ = path;
    // With PATH "/usr/bin" the result is "<dir>:/usr/bin"; with no PATH, the folder alone.
    set_env("PATH", dir_.string() + (old_path_ ? ":" + *old_path_ : ""));
    set_env("ZARVO_RECORD_FILE", (dir_ / "runs.txt").string());
}

OpenerRecorder::~OpenerRecorder()
{
    set_env("PATH", old_path_);
    set_env("ZARVO_RECORD_FILE", std::nullopt);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::vector<std::vector<std::string>> OpenerRecorder::runs() const
{
    std::vector<std::vector<std::string>> out;
    std::istringstream lines(read_file(dir_ / "runs.txt"));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> args;
        std::istringstream fields(line);
        std::string field;
        // The first tab-separated field is dropped, so a run with no arguments gives an empty
        // list.
        std::getline(fields, field, '\t');  // the program itself
        while (std::getline(fields, field, '\t'))
            args.push_back(field);
        out.push_back(args);
    }
    return out;
}

}  // namespace zarvo::test
