// The window's part in the history of sessions: the Session tab's session
// added, with its samples kept as a log of their own, since the log store
// goes at the next start.

#include "Common/error_log.h"
#include "Common/paths.h"
#include "export_folder.h"
#include "Common/zarvo_helper.h"
#include "Data/history_entry.h"
#include "Data/log_writer.h"
#include "Data/utf8.h"
#include "Session/session_caption.h"
#include "zarvo_graph_window.h"

#include <QLabel>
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
    for (const StretchSummary& stretch : review->stretches)
        entry.stretches[markup_text(stretch.stretch.name)] = key_values_of(stretch.summary);
    // Named as the headset names its logs: the first time stamp, the app.
    const std::string name =
        std::to_string(review->samples->front().timeStamp) + "-" + *review->app + "-performance.csv";
    session_tab->add_history_button->setEnabled(false);
    session_tab->show_history_outcome(session_text("Adding to the history\u2026"));
    // The log is written on the job's thread from the review's own samples,
    // which no one changes: neither the lock nor the window is needed there.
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
        [samples = review->samples, name](HistoryEntry& adding) {
            const std::filesystem::path folder = get_user_dir() / history_logs_folder;
            std::filesystem::create_directories(folder);
            const std::filesystem::path log = folder / path_from_utf8(name);
            write_log_file(log, *samples);
            adding.log_path = path_to_utf8(log);
        });
}

void ZarvoGraphWindow::add_exported_to_history()
{
    history_tab->status_label->setText(session_text("Adding the exported sessions to the history\u2026"));
    history_tab->jobs.add_logs(get_export_dir() / "Performance", markup_text(get_device().device_name.get()),
                               markup_text(get_device().device_serial_number.get()),
                               [this](std::size_t added, const std::string& problems) {
                                   history_tab->refresh();
                                   if (!problems.empty())
                                       set_log_text("History: of the exported sessions " + std::to_string(added) +
                                                    " were added; " + problems);
                               });
}

}  // namespace zarvo
