// The device poller: keeps the headset ready, the log store filled, the app
// list offered and the running app selected.

#include "zarvo_graph_window.h"

#include "Common/failure_filter.h"
#include "Common/paths.h"
#include "Common/ui_thread.h"
#include "Common/zarvo_helper.h"

#include <QComboBox>
#include <QLabel>
#include <QStringList>

#include <chrono>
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

// Offers `values` without touching the shown text or running the selection
// handler; an unchanged list leaves an open drop-down alone.
void set_combo_values(QComboBox* combo, const QStringList& values)
{
    QStringList current;
    for (int i = 0; i < combo->count(); ++i)
        current << combo->itemText(i);
    if (current == values)
        return;
    const QSignalBlocker quiet(combo);
    const QString shown = combo->currentText();
    combo->clear();
    combo->addItems(values);
    combo->setEditText(shown);
}

void set_combo_text(QComboBox* combo, const std::string& text)
{
    const QSignalBlocker quiet(combo);
    combo->setEditText(QString::fromStdString(text));
}

}  // namespace

void ZarvoGraphWindow::update_device()
{
    FailureFilter failures;
    while (!stopping_) {
        const double now = steady_seconds();
        if (now - start_update_csv_time > 0.3) {
            start_update_csv_time = now;
            try {
                poll_device();
                failures.clear();
            } catch (...) {
                // One failed pass must not end the polling for the rest of the run.
                failures.report(std::current_exception());
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void ZarvoGraphWindow::poll_device()
{
    std::shared_ptr<const std::vector<std::string>> apps;
    {
        const std::scoped_lock guard(lock);
        adb.get_csv(get_temp_csv_dir());
        apps = std::make_shared<const std::vector<std::string>>(csv_reader.get_csv_names().first);
        names.set(apps);
    }
    const QStringList values = to_qt(*apps);
    run_on_ui_thread([&] { set_combo_values(combox, values); });

    const std::string running = adb.get_package_names();
    if (apps->empty()) {
        current_select_app.clear();
        run_on_ui_thread([&] { set_combo_text(combox, {}); });
        click_graph = false;
    }
    for (const std::string& name : *apps) {
        if (running.find(name) != std::string::npos && name != current_select_app) {
            current_select_app = name;
            run_on_ui_thread([&] { set_combo_text(combox, name); });
            click_graph = false;
        }
    }
    if (current_select_tab == 1)
        update_device_status();
}

void ZarvoGraphWindow::update_device_status()
{
    ZarvoDevice& device = get_device();
    if (device.device_connect_status == ZARVO_DEVICE_STATUS::Disconnected)
        device.reset();
    const QString status = QString::fromStdString(to_string(device.device_connect_status));
    const QString name = QString::fromStdString(device.device_name.get());
    const QString serial = QString::fromStdString(device.device_serial_number.get());
    const QString version = QString::fromStdString(device.device_system_version.get());
    run_on_ui_thread([&] {
        device_connect_lable->setText(status);
        device_name_lable->setText(name);
        device_serial_number_lable->setText(serial);
        device_system_version_lable->setText(version);
    });
}

}  // namespace zarvo
