/*
 * Runs adb for the Wi-Fi actions and turns each result into a message for the user and a success
 * flag. run_adb runs one command with a time limit and maps each way it can fail to a sentence.
 * Its caller hands the text to a parse_*_answer function. connect_over_wifi and switch_to_wifi
 * both end in pick_connected, which checks that adb lists the address as a ready device before
 * choosing it. Messages from the earlier steps are kept and joined line by line, so the user sees
 * everything adb said.
 */
#include "Common/wifi_link.h"

#include "Common/adb_commands.h"
#include "Common/child_process.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace zarvo {
namespace {

// Far above a real answer; connecting to a host that does not answer takes
// adb about 20 s on its own.
constexpr auto adb_time_limit = std::chrono::seconds(45);

std::string joined(const std::string& first, const std::string& second)
{
    // A newline goes in only when both parts have text: ("a", "") gives "a" and ("a", "b") gives
    // "a\nb".
    return first + (first.empty() || second.empty() ? "" : "\n") + second;
}

const AdbDevice* find_device(const std::vector<AdbDevice>& devices, const std::string& serial)
{
    const auto found =
        std::find_if(devices.begin(), devices.end(), [&](const AdbDevice& device) { return device.serial == serial; });
    return found == devices.end() ? nullptr : &*found;
}

// adb's connect to `target` (host:port, or a Wi-Fi headset's serial), and
// what it answered; ok only when adb ran and said it is connected.
AdbAnswer connect_to(const std::string& adb, const std::string& target)
{
    const AdbReply reply = run_adb(adb_commands::connect(adb, target));
    AdbAnswer answer = parse_connect_answer(reply.said());
    // adb's answer may read as connected even when the run timed out or failed, so ok also
    // requires that the run finished.
    answer.ok = answer.ok && reply.ran;
    return answer;
}

// After a connect: the headset chosen when adb lists it ready.
WifiOutcome pick_connected(const std::string& adb, const std::string& serial, std::string message)
{
    const DeviceList list = list_devices(adb);
    const AdbDevice* device = find_device(list.devices, serial);
    // After a connect the serial is the address text, so adb must list exactly that HOST:PORT.
    if (!device)
        return {false, joined(message, "adb does not list " + serial + "."), {}};
    if (device->state == AdbDeviceState::unauthorized)
        return {false,
                joined(message, "Put the headset on and allow debugging from this computer, then connect again."),
                {}};
    if (device->state != AdbDeviceState::device)
        return {false, joined(message, serial + " is " + device->state_text + "."), {}};
    return {true, joined(message, "The headset " + serial + " is chosen."), serial};
}

}  // namespace

std::string AdbReply::said() const
{
    // A failure sentence goes after whatever adb printed before it stopped.
    if (!failure.empty())
        return joined(joined(output, error_output), failure);
    return joined(output, error_output);
}

AdbReply run_adb(const std::vector<std::string>& command, const std::string& serial)
{
    ChildLimits limits;
    limits.time_limit = adb_time_limit;
    limits.keep_errors = true;
    // The serial is handed to run_child. Empty means no particular device, as in the calls that
    // pass none.
    limits.android_serial = serial;
    const ChildRun child = run_child(command, limits);
    AdbReply reply;
    reply.output = child_output_for_log(child.output);
    reply.error_output = child_output_for_log(child.error_output);
    switch (child.outcome) {
    case ChildRun::Outcome::Finished:
        break;
    case ChildRun::Outcome::ProgramNotFound:
        reply.failure = "adb cannot be found (" + command.front() + ").";
        return reply;
    case ChildRun::Outcome::NotPermitted:
        reply.failure = "adb may not be run (" + command.front() + ").";
        return reply;
    case ChildRun::Outcome::StartFailed:
    case ChildRun::Outcome::Refused:
        reply.failure = "adb could not be started: " + child.message;
        return reply;
    }
    if (child.end != ChildRun::End::Exited) {
        reply.failure = child.end == ChildRun::End::TimedOut ? "adb did not answer in time." : "adb did not finish.";
        return reply;
    }
    // ran means only that adb exited on its own. Its exit code is not checked here; the answer
    // parsers judge the text.
    reply.ran = true;
    return reply;
}

DeviceList list_devices(const std::string& adb)
{
    const AdbReply reply = run_adb(adb_commands::list_devices(adb));
    if (!reply.ran)
        return {{}, reply.said()};
    return {parse_adb_devices(reply.output), {}};
}

WifiOutcome connect_over_wifi(const std::string& adb, const WifiAddress& address,
                              const std::optional<WifiAddress>& pairing, const std::string& code)
{
    std::string message;
    if (pairing) {
        // Pairing uses its own address and port, separate from the connect address, and happens
        // before connecting.
        const AdbReply paired = run_adb(adb_commands::pair(adb, pairing->text(), code));
        const AdbAnswer answer = parse_pair_answer(paired.said());
        message = answer.message;
        if (!paired.ran || !answer.ok)
            return {false, message.empty() ? "adb did not pair." : message, {}};
    }
    const AdbAnswer answer = connect_to(adb, address.text());
    message = joined(message, answer.message);
    if (!answer.ok)
        return {false, message.empty() ? "adb did not connect." : message, {}};
    return pick_connected(adb, address.text(), message);
}

WifiOutcome switch_to_wifi(const std::string& adb, const std::string& usb_serial)
{
    // Read before the switch: adb on the headset restarts and drops USB for a moment.
    const AdbReply ip = run_adb(adb_commands::wlan_address(adb), usb_serial);
    // The Wi-Fi address is read over USB first. Once tcpip runs, the USB link drops and it could
    // no longer be read.
    const auto host = ip.ran ? parse_wlan_address(ip.output) : std::nullopt;
    if (!host)
        return {false, joined(ip.said(), "The headset has no Wi-Fi address: connect it to a Wi-Fi network first."),
                {}};
    const AdbReply restarted = run_adb(adb_commands::tcpip(adb), usb_serial);
    const AdbAnswer switched = parse_tcpip_answer(restarted.said());
    if (!restarted.ran || !switched.ok)
        return {false, switched.message.empty() ? "adb did not switch the headset to Wi-Fi." : switched.message, {}};
    // Port 5555 is the port the tcpip step is expected to open on the headset.
    const WifiAddress address{*host, 5555};
    // The daemon takes a moment to listen again.
    AdbAnswer answer;
    // Up to three connects with one second between them, at most two seconds of waiting besides
    // adb's own time. Only the last answer's message is kept.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::seconds(1));
        answer = connect_to(adb, address.text());
        if (answer.ok)
            break;
    }
    const std::string message = joined(switched.message, answer.message);
    if (!answer.ok)
        return {false, message, {}};
    return pick_connected(adb, address.text(), message);
}

WifiOutcome disconnect_wifi(const std::string& adb, const std::string& serial)
{
    const AdbAnswer answer = parse_disconnect_answer(run_adb(adb_commands::disconnect(adb, serial)).said());
    // Success comes only from the parsed answer. A failed run yields text that the parser judges,
    // and an empty message is replaced by a sentence naming the serial.
    return {answer.ok, answer.message.empty() ? "adb did not disconnect " + serial + "." : answer.message, {}};
}

bool reconnect_wifi(const std::string& adb, const std::string& serial)
{
    // A Wi-Fi headset's serial is its HOST:PORT, so connecting to it again needs no parsing.
    return connect_to(adb, serial).ok;
}

}  // namespace zarvo
