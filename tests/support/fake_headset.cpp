/*
 * Runs tests against a temporary folder that holds a fake adb program, a Performance folder with
 * one log, and a JSON state file that an environment variable points the fake adb to. HeadsetState
 * values, built by the preset functions, are written as that JSON by set_state and read back by
 * state(). The state also names calls.jsonl and reached.jsonl, whose lines calls() and reached()
 * parse. A FakeHeadset is built first, its state or adb file is changed as a test goes, and its
 * destructor restores the environment and deletes the folder.
 */
#include "support/fake_headset.h"

#include "Common/platform.h"
#include "Common/zarvo_helper.h"
#include "Data/utf8.h"
#include "support/temp_dir.h"
#include "support/temp_home.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdlib>
#include <stdexcept>

namespace zarvo::test {
namespace {

namespace fs = std::filesystem;
// The fake adb finds its state file through this variable, which the constructor sets and the
// destructor clears.
constexpr const char* state_variable = "ZARVO_FAKE_ADB_STATE";
// Unset while a FakeHeadset lives, so a value from the test's environment does not pick a device;
// the destructor puts the old value back.
constexpr const char* serial_variable = "ANDROID_SERIAL";

QString qtext(const std::string& text)
{
    return QString::fromStdString(text);
}

QJsonArray to_json(const std::vector<std::string>& texts)
{
    QJsonArray array;
    for (const auto& text : texts)
        array.append(qtext(text));
    return array;
}

std::vector<std::string> from_json(const QJsonArray& array)
{
    std::vector<std::string> texts;
    for (const auto& value : array)
        texts.push_back(value.toString().toStdString());
    return texts;
}

QJsonObject to_json(const LiveHeadset& live)
{
    // JSON numbers are doubles, so the seed and the seconds pass through double; seconds near
    // 1.7e9 fit exactly.
    QJsonObject json{{"seed", static_cast<double>(live.seed)}};
    // Empty apps and absent clock or started are left out, and live_from_json reads missing fields
    // back as empty or absent, so the round trip keeps them.
    if (!live.apps.empty())
        json.insert("apps", to_json(live.apps));
    if (live.clock)
        json.insert("clock", static_cast<double>(*live.clock));
    if (live.started)
        json.insert("started", static_cast<double>(*live.started));
    return json;
}

std::optional<std::int64_t> seconds_from_json(const QJsonValue& value)
{
    // A missing or non-number field gives no value, which keeps an unset clock or started unset.
    if (!value.isDouble())
        return std::nullopt;
    return static_cast<std::int64_t>(value.toDouble());
}

std::optional<LiveHeadset> live_from_json(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject json = value.toObject();
    LiveHeadset live;
    // A missing seed reads as 1.
    live.seed = static_cast<std::uint64_t>(json.value("seed").toDouble(1));
    live.apps = from_json(json.value("apps").toArray());
    live.clock = seconds_from_json(json.value("clock"));
    live.started = seconds_from_json(json.value("started"));
    return live;
}

void write_state(const fs::path& file, const QJsonObject& json)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a reader of
    // state.json sees the old or the new state whole, never half of one.
    QSaveFile out(QString::fromStdString(path_to_utf8(file)));
    // A failure at open, write or commit throws, so a test never goes on against the previous
    // state.
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(json).toJson()) < 0 || !out.commit())
        throw std::runtime_error("cannot write the headset state");
}

// Properties a ready headset reports; recording starts as "false", and recorded_live_headset turns
// it on.
const std::map<std::string, std::string> headset_properties{
    {"ro.product.model", "Zarvo Neo 3"},
    {"sys.nv.serialno", "ZV3A1B2C3D4E"},
    {"ro.build.custom.internal.id", "5.2.1.0-20220901"},
    {"persist.sys.metricstool.recordCSV", "false"},
};

}  // namespace

HeadsetState recorded_live_headset()
{
    HeadsetState state = ready_headset();
    state.properties["persist.sys.metricstool.recordCSV"] = "true";
    // 1'700'000'010 starts an app turn of 30 s.
    const std::int64_t clock = 1'700'000'010 + 14;
    // The clock is 1'700'000'024, 14 s into that turn, and started is 1'699'999'725, 299 s before
    // the clock; seed 3, no app names.
    state.live = LiveHeadset{3, {}, clock, clock - 299};
    return state;
}

HeadsetState ready_headset()
{
    HeadsetState state;
    // Both the companion package and its server package are listed, so the package check finds
    // them.
    state.packages = {"android", "com.android.settings", "com.zarvo.vraio.home", "com.zarvo.vraio.metricstool",
                      "com.zarvo.vraio.metricstool.server", "com.zarvo.demo"};
    state.properties = headset_properties;
    // The activities below carry the "Run #" lines that list_running's grep keeps, with
    // com.zarvo.demo on top.
    state.service_running = true;
    state.activities =
        "  Display #0 (activities from top to bottom):\n"
        "    * Task{8a1f u0 #12 type=standard A=10092:com.zarvo.demo}\n"
        "      mResumedActivity: ActivityRecord{4c2e u0 com.zarvo.demo/.MainActivity t12}\n"
        "        Run #1: ActivityRecord{4c2e u0 com.zarvo.demo/.MainActivity t12}\n"
        "        Run #0: ActivityRecord{91d0 u0 com.zarvo.vraio.home/.HomeActivity t2}\n"
        "  ResumedActivity: ActivityRecord{4c2e u0 com.zarvo.demo/.MainActivity t12}\n";
    return state;
}

HeadsetState other_android_device()
{
    HeadsetState state;
    // No Zarvo package and only a model property, so the other getprop calls find nothing.
    state.packages = {"android", "com.android.settings", "com.google.android.gms", "com.sec.android.app.launcher"};
    state.properties = {{"ro.product.model", "SM-G991B"}};
    return state;
}

HeadsetState no_headset()
{
    HeadsetState state = ready_headset();
    // Everything else stays as ready_headset has it, so only the attachment differs.
    state.attached = false;
    return state;
}

FakeHeadset::FakeHeadset(const HeadsetState& state)
{
    // The folder comes first because the adb program, state.json, the records and the Performance
    // folder all live inside it.
    dir_ = make_temp_dir("zarvo-headset");
    fs::create_directories(performance_dir());
    // One log in the Performance folder gives a pull a file to copy, unless the state sends no
    // folder path.
    write_file(performance_dir() / log_name,
               "fps,memory\n72,1843\n");
    place_adb();
    // The state is written before the variable points at it, so the fake adb never finds the
    // variable without a file.
    set_state(state);
    set_env(state_variable, path_to_utf8(dir_ / "state.json"));
    if (const char* serial = std::getenv(serial_variable))
        old_serial_ = serial;
    set_env(serial_variable, std::nullopt);
}

FakeHeadset::~FakeHeadset()
{
    set_env(state_variable, std::nullopt);
    set_env(serial_variable, old_serial_);
    std::error_code ignored;
    // Errors are ignored so the destructor does not throw; leftover files then stay in the
    // temporary area.
    fs::remove_all(dir_, ignored);
}

QJsonObject FakeHeadset::state_json(const HeadsetState& state) const
{
    QJsonObject properties;
    for (const auto& [name, value] : state.properties)
        properties.insert(qtext(name), qtext(value));
    // Every field is written, even at its default; record_file points into this headset's folder.
    QJsonObject json{
        {"attached", state.attached},
        {"packages", to_json(state.packages)},
        {"properties", properties},
        {"service_running", state.service_running},
        {"service_lines", to_json(state.service_lines)},
        {"activities", qtext(state.activities)},
        {"marker_log", qtext(state.marker_log)},
        {"performance_dir", state.has_performance_folder ? qtext(path_to_utf8(performance_dir())) : QString()},
        {"install_fails", state.install_fails},
        {"line_end", qtext(state.line_end)},
        {"invalid_utf8_for", qtext(state.invalid_utf8_for)},
        {"stall_for", qtext(state.stall_for)},
        {"stall_ms", state.stall_ms},
        {"stderr_noise", state.stderr_noise},
        {"die_for", qtext(state.die_for)},
        {"die_after", state.die_after},
        {"die_signal", state.die_signal},
        {"flood_for", qtext(state.flood_for)},
        {"flood_bytes", state.flood_bytes},
        {"screen_black", state.screen_black},
        {"serial", qtext(state.serial)},
        {"other_devices", to_json(state.other_devices)},
        {"record_file", qtext(path_to_utf8(dir_ / "calls.jsonl"))},
    };
    // Optional parts are written only when set, and from_state_json leaves them empty or absent
    // when missing.
    if (!state.app_versions.empty()) {
        QJsonObject versions;
        for (const auto& [package, version] : state.app_versions)
            versions.insert(qtext(package), qtext(version));
        json.insert("app_versions", versions);
    }
    if (state.pull_fails_after)
        json.insert("pull_fails_after", *state.pull_fails_after);
    if (state.pull_cut_bytes)
        json.insert("pull_cut_bytes", *state.pull_cut_bytes);
    if (state.pull_no_space)
        json.insert("pull_no_space", true);
    if (state.live)
        json.insert("live", to_json(*state.live));
    json.insert("state", qtext(state.device_state));
    if (state.wifi) {
        const WifiSide& wifi = *state.wifi;
        QJsonObject side{{"address", qtext(wifi.address)},
                         {"port", wifi.port},
                         {"connected", wifi.connected},
                         {"reachable", wifi.reachable},
                         {"paired", wifi.paired}};
        if (!wifi.pairing_address.empty())
            side.insert("pairing",
                        QJsonObject{{"address", qtext(wifi.pairing_address)}, {"code", qtext(wifi.pairing_code)}});
        json.insert("wifi", side);
    }
    if (!state.devices.empty()) {
        QJsonArray devices;
        // Each extra device is written by this same method, so it shares this headset's
        // performance folder, calls.jsonl and reached.jsonl.
        for (const auto& device : state.devices)
            devices.append(state_json(device));
        json.insert("devices", devices);
    }
    json.insert("reached_file", qtext(path_to_utf8(dir_ / "reached.jsonl")));
    return json;
}

void FakeHeadset::set_state(const HeadsetState& state) const
{
    write_state(dir_ / "state.json", state_json(state));
}

void FakeHeadset::set_state_from_file(const fs::path& file) const
{
    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(QByteArray::fromStdString(read_file(file)), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw std::runtime_error("not a headset state: " + path_to_utf8(file));
    QJsonObject json = document.object();
    // A saved state may name another folder, so these two paths are replaced by this headset's
    // before writing.
    json.insert("performance_dir", qtext(path_to_utf8(performance_dir())));
    json.insert("record_file", qtext(path_to_utf8(dir_ / "calls.jsonl")));
    write_state(dir_ / "state.json", json);
}

HeadsetState FakeHeadset::state() const
{
    // Reads back what the last set_state or set_state_from_file wrote; text that does not parse
    // gives an empty object and so every default of from_state_json.
    return from_state_json(QJsonDocument::fromJson(QByteArray::fromStdString(read_file(dir_ / "state.json"))).object());
}

HeadsetState FakeHeadset::from_state_json(const QJsonObject& json)
{
    HeadsetState state;
    // Missing fields take the defaults given below: attached and reachable true, line end "\n",
    // signal 9, state "device" and the serial of ready_headset.
    state.attached = json.value("attached").toBool(true);
    state.packages = from_json(json.value("packages").toArray());
    const auto properties = json.value("properties").toObject();
    for (auto it = properties.begin(); it != properties.end(); ++it)
        state.properties[it.key().toStdString()] = it.value().toString().toStdString();
    const auto versions = json.value("app_versions").toObject();
    for (auto it = versions.begin(); it != versions.end(); ++it)
        state.app_versions[it.key().toStdString()] = it.value().toString().toStdString();
    state.service_running = json.value("service_running").toBool();
    state.service_lines = from_json(json.value("service_lines").toArray());
    state.activities = json.value("activities").toString().toStdString();
    state.marker_log = json.value("marker_log").toString().toStdString();
    state.has_performance_folder = !json.value("performance_dir").toString().isEmpty();
    state.install_fails = json.value("install_fails").toBool();
    state.line_end = json.value("line_end").toString("\n").toStdString();
    state.invalid_utf8_for = json.value("invalid_utf8_for").toString().toStdString();
    state.stall_for = json.value("stall_for").toString().toStdString();
    state.stall_ms = json.value("stall_ms").toInt();
    state.stderr_noise = json.value("stderr_noise").toInt();
    state.die_for = json.value("die_for").toString().toStdString();
    state.die_after = json.value("die_after").toInt();
    state.die_signal = json.value("die_signal").toInt(9);
    state.flood_for = json.value("flood_for").toString().toStdString();
    state.screen_black = json.value("screen_black").toBool();
    state.flood_bytes = json.value("flood_bytes").toInt();
    // Checked as numbers so a missing field stays absent instead of becoming 0.
    if (json.value("pull_fails_after").isDouble())
        state.pull_fails_after = json.value("pull_fails_after").toInt();
    if (json.value("pull_cut_bytes").isDouble())
        state.pull_cut_bytes = json.value("pull_cut_bytes").toInt();
    state.pull_no_space = json.value("pull_no_space").toBool();
    state.serial = json.value("serial").toString("ZV3A1B2C3D4E").toStdString();
    state.other_devices = from_json(json.value("other_devices").toArray());
    state.live = live_from_json(json.value("live"));
    state.device_state = json.value("state").toString("device").toStdString();
    if (const QJsonValue side = json.value("wifi"); side.isObject()) {
        const QJsonObject wifi = side.toObject();
        const QJsonObject pairing = wifi.value("pairing").toObject();
        state.wifi = WifiSide{.address = wifi.value("address").toString().toStdString(),
                              .port = wifi.value("port").toInt(),
                              .connected = wifi.value("connected").toBool(),
                              .reachable = wifi.value("reachable").toBool(true),
                              .pairing_address = pairing.value("address").toString().toStdString(),
                              .pairing_code = pairing.value("code").toString().toStdString(),
                              .paired = wifi.value("paired").toBool()};
    }
    // Extra devices are read with this same method, so each one has the same defaults.
    for (const auto& device : json.value("devices").toArray())
        state.devices.push_back(from_state_json(device.toObject()));
    return state;
}

HeadsetState second_headset(const std::string& serial)
{
    HeadsetState state = ready_headset();
    state.serial = serial;
    state.properties["ro.product.model"] = "Zarvo Neo 3 Pro";
    state.properties["sys.nv.serialno"] = serial;
    return state;
}

HeadsetState crowded_desk()
{
    HeadsetState state = ready_headset();
    HeadsetState waiting = second_headset("ZV3W41T1NG00");
    waiting.device_state = "unauthorized";
    HeadsetState wireless = second_headset("ZV3F4R4W4Y00");
    wireless.attached = false;
    wireless.wifi = WifiSide{.address = "192.168.1.41", .port = 5555, .connected = true};
    state.devices = {waiting, wireless};
    state.other_devices = {"R58M40ABCDE"};
    return state;
}

std::string FakeHeadset::adb() const
{
    // On Windows the program name needs ".exe" to be found and run.
    return path_to_utf8(dir_ / (is_windows() ? "adb.exe" : "adb"));
}

fs::path FakeHeadset::apk_path() const
{
    return dir_ / zarvo_performance_tools_apk;
}

void FakeHeadset::place_apk() const
{
    // Writes the package file where apk_path puts it, so the install call has a file to name.
    write_file(apk_path(), "PK\x03\x04 companion app");
}

void FakeHeadset::remove_adb() const
{
    fs::remove(path_from_utf8(adb()));
}

void FakeHeadset::place_adb() const
{
    // Removed first because neither a link nor a copy is made over an existing file.
    remove_adb();
    try {
        fs::create_symlink(ZARVO_FAKE_ADB, adb());
    } catch (const fs::filesystem_error&) {
        fs::copy_file(ZARVO_FAKE_ADB, adb());  // where links need privileges
    }
}

void FakeHeadset::make_adb_unrunnable() const
{
    remove_adb();
    // A file with read and write bits only, so starting it fails for lack of execute permission.
    write_file(path_from_utf8(adb()), "not a program\n");
    fs::permissions(path_from_utf8(adb()), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                               fs::perms::others_read);
}

std::string program_for_another_machine()
{
    // The result is 64 bytes in the form of a program header; the first resize pads the
    // identification part to 16 bytes so the two-byte fields after it sit at their fixed offsets.
    std::string header = "\x7f" "ELF";
    header += '\x01';  // 32-bit
    header += '\x02';  // big-endian
    header += '\x01';  // version
    header.resize(16, '\0');
    header += std::string("\x00\x02", 2);  // an executable
    header += std::string("\x7f\xfe", 2);  // its machine
    header.resize(64, '\0');
    return header;
}

void FakeHeadset::replace_adb_with(const std::string& content) const
{
    remove_adb();
    write_file(path_from_utf8(adb()), content);
    // Execute bits are set so the content, not a permission, decides whether the file starts.
    fs::permissions(path_from_utf8(adb()), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                               fs::perms::others_read | fs::perms::others_exec);
}

fs::path FakeHeadset::performance_dir() const
{
    // Matches the "/sdcard/Performance" that pull_temp names, and state_json hands this path to
    // the fake adb.
    return dir_ / "sdcard" / "Performance";
}

std::vector<Args> FakeHeadset::calls() const
{
    std::vector<Args> calls;
    const auto file = dir_ / "calls.jsonl";
    // No file means no call since the headset was made or since clear_calls.
    if (!fs::exists(file))
        return calls;
    const std::string text = read_file(file);
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        // Every line must end in "\n"; a last line without its end throws instead of being
        // dropped.
        if (end == std::string::npos)
            throw std::runtime_error("a record line without its end: " + text.substr(start));
        QJsonParseError error{};
        const auto line = QJsonDocument::fromJson(QByteArray::fromStdString(text.substr(start, end - start)), &error);
        if (error.error != QJsonParseError::NoError || !line.isArray())
            throw std::runtime_error("a torn record line: " + text.substr(start, end - start));
        calls.push_back(from_json(line.array()));
        // Each line is one call's argument vector, kept in file order.
        start = end + 1;
    }
    return calls;
}

void FakeHeadset::clear_calls() const
{
    std::error_code ignored;
    // Both records go, so later calls() and reached() hold only what follows; missing files are
    // ignored.
    fs::remove(dir_ / "calls.jsonl", ignored);
    fs::remove(dir_ / "reached.jsonl", ignored);
}

std::vector<Reached> FakeHeadset::reached() const
{
    std::vector<Reached> reached;
    const auto file = dir_ / "reached.jsonl";
    if (!fs::exists(file))
        return reached;
    const std::string text = read_file(file);
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        if (end == std::string::npos)
            throw std::runtime_error("a reached line without its end: " + text.substr(start));
        // A line that does not parse gives a document that is not an object, so it throws below as
        // well.
        const auto line = QJsonDocument::fromJson(QByteArray::fromStdString(text.substr(start, end - start)));
        if (!line.isObject())
            throw std::runtime_error("a torn reached line: " + text.substr(start, end - start));
        // Each line carries the device's serial and the argument vector that reached it.
        reached.push_back({line.object().value("serial").toString().toStdString(),
                           from_json(line.object().value("vector").toArray())});
        start = end + 1;
    }
    return reached;
}

std::optional<int> FakeHeadset::running_count() const
{
#if defined(__linux__)
    // A process runs this adb when its first argument names it; a process
    // that has ended (a zombie) has no arguments left.
    const std::string wanted = adb();
    int count = 0;
    std::error_code code;
    // Each process is a numeric folder under /proc, and names like "self" are skipped below; if
    // /proc cannot be listed, the iterator starts at its end and the count is 0.
    for (const auto& entry : fs::directory_iterator("/proc", code)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string arguments = read_file(entry.path() / "cmdline");
        // cmdline holds the arguments separated by NUL bytes, so the text before the first NUL is
        // the program path, compared exactly with adb().
        if (arguments.substr(0, arguments.find('\0')) == wanted)
            ++count;
    }
    return count;
#else
    // Other systems give no count, and the caller has to allow for the missing value.
    return std::nullopt;
#endif
}

}  // namespace zarvo::test
