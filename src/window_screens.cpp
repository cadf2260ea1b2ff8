/*
 * Connects a ScreenRecorder to the window through hooks. They grab the headset's screen over adb,
 * report whether adb is connected, and place pictures under the user folder's Screens/<log name>.
 * They also read a steady clock and pass each capture list to the Session tab on the UI thread.
 * make_controls builds the capture checkbox and interval box, and any change to either pushes new
 * settings to the recorder. samples_read passes the newest timestamps of each re-read to the
 * recorder. stop waits for the recorder while the UI thread keeps handling events.
 */
#include "window_screens.h"

#include "Common/adb_commands.h"
#include "Common/paths.h"
#include "Common/ui_thread.h"
#include "Data/utf8.h"
#include "Session/session_caption.h"
#include "zarvo_graph_window.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QSpinBox>
#include <QWidget>

#include <algorithm>
#include <future>

namespace zarvo {

WindowScreens::WindowScreens(ZarvoGraphWindow& window)
    : recorder(ScreenRecorder::Hooks{
          .grab = [&window] { return window.adb.execute_binary_command(adb_commands::capture_screen(window.adb.adb)); },
          .connected = [&window] { return window.adb.isconnected.load(); },
          .folder_for = [](const std::string& log) { return get_user_dir() / "Screens" / path_from_utf8(log); },
          .now = [] { return steady_seconds(); },
          .on_list =
              [&window](const std::filesystem::path& folder, const CaptureList& list) {
                  run_on_ui_thread([&] {
                      // session_tab is checked, as the window may hold none when the list arrives.
                      if (window.session_tab)
                          window.session_tab->show_captures(folder, list);
                  });
              },
      }),
      window_(window)
{
}

QWidget* WindowScreens::make_controls(QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 4, 10, 4);
    capture_box = new QCheckBox(session_text("Capture screen"), row);
    capture_box->setChecked(false);
    interval_box = new QSpinBox(row);
    interval_box->setRange(1, 600);
    interval_box->setValue(default_capture_seconds);
    interval_box->setSuffix(session_text(" s"));
    interval_box->setToolTip(session_text("Seconds between two pictures of the headset's screen"));
    layout->addWidget(capture_box);
    layout->addWidget(interval_box);
    layout->addStretch(1);
    QObject::connect(capture_box, &QCheckBox::toggled, row, [this] { apply_settings(); });
    QObject::connect(interval_box, &QSpinBox::valueChanged, row, [this] { apply_settings(); });
    return row;
}

void WindowScreens::apply_settings()
{
    // Starts from the recorder's current settings, so any field other than enabled and interval
    // keeps its value.
    CaptureSettings settings = recorder.settings();
    settings.enabled = capture_box->isChecked();
    settings.interval = std::chrono::seconds(interval_box->value());
    recorder.set_settings(settings);
}

void WindowScreens::stop()
{
    // The recorder may be handing a list to the UI thread: serve it meanwhile.
    auto stopped = std::async(std::launch::async, [this] { recorder.stop(); });
    // Checks every millisecond and handles up to 5 ms of events per round until recorder.stop()
    // has returned on its own thread.
    while (stopped.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void WindowScreens::samples_read(const std::string& log, const std::vector<ZarvoData>& samples, double pulled_at)
{
    SeenSamples seen;
    seen.log = log;
    seen.count = samples.size();
    seen.pulled_at = pulled_at;
    // Keeps the newest seen_stamps_kept timestamps at most; e.g. with 3 kept and 10 samples,
    // indices 7 to 9 are copied, and with no samples, none.
    const std::size_t kept = std::min(samples.size(), seen_stamps_kept);
    for (std::size_t i = samples.size() - kept; i < samples.size(); ++i)
        seen.last_stamps.push_back(samples[i].timeStamp);
    recorder.samples_seen(std::move(seen));
}

}  // namespace zarvo
