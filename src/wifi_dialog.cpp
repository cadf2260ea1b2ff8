/*
 * Checks the Wi-Fi dialog's three fields and shows them in a dialog. check_wifi_request turns the
 * headset address, pairing address and code into a WifiRequest, or into the problem to show.
 * connect_clicked shows that problem in the answer label, or disables Connect and hands the
 * request to on_connect. show_answer writes the reply into the same label and enables Connect
 * again. Until then, Connect stays disabled.
 */
#include "wifi_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zarvo {

WifiRequestCheck check_wifi_request(const std::string& address, const std::string& pairing_address,
                                    const std::string& code)
{
    // The headset address is checked with 5555 passed as its port argument; the pairing address
    // passes none.
    const AddressCheck headset = check_wifi_address(address, 5555);
    if (!headset.address)
        return {std::nullopt, headset.problem};
    WifiRequest request{*headset.address, std::nullopt, {}};
    // Pairing is wanted once either field holds a character other than space or tab, so filling in
    // only one of them fails the other's check.
    const bool pairs = pairing_address.find_first_not_of(" \t") != std::string::npos ||
                       code.find_first_not_of(" \t") != std::string::npos;
    if (!pairs)
        return {std::move(request), {}};
    // The pairing service listens on a port of its own, shown with the code.
    const AddressCheck pairing = check_wifi_address(pairing_address, std::nullopt);
    if (!pairing.address)
        return {std::nullopt, "Pairing address: " + pairing.problem};
    if (const auto problem = pairing_code_problem(code))
        return {std::nullopt, *problem};
    request.pairing = pairing.address;
    // Keeps at most six characters from the first non-blank one, e.g. "  123456" becomes "123456".
    request.code = code.substr(code.find_first_not_of(" \t"), 6);
    return {std::move(request), {}};
}

WifiDialog::WifiDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Connect over Wi-Fi");
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel("The headset and this computer must be on the same network. Headsets that "
                             "pair with a code (Android 11 and later) show the pairing address and code under "
                             "Developer options, Wireless debugging, Pair device with pairing code.",
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* form = new QFormLayout;
    address = new QLineEdit(this);
    address->setPlaceholderText("192.168.1.20:5555");
    pairing_address = new QLineEdit(this);
    pairing_address->setPlaceholderText("192.168.1.20:37123 (only to pair)");
    pairing_code = new QLineEdit(this);
    pairing_code->setPlaceholderText("six digits (only to pair)");
    // Twelve characters leave room for blanks around a six-digit code, which the check trims.
    pairing_code->setMaxLength(12);
    form->addRow("Headset address:", address);
    form->addRow("Pairing address:", pairing_address);
    form->addRow("Pairing code:", pairing_code);
    layout->addLayout(form);

    answer = new QLabel(this);
    answer->setTextFormat(Qt::PlainText);  // adb's words
    answer->setWordWrap(true);
    answer->setTextInteractionFlags(Qt::TextSelectableByMouse);
    answer->setMinimumHeight(answer->fontMetrics().lineSpacing() * 3);
    answer->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    layout->addWidget(answer);

    auto* buttons = new QDialogButtonBox(this);
    connect_button = buttons->addButton("Connect", QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Close);
    // Connect must not close the dialog: it shows adb's answer here.
    QObject::connect(connect_button, &QPushButton::clicked, this, [this] { connect_clicked(); });
    // Only the box's rejected signal is wired to reject; its accepted signal, which Connect
    // raises, reaches nothing.
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(460);
}

void WifiDialog::connect_clicked()
{
    const WifiRequestCheck check = check_wifi_request(
        address->text().toStdString(), pairing_address->text().toStdString(), pairing_code->text().toStdString());
    if (!check.request) {
        answer->setText(QString::fromStdString(check.problem));
        return;
    }
    answer->setText(check.request->pairing ? "Pairing and connecting…" : "Connecting…");
    // Stays disabled until show_answer, so one click cannot start a second run while one is under
    // way; with no on_connect set, it stays disabled.
    connect_button->setEnabled(false);
    if (on_connect)
        on_connect(*check.request);
}

void WifiDialog::show_answer(const std::string& text)
{
    answer->setText(QString::fromStdString(text));
    connect_button->setEnabled(true);
}

}  // namespace zarvo
