/*
 * Reads a reference log on a detached worker thread while a QTimer on the UI thread polls the
 * state they share. The worker reports progress and liveness through atomics, then publishes its
 * result and sets `finished`. `look` turns that into a Result, or ends the read as stalled or
 * cancelled without waiting for the worker. `finish` always drops the reader's share, stops
 * polling, removes the dialog and calls `done`. `reference_failure_text` then words any refusal
 * for the user.
 */
#include "Session/reference_reader.h"

#include "Common/messages.h"
#include "Data/log_parser.h"
#include "Data/utf8.h"
#include "Session/session_caption.h"
#include "marker_keeper.h"

#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <thread>
#include <utility>

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The tick count fits in an atomic int64, which lets the worker store a time point without a lock.
std::int64_t now_ticks()
{
    return Clock::now().time_since_epoch().count();
}

// The default `read` is the streaming parser, wrapped so that it matches the `Read` signature.
std::vector<ZarvoData> read_whole_stream(const fs::path& file, const ReadProgress& progress)
{
    return stream_log_file(file, progress);
}

}  // namespace

// What the worker and the reader share. The worker writes the result, then
// sets `finished`; the reader reads the result only once it sees it set.
struct ReferenceReader::Shared {
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> reading{true};  // false once the file is read and only the summary is left
    // `done` and `total` are the parser's progress figures, used only for the dialog's percentage.
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> total{0};
    // This starts at creation, so a worker that never returns from opening the file is also caught
    // as a stall.
    std::atomic<std::int64_t> last_sign{now_ticks()};  // of life: the open, or a piece read
    std::shared_ptr<const std::vector<ZarvoData>> samples;
    SessionSummary summary;
    std::vector<Marker> markers;
    std::vector<StretchSummary> stretches;
    std::exception_ptr failure;
};

ReferenceReader::ReferenceReader(QWidget* parent, Done done)
    : read(read_whole_stream), parent_(parent), done_(std::move(done)), timer_(new QTimer(parent))
{
    // With `parent` as the context, the connection ends when the parent goes.
    QObject::connect(timer_, &QTimer::timeout, parent, [this] { look(); });
}

ReferenceReader::~ReferenceReader()
{
    // Setting `stop` makes the worker's next progress call return false. The worker itself is not
    // waited for.
    if (shared_)
        shared_->stop = true;
    delete dialog_;
    delete timer_;
}

void ReferenceReader::start(const fs::path& file)
{
    // A second start while one read is under way is ignored, since `shared_` is only cleared by
    // `finish`.
    if (shared_)
        return;
    auto shared = std::make_shared<Shared>();
    // The worker owns its share and its own copy of the read: once started it
    // needs nothing of this reader, which may be gone before it ends.
    std::thread([shared, file, read_file = read] {
        try {
            // Each piece read refreshes the sign of life. Returning false once `stop` is set asks
            // the parser to abandon the read.
            const ReadProgress progress = [&shared](std::uint64_t done, std::uint64_t total) {
                shared->done = done;
                shared->total = total;
                shared->last_sign = now_ticks();
                return !shared->stop.load();
            };
            auto samples = read_file(file, progress);
            // Cleared before the summary work, because the stall check only applies while the file
            // is being read.
            shared->reading = false;
            // An empty log is turned into a failure inside the try, so it reaches the reader like
            // any other error.
            if (samples.empty())
                throw NoSamplesError(path_to_utf8(file) + " holds no samples");
            shared->samples = std::make_shared<const std::vector<ZarvoData>>(std::move(samples));
            shared->summary = summarize_session(*shared->samples);
            shared->markers = markers_for_log_file(file);
            shared->stretches =
                summarize_stretches(place_markers(shared->markers, *shared->samples), *shared->samples);
        } catch (...) {
            shared->failure = std::current_exception();
        }
        // The release store publishes every write above it to the acquire load in `look`. It runs
        // on both success and failure.
        shared->finished.store(true, std::memory_order_release);
    }).detach();
    shared_ = std::move(shared);
    file_ = file;
    started_ = Clock::now();
    // `timer_` is a QPointer, so it is null if the parent has already deleted the timer.
    if (timer_)
        timer_->start(timing.poll);
}

void ReferenceReader::cancel()
{
    if (!shared_)
        return;
    shared_->stop = true;
    // The result is reported as cancelled at once. The worker may still run until its next
    // progress call.
    finish(Result{.end = Result::End::cancelled, .file = file_});
}

void ReferenceReader::look()
{
    if (!shared_)
        return;
    const Shared& shared = *shared_;
    // Only after this acquire load is it safe to read the non-atomic fields of the shared state.
    if (shared.finished.load(std::memory_order_acquire)) {
        Result result{.file = file_,
                      .samples = shared.samples,
                      .summary = shared.summary,
                      .markers = shared.markers,
                      .stretches = shared.stretches,
                      .failure = shared.failure};
        result.end = Result::End::read;
        if (result.failure)
            result.end = is_kind<ReadCancelled>(result.failure) ? Result::End::cancelled : Result::End::failed;
        finish(std::move(result));
        return;
    }
    const auto now = Clock::now();
    const auto quiet = now - Clock::time_point(Clock::duration(shared.last_sign.load()));
    // This check applies only while reading. With the default 5000 ms limit, 5.05 s without a
    // piece ends the read as stalled and leaves the worker to itself.
    if (shared.reading && quiet > timing.stall_limit) {
        shared_->stop = true;
        finish(Result{.end = Result::End::stalled, .file = file_});
        return;
    }
    // A read shorter than `progress_after` (one second by default) never shows a dialog.
    if (now - started_ < timing.progress_after)
        return;
    if (!dialog_) {
        dialog_ = new QProgressDialog(QString::fromStdString(text_of("Reading the reference log\u2026")),
                                      QString::fromStdString(text_of("Cancel")), 0, 100, parent_);
        dialog_->setWindowModality(Qt::WindowModal);
        dialog_->setMinimumDuration(0);
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        // The dialog's Cancel button goes through `cancel`, so the result is reported the same
        // way.
        QObject::connect(dialog_, &QProgressDialog::canceled, parent_, [this] { cancel(); });
        dialog_->show();
    }
    const std::uint64_t total = shared.total;
    // The value is a percentage capped at 100: done = 30 of total = 120 gives 25. A total of zero,
    // before the first piece, gives 0.
    dialog_->setValue(total == 0 ? 0 : static_cast<int>(std::min<std::uint64_t>(100, shared.done * 100 / total)));
}

void ReferenceReader::finish(Result result)
{
    // The worker keeps its share as long as it runs; this reader lets go of it.
    shared_.reset();
    if (timer_)
        timer_->stop();
    if (dialog_) {
        dialog_->hide();
        // The dialog is deleted later, because this may run inside its own `canceled` signal.
        dialog_->deleteLater();
        dialog_ = nullptr;
    }
    if (done_)
        done_(std::move(result));
}

std::string reference_failure_text(const ReferenceReader::Result& result, std::chrono::milliseconds stall_limit)
{
    using End = ReferenceReader::Result::End;
    const std::string file = path_to_utf8(result.file);
    std::vector<std::string> lines;
    if (result.end == End::stalled) {
        // The seconds are rounded up, so 5000 ms shows as 5 and 5500 ms as 6.
        const std::string seconds = std::to_string((stall_limit.count() + 999) / 1000);
        const std::string waited = filled_in(
            text_of("The reference log did not answer within %1 seconds; the reading was abandoned."), {seconds});
        lines = {text_of("The reference log cannot be read."), labelled("File:", file), waited};
    } else {
        // Rethrowing lets each known error kind pick its own wording. The more specific handlers
        // come before std::exception.
        try {
            std::rethrow_exception(result.failure);
        } catch (const LogFormatError& error) {
            lines.push_back(text_of("The reference log cannot be read."));
            lines.push_back(labelled("File:", error.file()));
            lines.push_back(labelled("Line:", std::to_string(error.line())));
            if (error.column() > 0) {
                const std::size_t column = error.column();
                // Columns are counted from 1. A column beyond the known names is shown by number
                // alone.
                std::string name =
                    column <= log_column_names.size() ? std::string(log_column_names[column - 1]) : "";
                lines.push_back(labelled("Column:", std::to_string(column) + (name.empty() ? "" : " (" + name + ")")));
                lines.push_back(labelled("Cell:", "\"" + shown_cell(error.cell()) + "\""));
                lines.push_back(text_of("The cell does not hold a value of the column's kind."));
            } else {
                // A column of 0 marks a decoding failure. The offending byte is the cell's first
                // byte, or 0 when the cell is empty.
                const auto byte = static_cast<unsigned char>(error.cell().empty() ? 0 : error.cell()[0]);
                lines.push_back(
                    labelled("A byte cannot be decoded in the workstation's text encoding:", byte_text(byte)));
            }
        } catch (const LogLineTooLongError& error) {
            lines = {text_of("The reference log cannot be read."), labelled("File:", file),
                     labelled("Line:", std::to_string(error.line())),
                     text_of("A line is longer than any row of a performance log: this is not a performance log.")};
        } catch (const NoSamplesError&) {
            lines = {text_of("The reference log cannot be read."), labelled("File:", file),
                     text_of("The reference log holds no samples: it has no row after the header.")};
        } catch (const NotRegularFileError&) {
            lines = {text_of("The reference log cannot be opened."), labelled("File:", file),
                     text_of("The reference log is not a regular file.")};
        } catch (const PermissionError&) {
            lines = {text_of("The reference log cannot be opened."), labelled("File:", file),
                     text_of("You may not read this file.")};
        } catch (const FileNotFoundError&) {
            lines = {text_of("The reference log cannot be opened."), labelled("File:", file),
                     text_of("The file does not exist.")};
        } catch (const std::exception& error) {
            lines = {text_of("The reference log cannot be read."), labelled("File:", file), error.what()};
        } catch (...) {
            // The error log holds the report; the user learns what and where.
            lines = {text_of("The reference log cannot be read."), labelled("File:", file)};
        }
    }
    std::string text;
    for (const std::string& line : lines)
        text += line + '\n';
    return text;
}

}  // namespace zarvo
