// What the user types in the Wi-Fi dialog, good and bad, and the headset's
// Wi-Fi address as `ip` prints it.

#include "Common/wifi_address.h"
#include "support/named_rows.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

using test::PrintTo;

// A typed address, the default port to fill in when the text has none, the address text that adb
// is expected to be given (empty when the input is refused), and a fragment the refusal message
// must contain.
struct AddressRow {
    const char* name;
    std::string text;
    // With std::nullopt no port is filled in, so a text without its own port is refused.
    std::optional<int> default_port;
    std::string address;  // as adb is given it; "" when refused
    // Matched as a substring, so a row names only a telling part of the message; accepted rows
    // never check it.
    std::string problem_part;
};

class WifiAddressCheck : public testing::TestWithParam<AddressRow> {};

TEST_P(WifiAddressCheck, AcceptsOnlyWhatAdbCanReach)
{
    const AddressRow& row = GetParam();
    const AddressCheck check = check_wifi_address(row.text, row.default_port);
    // An empty expected address marks a row that must be refused.
    if (row.address.empty()) {
        // Google Test builds the streamed message only when the expectation fails, which is when
        // an address was produced, so the dereference always sees a value.
        EXPECT_FALSE(check.address) << check.address->text();
        EXPECT_NE(check.problem.find(row.problem_part), std::string::npos) << check.problem;
    } else {
        // ASSERT ends the test on failure, so the next line never dereferences an empty optional.
        ASSERT_TRUE(check.address) << check.problem;
        EXPECT_EQ(check.address->text(), row.address);
        // A successful check carries an empty problem string.
        EXPECT_EQ(check.problem, "");
    }
}

// The rows show the rules. Surrounding spaces are trimmed. A missing port takes the default. An
// IPv6 address must be bracketed, and its zone suffix and IPv4 tail are kept. A port must be plain
// decimal digits from 1 to 65535, with no sign, letters or empty text. Host names with spaces,
// shell characters or a label that begins with a hyphen are refused. Without a default port, the
// message shows the typed host with a port added as an example.
INSTANTIATE_TEST_SUITE_P(
    Addresses, WifiAddressCheck,
    testing::Values(
        AddressRow{.name = "ipv4_with_port", .text = "192.168.1.20:5555", .default_port = 5555,
                   .address = "192.168.1.20:5555", .problem_part = ""},
        AddressRow{.name = "ipv4_port_left_out", .text = " 10.0.0.7 ", .default_port = 5555,
                   .address = "10.0.0.7:5555", .problem_part = ""},
        AddressRow{.name = "ipv4_other_port", .text = "10.0.0.7:41235", .default_port = 5555,
                   .address = "10.0.0.7:41235", .problem_part = ""},
        AddressRow{.name = "host_name", .text = "zarvo-neo3.local", .default_port = 5555,
                   .address = "zarvo-neo3.local:5555", .problem_part = ""},
        AddressRow{.name = "ipv6_bracketed", .text = "[fe80::1a2b:3c4d%wlan0]:5555", .default_port = 5555,
                   .address = "[fe80::1a2b:3c4d%wlan0]:5555", .problem_part = ""},
        AddressRow{.name = "ipv6_bracketed_no_port", .text = "[2001:db8::7]", .default_port = 5555,
                   .address = "[2001:db8::7]:5555", .problem_part = ""},
        AddressRow{.name = "ipv6_full_with_ipv4_tail", .text = "[::ffff:192.168.1.20]:5555",
                   .default_port = 5555, .address = "[::ffff:192.168.1.20]:5555", .problem_part = ""},
        AddressRow{.name = "ipv6_max_port", .text = "[::1]:65535", .default_port = 5555,
                   .address = "[::1]:65535", .problem_part = ""},
        AddressRow{.name = "empty", .text = "  ", .default_port = 5555, .address = "",
                   .problem_part = "Enter the headset's address"},
        AddressRow{.name = "ipv4_octet_too_big", .text = "192.168.1.256:5555", .default_port = 5555,
                   .address = "", .problem_part = "IPv4"},
        AddressRow{.name = "ipv4_three_parts", .text = "192.168.1", .default_port = 5555, .address = "",
                   .problem_part = "IPv4"},
        AddressRow{.name = "port_zero", .text = "10.0.0.7:0", .default_port = 5555, .address = "",
                   .problem_part = "1 to 65535"},
        AddressRow{.name = "port_too_big", .text = "10.0.0.7:65536", .default_port = 5555, .address = "",
                   .problem_part = "1 to 65535"},
        AddressRow{.name = "port_signed", .text = "10.0.0.7:+55", .default_port = 5555, .address = "",
                   .problem_part = "1 to 65535"},
        AddressRow{.name = "port_empty", .text = "10.0.0.7:", .default_port = 5555, .address = "",
                   .problem_part = "1 to 65535"},
        AddressRow{.name = "port_with_letters", .text = "10.0.0.7:55a5", .default_port = 5555, .address = "",
                   .problem_part = "1 to 65535"},
        AddressRow{.name = "ipv6_without_brackets", .text = "fe80::1", .default_port = 5555, .address = "",
                   .problem_part = "brackets"},
        AddressRow{.name = "ipv6_unclosed", .text = "[fe80::1:5555", .default_port = 5555, .address = "",
                   .problem_part = "closing bracket"},
        AddressRow{.name = "ipv6_two_gaps", .text = "[fe80::1::2]:5555", .default_port = 5555, .address = "",
                   .problem_part = "not an IPv6"},
        AddressRow{.name = "ipv6_nine_groups", .text = "[1:2:3:4:5:6:7:8:9]", .default_port = 5555,
                   .address = "", .problem_part = "not an IPv6"},
        AddressRow{.name = "host_with_space", .text = "my headset:5555", .default_port = 5555, .address = "",
                   .problem_part = "host name"},
        AddressRow{.name = "host_with_shell_characters", .text = "a;rm -rf:5555", .default_port = 5555,
                   .address = "", .problem_part = "host name"},
        AddressRow{.name = "host_label_hyphen_edge", .text = "-zarvo.local", .default_port = 5555,
                   .address = "", .problem_part = "host name"},
        AddressRow{.name = "pairing_needs_its_port", .text = "10.0.0.7", .default_port = std::nullopt,
                   .address = "", .problem_part = "10.0.0.7:37000"}),
    test::row_name);

// A pairing code as typed and whether it should be accepted.
struct CodeRow {
    const char* name;
    std::string code;
    bool good;
};

class PairingCode : public testing::TestWithParam<CodeRow> {};

TEST_P(PairingCode, IsSixDigits)
{
    // pairing_code_problem returns a message only for a bad code, so an empty optional means
    // accepted. The rows show that exactly six digits are needed, a leading zero counts, outer
    // spaces are trimmed and an inner space is refused.
    EXPECT_EQ(!pairing_code_problem(GetParam().code).has_value(), GetParam().good);
}

INSTANTIATE_TEST_SUITE_P(Codes, PairingCode,
                         testing::Values(CodeRow{"six_digits", "482913", true},
                                         CodeRow{"leading_zero", "012345", true},
                                         CodeRow{"spaces_around", " 482913 ", true},
                                         CodeRow{"five_digits", "48291", false},
                                         CodeRow{"seven_digits", "4829130", false},
                                         CodeRow{"letter", "48291a", false},
                                         CodeRow{"inner_space", "482 913", false},
                                         CodeRow{"empty", "", false}),
                         test::row_name);

TEST(WlanAddress, TakesTheFirstIpv4AddressOfTheInterface)
{
    // Output of `ip` for wlan0, with CRLF line ends and two inet lines. The first address is taken
    // without its "/24" prefix length, and the secondary one is ignored.
    const std::string output =
        "30: wlan0: <BROADCAST,MULTICAST,UP,LOWER_UP> mtu 1500 qdisc mq state UP group default qlen 3000\r\n"
        "    inet 192.168.1.40/24 brd 192.168.1.255 scope global wlan0\r\n"
        "       valid_lft forever preferred_lft forever\r\n"
        "    inet 10.1.1.1/8 scope global secondary wlan0\r\n";
    EXPECT_EQ(parse_wlan_address(output), "192.168.1.40");
    // No output, an error message from `ip`, and an address with an octet above 255 all give no
    // address.
    EXPECT_EQ(parse_wlan_address(""), std::nullopt);
    EXPECT_EQ(parse_wlan_address("Device \"wlan0\" does not exist.\n"), std::nullopt);
    EXPECT_EQ(parse_wlan_address("    inet 300.1.1.1/24 scope global wlan0\n"), std::nullopt);
}

}  // namespace
}  // namespace zarvo
