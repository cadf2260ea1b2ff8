#pragma once
// Reading a reference log for the Session tab, on a worker that never touches
// a widget nor the reader itself: it leaves its result in a state it shares
// with the reader, which the UI thread looks at a few times a second. So a
// read that hangs (a file on a share that stopped answering) can be left to
// itself: the tab goes on, and the worker finishes, or not, on its own.

#include "Data/log_stream.h"
#include "Data/session_markers.h"
#include "Data/session_summary.h"
#include "Data/zarvo_data.h"

#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace zarvo {

// A reference that was read without a fault but holds no sample.
class NoSamplesError : public ValueError {
public:
    using ValueError::ValueError;
    const char* kind() const noexcept override { return "NoSamplesError"; }
};

class ReferenceReader {
public:
    struct Result {
        enum class End {
            read,       // samples and summary are set
            failed,     // failure says why
            cancelled,  // by the user
            stalled,    // the open or a read did not come back; the worker was left to itself
        };
        End end = End::failed;
        std::filesystem::path file;
        std::shared_ptr<const std::vector<ZarvoData>> samples = {};
        SessionSummary summary = {};
        std::vector<Marker> markers = {};  // from the file beside it, or the one the window keeps
        std::vector<StretchSummary> stretches = {};  // of its markers
        std::exception_ptr failure = {};
    };
    // The read itself, on the worker; stream_log_file by default.
    using Read = std::function<std::vector<ZarvoData>(const std::filesystem::path&, const ReadProgress&)>;
    using Done = std::function<void(Result)>;

    struct Timing {
        std::chrono::milliseconds progress_after{1000};  // a longer read shows its progress
        std::chrono::milliseconds stall_limit{5000};     // no sign of life from the open or a read
        std::chrono::milliseconds poll{50};              // how often the UI thread looks
    };

    // `done` runs on the UI thread once a read has ended, however it ended.
    ReferenceReader(QWidget* parent, Done done);
    // A read under way is left to itself; its result is dropped.
    ~ReferenceReader();
    ReferenceReader(const ReferenceReader&) = delete;
    ReferenceReader& operator=(const ReferenceReader&) = delete;

    // Starts reading `file`; nothing while a read is under way.
    void start(const std::filesystem::path& file);
    // Ends the read under way at once, as cancelled; the worker stops at its
    // next piece.
    void cancel();
    bool busy() const { return shared_ != nullptr; }
    // The progress dialog while it shows, else null.
    QProgressDialog* progress_dialog() const { return dialog_; }

    // Tests put their own read and shorter times here.
    Read read;
    Timing timing;

private:
    struct Shared;

    void look();
    void finish(Result result);

    QWidget* parent_;
    Done done_;
    // Children of the parent, which may go before or after this reader.
    QPointer<QTimer> timer_;
    QPointer<QProgressDialog> dialog_;
    std::shared_ptr<Shared> shared_;
    std::filesystem::path file_;
    std::chrono::steady_clock::time_point started_;
};

// Why a reference log was refused, in the user's language, line by line:
// what happened, the file, and where in it (line, column, cell) when the
// failure says so.
std::string reference_failure_text(const ReferenceReader::Result& result, std::chrono::milliseconds stall_limit);

}  // namespace zarvo
