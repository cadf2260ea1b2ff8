#pragma once
// What the user types to reach a headset over Wi-Fi, checked before adb runs:
// HOST[:PORT] (an IPv4 address, a bracketed IPv6 address or a host name) and
// the six-digit pairing code; and the headset's own address as `ip` prints it.

#include <optional>
#include <string>
#include <string_view>

namespace zarvo {

struct WifiAddress {
    std::string host;  // an IPv6 host without its brackets
    int port = 0;
    // HOST:PORT as adb takes it, an IPv6 host in brackets.
    std::string text() const;
    bool operator==(const WifiAddress&) const = default;
};

// Either an address or what is wrong with the text, in the user's words.
struct AddressCheck {
    std::optional<WifiAddress> address;
    std::string problem;
};

// `default_port` stands in for a port left out; without one the port is required.
AddressCheck check_wifi_address(std::string_view text, std::optional<int> default_port);

// What is wrong with a pairing code; nothing for six digits.
std::optional<std::string> pairing_code_problem(std::string_view code);

// The first IPv4 address of `ip -f inet addr show <interface>`'s output.
std::optional<std::string> parse_wlan_address(std::string_view ip_output);

}  // namespace zarvo
