/*
 * Builds the input of a Session report and writes it to a file the user picks.
 * session_report_input gathers the review's app, samples, thresholds and markers, the reference
 * log when it has samples, and the device when one is connected. save_session_report asks the
 * injected chooser for a path, offering the dialog folder plus the suggested report name, and
 * writes the report under a busy cursor. Write failures are logged and shown in a notice instead
 * of propagating, so the caller gets nothing back both on cancel and on failure.
 */
#include "Session/session_report_save.h"

#include "Common/error_log.h"
#include "Common/notice.h"
#include "Common/paths.h"
#include "Common/platform.h"
#include "Common/zarvo_helper.h"
#include "Data/errors.h"
#include "Data/utf8.h"
#include "Session/session_caption.h"
#include "Session/session_tab.h"

#include <QApplication>
#include <QFileDialog>

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// Resets the busy cursor on every way out.
class BusyCursor {
public:
    // Each BusyCursor pushes one override cursor and its destructor pops it, so the pair stays
    // balanced when write_report throws; copying is deleted because a copy would pop a second
    // time.
    BusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

QString choose_report_file_with_dialog(QWidget* parent, const QString& suggested)
{
    // The filter offers only .html and .htm names; Qt returns an empty string on cancel, which
    // save_session_report treats as no save.
    return QFileDialog::getSaveFileName(parent, session_text("Save report"), suggested,
                                        session_text("Web pages") + " (*.html *.htm)");
}

ReportInput session_report_input(const SessionReview* review, const ReferenceLog* reference)
{
    ReportInput input;
    // The app and the log file are set only when the review names an app; with no review at all,
    // samples, thresholds and markers keep ReportInput's defaults.
    if (review && review->app) {
        input.app = *review->app;
        // The local copy is gone at the next start: name the log where it lives.
        input.log_file = "/sdcard/Performance: the newest log of " + *review->app;
    }
    if (review) {
        input.samples = *review->samples;
        input.thresholds = review->thresholds;
        input.markers = *review->markers;
    }
    // A reference without samples is left out of the report entirely.
    if (reference && reference->samples)
        input.reference = ReportReference{path_to_utf8(reference->file), *reference->samples, reference->markers};
    ZarvoDevice& device = get_device();
    // Device name and serial go in only while a device is connected, but the tool version is
    // copied whatever the status.
    if (device.device_connect_status == ZARVO_DEVICE_STATUS::Connected)
        input.device = ReportDevice{device.device_name.get(), device.device_serial_number.get()};
    input.tool_version = device.tools_version;
    return input;
}

std::optional<fs::path> save_session_report(QWidget* parent, const ReportInput& input,
                                            const ChooseReportFile& choose)
{
    // Declared outside the try so the catch-all can still name the chosen file; it stays empty
    // when the failure came before a file was chosen.
    fs::path file;
    try {
        const fs::path suggested = dialog_start_dir() / path_from_utf8(suggested_report_name(input));
        // With no chooser set, the empty result is handled like a cancel.
        const QString chosen = choose ? choose(parent, QString::fromStdString(path_to_utf8(suggested))) : QString();
        if (chosen.isEmpty())
            return std::nullopt;
        file = path_from_utf8(chosen.toStdString());
        // The busy cursor covers only the write, not the dialog before it.
        const BusyCursor busy;
        write_report(file, input);
        return file;
    } catch (const FileWriteError& error) {
        // The notice is built from the path and reason the FileWriteError carries, while the full
        // error report goes to the log.
        set_log_text(error_report(error));
        std::string text = text_of("The report cannot be written.") + '\n';
        text += labelled("File:", path_to_utf8(error.path())) + '\n';
        text += error.reason() + '\n';
        show_notice(text_of("Report"), text);
    } catch (...) {
        set_log_text(error_report(std::current_exception()));
        std::string text = text_of("The report cannot be written.") + '\n';
        if (!file.empty())
            text += labelled("File:", path_to_utf8(file)) + '\n';
        show_notice(text_of("Report"), text);
    }
    return std::nullopt;
}

}  // namespace zarvo
