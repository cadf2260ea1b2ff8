/*
 * Builds the panel's headset row, Wi-Fi row and answer line into a grid, and keeps them in step
 * with the process-wide headset_choice(). Each press or list opening posts a job to worker_, which
 * asks adb off the UI thread and hands the result to run_on_ui_thread for show_devices() or
 * show_outcome(). The chosen serial lives in headset_choice(), not in the list, so rebuilding the
 * list never loses it. The reconnecting flag reaches link_label through a queued call from
 * whichever thread changes it.
 */
#include "headset_panel.h"

#include "Common/headset_choice.h"
#include "Common/ui_thread.h"
#include "wifi_dialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include <chrono>
#include <optional>
#include <thread>

namespace zarvo {
namespace {

using namespace std::chrono_literals;

// An empty model reads "Android device"; underscores become spaces, so "Model_X" shows as "Model
// X".
QString readable_model(const AdbDevice& device)
{
    if (device.model.empty())
        return "Android device";
    return QString::fromStdString(device.model).replace(u'_', u' ');
}

// Opening the list asks adb for a fresh one.
class HeadsetList : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> on_open;

protected:
    // on_open runs before the popup opens, so the popup first shows the entries already there.
    void showPopup() override
    {
        if (on_open)
            on_open();
        QComboBox::showPopup();
    }
};

// "Reconnecting…" while a chosen Wi-Fi headset is away.
void say_link_state(QLabel* label)
{
    label->setText(headset_choice().reconnecting() ? "Reconnecting\u2026" : QString());
}

}  // namespace

// For example, model "A_B", a USB link, serial "XYZ" and state_text "unauthorized" give "A B (USB)
// XYZ – unauthorized"; a ready device gets no state suffix.
QString headset_entry_text(const AdbDevice& device)
{
    QString text = readable_model(device) + (device.wifi ? " (Wi-Fi) " : " (USB) ") +
                   QString::fromStdString(device.serial);
    if (device.state != AdbDeviceState::device)
        text += " \u2013 " + QString::fromStdString(device.state_text);
    return text;
}

HeadsetPanel::HeadsetPanel(QWidget* page, QGridLayout* grid, int first_row, const QFont& font, std::string adb)
    : adb_(std::move(adb))
{
    auto* caption = new QLabel("Headset: ", page);
    caption->setFont(font);
    caption->setContentsMargins(1, 6, 1, 2);
    grid->addWidget(caption, first_row, 0, Qt::AlignLeft | Qt::AlignVCenter);

    auto* list_row = new QHBoxLayout;
    list_row->setContentsMargins(0, 6, 0, 2);
    list_row->setSpacing(6);
    auto* list = new HeadsetList(page);
    list->on_open = [this] { refresh_list(); };
    headset_list = list;
    // Wide enough for 44 digit widths of the list's own font.
    headset_list->setMinimumWidth(headset_list->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 44);
    // The "Default" entry carries an empty serial, which choose() passes on as no choice.
    headset_list->addItem("Default", QString());
    QObject::connect(headset_list, &QComboBox::activated, page, [this](int index) { choose(index); });
    refresh_button = new QPushButton("Refresh", page);
    refresh_button->setToolTip("Ask adb for the attached devices");
    QObject::connect(refresh_button, &QPushButton::clicked, page, [this] { refresh_list(); });
    list_row->addWidget(headset_list);
    list_row->addWidget(refresh_button);
    list_row->addStretch();
    grid->addLayout(list_row, first_row, 1, Qt::AlignLeft);

    auto* wifi_row = new QHBoxLayout;
    wifi_row->setContentsMargins(0, 2, 0, 2);
    wifi_row->setSpacing(6);
    wifi_button = new QPushButton("Connect over Wi-Fi\u2026", page);
    switch_button = new QPushButton("Switch to Wi-Fi", page);
    switch_button->setToolTip("Let the headset attached by USB take adb over Wi-Fi, then connect to it");
    disconnect_button = new QPushButton("Disconnect", page);
    disconnect_button->setToolTip("End adb's Wi-Fi connection to the chosen headset");
    QObject::connect(wifi_button, &QPushButton::clicked, page, [this] { open_wifi_dialog(); });
    QObject::connect(switch_button, &QPushButton::clicked, page, [this] { switch_to_wifi(); });
    QObject::connect(disconnect_button, &QPushButton::clicked, page, [this] { disconnect_wifi(); });
    for (QPushButton* button : {wifi_button, switch_button, disconnect_button})
        wifi_row->addWidget(button);
    link_label = new QLabel(page);
    link_label->setTextFormat(Qt::PlainText);
    link_label->setFont(font);
    wifi_row->addWidget(link_label);
    wifi_row->addStretch();
    grid->addLayout(wifi_row, first_row + 1, 1, Qt::AlignLeft);

    answer_label = new QLabel(page);
    answer_label->setTextFormat(Qt::PlainText);  // adb's words
    answer_label->setWordWrap(true);
    answer_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(answer_label, first_row + 2, 1, Qt::AlignLeft);

    // A choice made at start (--serial) shows until the list is asked for.
    if (const std::string serial = headset_choice().serial(); !serial.empty()) {
        headset_list->addItem(QString::fromStdString(serial), QString::fromStdString(serial));
        headset_list->setCurrentIndex(1);
    }
    update_buttons();

    // The check sequences turn it on the device poller; the label follows on
    // the UI thread, with nothing that wakes to look.
    headset_choice().on_reconnecting_change([label = QPointer<QLabel>(link_label)] {
        // The label's QPointer is the call's context and is checked again when it runs, so a label
        // deleted meanwhile is skipped.
        QMetaObject::invokeMethod(
            label.data(), [label] { if (label) say_link_state(label); }, Qt::QueuedConnection);
    });
    show_link_state();
}

HeadsetPanel::~HeadsetPanel()
{
    // Cleared first, so the poller no longer queues label updates for a panel that is going away.
    headset_choice().on_reconnecting_change({});
    worker_.request_stop();
    // Keep serving the worker's hand-offs while it ends its job.
    while (!worker_.finished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
}

bool HeadsetPanel::busy() const
{
    return worker_.busy();
}

void HeadsetPanel::finish_wifi_step(const WifiOutcome& outcome, const std::function<void()>& also)
{
    const DeviceList list = list_devices(adb_);
    // The outcome goes in before the list: show_outcome() may make the outcome's serial the
    // choice, and show_devices() then selects that serial.
    run_on_ui_thread([&] {
        show_outcome(outcome);
        show_devices(list);
        if (also)
            also();
    });
}

void HeadsetPanel::refresh_list()
{
    worker_.post([this] {
        const DeviceList list = list_devices(adb_);
        run_on_ui_thread([&] { show_devices(list); });
    });
}

void HeadsetPanel::show_devices(const DeviceList& list)
{
    // Blocks the list's signals while it is cleared and refilled, so the rebuild does not fire
    // them.
    const QSignalBlocker quiet(headset_list);
    const QString chosen = QString::fromStdString(headset_choice().serial());
    headset_list->clear();
    headset_list->addItem("Default", QString());
    for (const AdbDevice& device : list.devices)
        headset_list->addItem(headset_entry_text(device), QString::fromStdString(device.serial));
    // An empty choice finds the "Default" entry, whose data is also empty.
    int current = headset_list->findData(chosen);
    if (current < 0) {
        // The chosen headset is away: it stays chosen, and shown.
        headset_list->addItem(chosen + " \u2013 not attached", chosen);
        // For example, a chosen "ABC123" missing from the list becomes the last entry, "ABC123 –
        // not attached", and stays selected.
        current = headset_list->count() - 1;
    }
    headset_list->setCurrentIndex(current);
    // With no problem, the answer line keeps its earlier text.
    if (!list.problem.empty())
        answer_label->setText(QString::fromStdString(list.problem));
    update_buttons();
}

void HeadsetPanel::choose(int index)
{
    // Takes the entry's data, not its text; "Default" gives an empty serial.
    headset_choice().choose(headset_list->itemData(index).toString().toStdString());
    update_buttons();
    show_link_state();
}

void HeadsetPanel::update_buttons()
{
    const std::string chosen = headset_choice().serial();
    // Disconnect needs a network serial; Switch is enabled for every other choice, including
    // "Default".
    disconnect_button->setEnabled(is_network_serial(chosen));
    switch_button->setEnabled(!is_network_serial(chosen));
}

void HeadsetPanel::show_link_state()
{
    say_link_state(link_label);
}

void HeadsetPanel::show_outcome(const WifiOutcome& outcome)
{
    answer_label->setText(QString::fromStdString(outcome.message));
    // Only a successful outcome with a serial changes the choice; a failure leaves it as it was.
    if (outcome.ok && !outcome.serial.empty())
        headset_choice().choose(outcome.serial);
}

void HeadsetPanel::open_wifi_dialog()
{
    // The dialog is made once, as a child of the panel's window, and reused each time it is
    // opened.
    if (!wifi_dialog) {
        wifi_dialog = new WifiDialog(headset_list->window());
        wifi_dialog->on_connect = [this](const WifiRequest& request) {
            // The request is copied into the job, which runs after this handler has returned.
            worker_.post([this, request] {
                const WifiOutcome outcome = connect_over_wifi(adb_, request.address, request.pairing, request.code);
                finish_wifi_step(outcome, [&] {
                    // Checked again on the UI thread before the dialog is used.
                    if (wifi_dialog)
                        wifi_dialog->show_answer(outcome.message);
                });
            });
        };
    }
    wifi_dialog->open();
}

namespace {

// The one headset adb has on USB and ready, when there is exactly one.
std::optional<std::string> only_usb_headset(const std::vector<AdbDevice>& devices)
{
    // A Wi-Fi device, or one adb does not report as ready, never counts.
    std::optional<std::string> found;
    for (const AdbDevice& device : devices) {
        if (device.wifi || device.state != AdbDeviceState::device)
            continue;
        // A second ready USB device makes the choice ambiguous: none is returned, just as when
        // there is none.
        if (found)
            return std::nullopt;
        found = device.serial;
    }
    return found;
}

}  // namespace

void HeadsetPanel::switch_to_wifi()
{
    // Read on the UI thread before the job is posted, so a choice made while the job runs does not
    // change which headset it switches.
    const std::string chosen = headset_choice().serial();
    answer_label->setText(chosen.empty() ? QString("Switching to Wi-Fi\u2026")
                                         : "Switching " + QString::fromStdString(chosen) + " to Wi-Fi\u2026");
    worker_.post([this, chosen] {
        // With no choice, the one headset adb has on USB now: asked here,
        // so that a press before the list was ever asked for still switches.
        std::string usb_serial = chosen;
        if (usb_serial.empty()) {
            const DeviceList before = list_devices(adb_);
            const auto only = only_usb_headset(before.devices);
            if (!only) {
                run_on_ui_thread([&] {
                    // The fresh list is shown either way; when adb reported a problem,
                    // show_devices() has already put it on the answer line, so no hint replaces
                    // it.
                    show_devices(before);
                    if (before.problem.empty())
                        answer_label->setText("Pick the headset attached by USB in the Headset list first.");
                });
                return;
            }
            usb_serial = *only;
        }
        // When the switch succeeds, show_outcome() makes the new Wi-Fi serial the choice.
        finish_wifi_step(zarvo::switch_to_wifi(adb_, usb_serial));
    });
}

void HeadsetPanel::disconnect_wifi()
{
    const std::string serial = headset_choice().serial();
    // Only a Wi-Fi serial can be disconnected; update_buttons() keeps the button disabled
    // otherwise.
    if (!is_network_serial(serial))
        return;
    // Chosen no more: a headset the user let go is not connected again.
    headset_choice().choose({});
    // The serial is copied into the job because the choice was cleared just before.
    worker_.post([this, serial] { finish_wifi_step(zarvo::disconnect_wifi(adb_, serial)); });
}

}  // namespace zarvo
