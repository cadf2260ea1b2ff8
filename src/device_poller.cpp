/*
 * Each pass first holds the window's lock while it pulls the headset's logs into the temp folder,
 * stamps pull_ended and publishes the app list. It then fills the combo box and, when it changes,
 * the selection on the UI thread, and refreshes the Device tab only while tab 1 is current.
 * update_device runs these passes on the worker thread, and a throwing pass is reported to the
 * failure filter without ending the loop.
 */
#include "device_poller.h"

#include "Common/failure_filter.h"
#include "Common/paths.h"
#include "Common/ui_thread.h"
#include "Common/zarvo_helper.h"
#include "zarvo_graph_window.h"

#include <QLabel>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace zarvo {
namespace {

QStringList to_qt(const std::vector<std::string>& list)
{
    QStringList out;
    out.reserve(static_cast<qsizetype>(list.size()));
    for (const auto& item : list)
        out << QString::fromStdString(item);
    return out;
}

}  // namespace

std::optional<std::string> running_app_to_select(const std::vector<std::string>& names, std::string_view running,
                                                 const std::string& current)
{
    // Because this is a substring test, a short name can match a longer running package. With
    // names {"a", "ab"} and "ab" running, both match, and the reverse search returns "ab".
    auto runs = [&](const std::string& name) { return running.find(name) != std::string_view::npos; };
    const auto last = std::find_if(names.rbegin(), names.rend(), runs);
    if (last == names.rend() || *last == current)
        return std::nullopt;
    return *last;
}

DevicePoller::DevicePoller(ZarvoGraphWindow& window) : start_update_csv_time(steady_seconds()), window_(window) {}

void DevicePoller::start()
{
    thread_.start("zarvo-poller", [this] { update_device(); });
}

void DevicePoller::update_device()
{
    FailureFilter failures;
    while (!thread_.stop_requested()) {
        const double now = steady_seconds();
        // The clock is reset before the pass is tried, so a pass that throws is still retried only
        // after another 0.3 s.
        if (now - start_update_csv_time > 0.3) {
            start_update_csv_time = now;
            try {
                poll_device();
                // The app's markers, at most once a second, under no lock.
                window_.markers.read_headset(window_.adb, steady_seconds());
                failures.clear();
            } catch (...) {
                // One failed pass must not end the polling for the rest of the run.
                failures.report(std::current_exception());
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void DevicePoller::poll_device()
{
    std::shared_ptr<const std::vector<std::string>> apps;
    {
        // read_samples takes this same lock, so it never sees names or pull_ended from a pull that
        // is only half done.
        const std::scoped_lock guard(window_.lock);
        window_.adb.get_csv(get_temp_csv_dir());
        window_.pull_ended = steady_seconds();
        // The list is copied into an immutable snapshot. Readers of names keep the version they
        // took even after the next pass replaces it.
        apps = std::make_shared<const std::vector<std::string>>(window_.csv_reader.get_csv_names().first);
        window_.names.set(apps);
    }
    const QStringList values = to_qt(*apps);
    run_on_ui_thread([&] { window_.set_combo_values(values); });

    const std::string running = window_.adb.get_package_names();
    if (apps->empty()) {
        // Clearing the last selection lets an app that comes back be selected again. Otherwise it
        // would equal current and be skipped.
        current_select_app.clear();
        run_on_ui_thread([&] { window_.set_combo_text({}); });
        // This ends the inspect view, which draw_pass would otherwise keep showing at
        // graph_select_index.
        window_.click_graph = false;
    } else if (auto chosen = running_app_to_select(*apps, running, current_select_app)) {
        // Only a new selection may take the user's pick or inspect view away.
        current_select_app = std::move(*chosen);
        const QString text = QString::fromStdString(current_select_app);
        run_on_ui_thread([&] { window_.set_combo_text(text); });
        window_.click_graph = false;
    }
    if (window_.current_select_tab == 1)
        update_device_status();
}

void DevicePoller::update_device_status()
{
    ZarvoDevice& device = get_device();
    // A disconnected record is reset before its fields are read, so the labels show the reset
    // values.
    if (device.device_connect_status == ZARVO_DEVICE_STATUS::Disconnected)
        device.reset();
    const QString status = QString::fromStdString(to_string(device.device_connect_status));
    const QString name = QString::fromStdString(device.device_name.get());
    const QString serial = QString::fromStdString(device.device_serial_number.get());
    const QString version = QString::fromStdString(device.device_system_version.get());
    run_on_ui_thread([&] {
        window_.device_connect_lable->setText(status);
        window_.device_name_lable->setText(name);
        window_.device_serial_number_lable->setText(serial);
        window_.device_system_version_lable->setText(version);
    });
}

}  // namespace zarvo
