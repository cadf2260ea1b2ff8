#pragma once
// A simulated headset behind the stand-in adb (tools/fake_adb): writes its
// state file, points ZARVO_FAKE_ADB_STATE at it, places the stand-in as "adb"
// in a fresh folder and reads back every argument vector it received. One
// FakeHeadset at a time per process (it owns the environment variable). While
// it lives ANDROID_SERIAL is unset, as adb would otherwise pick a device by it.

#include <QJsonObject>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zarvo::test {

using Args = std::vector<std::string>;

// A live headset: its apps take turns and, while the metrics service runs
// with recording on, it writes one log row a second (tools/fake_adb).
struct LiveHeadset {
    std::uint64_t seed = 1;
    std::vector<std::string> apps;        // empty: the simulator's own two
    std::optional<std::int64_t> clock;    // a frozen clock, seconds since the epoch
    std::optional<std::int64_t> started;  // the second recording began
    bool operator==(const LiveHeadset&) const = default;
};

// The headset's Wi-Fi side (tools/fake_adb/main.cpp says what each key does).
struct WifiSide {
    std::string address{};           // its IPv4 address on the network
    int port = 0;                    // where adb on it listens; 0 until "tcpip"
    bool connected = false;          // adb holds a connection: listed as ADDRESS:PORT
    bool reachable = true;           // false: out of range or asleep
    std::string pairing_address{};   // HOST:PORT of its pairing service; "" for none
    std::string pairing_code{};
    bool paired = false;
    std::string serial() const { return address + ":" + std::to_string(port); }
    bool operator==(const WifiSide&) const = default;
};

struct HeadsetState {
    bool attached = true;  // on USB
    std::vector<std::string> packages;
    std::map<std::string, std::string> properties;
    std::map<std::string, std::string> app_versions;  // package -> versionName
    bool service_running = false;
    std::vector<std::string> service_lines;  // further lines of the service listing
    std::string activities;                  // the whole activity listing
    std::string marker_log;                  // the dump of the app's marker lines (not live)
    bool has_performance_folder = true;
    bool install_fails = false;
    std::string line_end = "\n";
    std::string invalid_utf8_for;  // a command key: the text after "shell", "install" or "pull"
    std::string stall_for;
    int stall_ms = 0;
    int stderr_noise = 0;
    std::string die_for;  // a command key whose answer is cut after die_after bytes by a signal
    int die_after = 0;
    int die_signal = 9;
    std::string flood_for;  // a command key whose answer follows flood_bytes of filler
    int flood_bytes = 0;
    bool screen_black = false;  // the screen shows protected content: black pictures
    std::optional<int> pull_fails_after;  // files a pull copies whole before it fails
    std::optional<int> pull_cut_bytes;    // what the failing pull writes of the next file
    bool pull_no_space = false;           // the failing pull fails as a full local drive does
    std::string serial = "ZV3A1B2C3D4E";  // as adb lists the headset
    std::vector<std::string> other_devices;
    std::optional<LiveHeadset> live;
    std::string device_state = "device";  // "unauthorized", "offline": as adb lists it
    std::optional<WifiSide> wifi;
    // Further devices beside this one, each a whole device of its own (its
    // `serial` set); their own `devices` are not used.
    std::vector<HeadsetState> devices;
    bool operator==(const HeadsetState&) const = default;
};

// A second Zarvo headset, ready, with serial number and model of its own.
HeadsetState second_headset(const std::string& serial = "ZV3B9X8Y7W6V");

// A crowded desk: the ready USB headset, a second one waiting to be allowed
// ("ZV3W41T1NG00"), a phone ("R58M40ABCDE"), and a third headset reached over
// Wi-Fi only ("ZV3F4R4W4Y00" at 192.168.1.41:5555).
HeadsetState crowded_desk();

// One call as the device it reached saw it ("" when adb reached none, and
// for adb's own device commands).
struct Reached {
    std::string serial;
    Args vector;  // without argv[0]
    bool operator==(const Reached&) const = default;
};

// A Zarvo headset with the companion app installed, the metrics service
// running and an app in the foreground.
HeadsetState ready_headset();
// An Android phone: a package list without the Zarvo home package.
HeadsetState other_android_device();
// Nothing attached: adb reports no device.
HeadsetState no_headset();
// A ready headset, recording, live with its clock held still so that the
// logs stay put: five minutes recorded across ten app turns.
HeadsetState recorded_live_headset();

// Contents of an adb that may be run but that the system cannot start.
inline constexpr const char* script_for_a_missing_interpreter = "#!/nonexistent/zarvo-no-shell -e\nexit 0\n";
// The header of an ELF program for a machine this one is not (32-bit,
// big-endian, for a processor number no system uses).
std::string program_for_another_machine();

class FakeHeadset {
public:
    // The name of the one log the headset holds in its performance folder.
    static constexpr const char* log_name = "1662357787-com.zarvo.demo-performance.csv";

    explicit FakeHeadset(const HeadsetState& state = ready_headset());
    ~FakeHeadset();
    FakeHeadset(const FakeHeadset&) = delete;
    FakeHeadset& operator=(const FakeHeadset&) = delete;

    void set_state(const HeadsetState& state) const;
    // Takes the state from a state file, with the performance folder and the
    // record file moved into dir().
    void set_state_from_file(const std::filesystem::path& json) const;
    // The state as adb left it (install, setprop and am startservice change it).
    HeadsetState state() const;

    const std::filesystem::path& dir() const { return dir_; }
    // The stand-in adb, placed (as a link, or a copy) in dir().
    std::string adb() const;
    // The companion app's package file in dir(); absent until place_apk().
    std::filesystem::path apk_path() const;
    void place_apk() const;
    void remove_adb() const;
    // Puts the stand-in back after remove_adb() or make_adb_unrunnable().
    void place_adb() const;
    // Replaces adb by a file that may not be run.
    void make_adb_unrunnable() const;
    // Replaces adb by a file with the right to run that holds `content`
    // (text, a script for a missing interpreter, another machine's program).
    void replace_adb_with(const std::string& content) const;
    // The local folder that stands for "/sdcard/Performance".
    std::filesystem::path performance_dir() const;

    // Every argument vector adb received, argv[0] included, in order.
    std::vector<Args> calls() const;
    void clear_calls() const;
    // Every call with the device it reached, in order; cleared with the calls.
    std::vector<Reached> reached() const;
    // How many processes run this headset's adb right now; nothing where the
    // platform cannot tell.
    std::optional<int> running_count() const;

private:
    QJsonObject state_json(const HeadsetState& state) const;
    static HeadsetState from_state_json(const QJsonObject& json);

    std::filesystem::path dir_;
    std::optional<std::string> old_serial_;
};

}  // namespace zarvo::test
