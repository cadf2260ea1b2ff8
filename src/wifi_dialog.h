#pragma once
// "Connect over Wi-Fi…": the headset's address and, for headsets that pair
// with a code, the pairing address and code. The input is checked before
// anything runs; the Device tab's panel runs adb and hands adb's answer back.

#include "Common/wifi_address.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zarvo {

struct WifiRequest {
    WifiAddress address;
    std::optional<WifiAddress> pairing;  // with `code`, pair first
    std::string code;
};

// The request the three fields make, or what is wrong with them.
struct WifiRequestCheck {
    std::optional<WifiRequest> request;
    std::string problem;
};
WifiRequestCheck check_wifi_request(const std::string& address, const std::string& pairing_address,
                                    const std::string& code);

class WifiDialog : public QDialog {
public:
    explicit WifiDialog(QWidget* parent);

    // Runs a checked request off the UI thread; the answer comes back
    // through show_answer().
    std::function<void(const WifiRequest&)> on_connect;
    // adb's answer; the dialog takes new input again.
    void show_answer(const std::string& text);

    QLineEdit* address = nullptr;
    QLineEdit* pairing_address = nullptr;
    QLineEdit* pairing_code = nullptr;
    QPushButton* connect_button = nullptr;
    QLabel* answer = nullptr;

private:
    void connect_clicked();
};

}  // namespace zarvo
