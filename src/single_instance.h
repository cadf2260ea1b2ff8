#pragma once
// One copy of the tool per account. Two copies would share the user data
// directory, the log store and the export folder, each taking the other's
// files for its own: a second copy is refused at start and asks the first to
// bring its window to the front.

#include <QLockFile>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QLocalServer;

namespace zarvo {

class SingleInstance {
public:
    // Takes the instance lock (".zarvo_performance_tool.lock" in the user
    // data directory) when no running copy holds it; a lock that names no
    // running copy is taken over, whatever it holds. One that cannot be
    // taken over (blocked()) is logged and refuses nothing.
    explicit SingleInstance(const std::filesystem::path& user_dir);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // A running copy holds the lock.
    bool refused() const { return refused_; }
    // Something that is no lock is in the lock's place: the tool runs, and
    // tells the user how to mend it (blocked_notice()).
    bool blocked() const { return blocked_; }
    const std::filesystem::path& lock_path() const { return path_; }

    // The refused copy: asks the running one to raise its window; true when
    // it answered that it did. Waits at most `timeout_ms`.
    bool ask_first_to_raise(int timeout_ms = 3000) const;

    // The running copy: `raise` runs on the UI thread at each request. Needs
    // the application object; requests are served by its event loop.
    void serve(std::function<void()> raise);

    // Lets go of the lock, as the process is about to end without unwinding.
    void release();

    // The channel's name: one per user data directory, hence per account.
    static QString channel_name(const std::filesystem::path& user_dir);

private:
    QString channel_;
    std::filesystem::path path_;
    QLockFile lock_;
    bool refused_ = false;
    bool blocked_ = false;
    std::unique_ptr<QLocalServer> server_;
};

// The refusal as the user reads it, in the user's language (title without
// a line feed).
struct RefusalNotice {
    std::string title;
    std::string text;
};
RefusalNotice already_running_notice();
// What to do about a lock that cannot be taken over, naming its file.
RefusalNotice blocked_lock_notice(const std::filesystem::path& lock_path);

}  // namespace zarvo
