// Refresh (discarding the local copies of the logs) and export (copying the
// headset's logs into the user's folder).

#include "zarvo_graph_window.h"

#include "Common/error_log.h"
#include "Common/errors.h"
#include "Common/paths.h"
#include "Common/file_manager.h"
#include "Common/zarvo_helper.h"

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QProgressDialog>

#include <thread>

namespace zarvo {
namespace {

// Deletes every file below `folder` whose name ends in ".csv" (exactly, case
// included), top-down; folders and other files stay. Stops at the first
// failure.
void delete_exported_logs(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    std::error_code code;
    const fs::recursive_directory_iterator end;
    for (fs::recursive_directory_iterator entry(folder, code); !code && entry != end; entry.increment(code)) {
        if (entry->is_directory() || !path_to_utf8(entry->path().filename()).ends_with(".csv"))
            continue;
        if (!fs::remove(entry->path(), code) && code)
            throw_system_error(code, "cannot delete " + path_to_utf8(entry->path()));
    }
    if (code)
        throw_system_error(code, "cannot list " + path_to_utf8(folder));
}

}  // namespace

void ZarvoGraphWindow::refresh_csv()
{
    try {
        ++live_workers_;
        std::thread([this] {
            refresh_csv_thread();
            --live_workers_;
        }).detach();
    } catch (...) {
        --live_workers_;
        set_log_text(error_report(std::current_exception()));
    }
}

void ZarvoGraphWindow::refresh_csv_thread()
{
    try {
        const std::scoped_lock guard(lock);
        delete_csv_files();
    } catch (...) {
        report_file_failure(std::current_exception());
    }
}

void ZarvoGraphWindow::export_csv_files()
{
    // A pull can take many seconds. It runs beside the UI thread while a modal
    // busy box keeps the window painted and takes no input, so the steps stay
    // in order and the user cannot start anything else meanwhile.
    QProgressDialog busy("Exporting the performance logs...", QString(), 0, 0, root);
    busy.setWindowTitle("Export CSV");
    busy.setWindowModality(Qt::ApplicationModal);
    busy.setCancelButton(nullptr);
    busy.setMinimumDuration(0);
    busy.show();

    QEventLoop waiting;
    std::exception_ptr failure;
    std::thread steps([&] {
        try {
            if (get_device().device_connect_status == ZARVO_DEVICE_STATUS::Connected) {
                const auto export_folder = get_user_dir() / "ExportCSV";
                if (std::filesystem::exists(export_folder))
                    delete_exported_logs(export_folder);
                else
                    create_directory_one_level(export_folder);
                adb.export_csv(export_folder);
            }
            open_in_file_manager(get_user_dir());
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&waiting, &QEventLoop::quit, Qt::QueuedConnection);
    });
    waiting.exec();
    steps.join();  // it has already finished: it posted the quit as its last act
    busy.close();

    if (failure)
        report_file_failure(failure);
}

}  // namespace zarvo
