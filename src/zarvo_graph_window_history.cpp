// The window's part in the history of sessions: the Session tab's session
// added, with a copy of its log that outlives the log store.

#include "Common/error_log.h"
#include "Common/paths.h"
#include "Common/zarvo_helper.h"
#include "Data/history_entry.h"
#include "Data/utf8.h"
#include "Session/session_caption.h"
#include "zarvo_graph_window.h"

#include <QPushButton>

#include <filesystem>

namespace zarvo {

namespace {
// Beside the history: the logs of the sessions the window added.
constexpr const char* history_logs_folder = "HistoryLogs";
}  // namespace

void ZarvoGraphWindow::add_session_to_history()
{
    const auto& review = session_tab->review();
    if (!review || !review->app || review->samples->empty()) {
        session_tab->show_history_outcome(session_text("No session to add: the Performance tab shows no app's log."));
        return;
    }
    HistoryEntry entry = history_entry_of(*review->samples, review->summary, review->incidents, review->causes);
    entry.app = markup_text(*review->app);
    entry.build = markup_text(build_from_log(*review->samples));
    entry.device = markup_text(get_device().device_name.get());
    entry.serial = markup_text(get_device().device_serial_number.get());
    const std::string app = *review->app;
    session_tab->add_history_button->setEnabled(false);
    session_tab->show_history_outcome(session_text("Adding to the history\u2026"));
    // The copy is made on the job's thread: the log store is the lock's, and
    // the UI thread never waits for it.
    history_tab->jobs.add(
        std::move(entry),
        [this](std::optional<std::int64_t> id, const std::string& error) {
            session_tab->add_history_button->setEnabled(true);
            if (id) {
                session_tab->show_history_outcome(session_text("Added to the history as session") + " " +
                                                  QString::number(*id));
                history_tab->refresh();
            } else {
                session_tab->show_history_outcome(session_text("Not added to the history:") + " " +
                                                  QString::fromStdString(error));
            }
        },
        [this, app](HistoryEntry& adding) {
            std::optional<std::filesystem::path> log;
            {
                const std::scoped_lock guard(lock);
                log = csv_reader.newest_log(app);
                if (!log)
                    return;
                const std::filesystem::path kept = get_user_dir() / history_logs_folder;
                std::filesystem::create_directories(kept);
                std::filesystem::copy_file(*log, kept / log->filename(),
                                           std::filesystem::copy_options::overwrite_existing);
                adding.log_path = path_to_utf8(kept / log->filename());
            }
        });
}

}  // namespace zarvo
