// fake_adb: a stand-in for adb with a simulated headset behind it.
//
// It answers exactly the argument vectors the tool issues, the way adb and
// the headset do, and fails loudly (a message on standard error, exit status
// 2) on any other vector, so that a wrongly built or wrongly split argument
// shows in the tests:
//
//   shell "pm list packages"                 one "package:<name>" line per package
//   shell "getprop <property>"               the property's value ("" when unset)
//   shell "setprop <property> <value>"       sets the property
//   shell "dumpsys activity services | grep \"com.zarvo.vraio.metricstool.server\""
//                                            the service listing's lines naming that package
//   shell "am startservice -n <component>"   starts the metrics service
//   shell "dumpsys activity activities | grep Run"
//                                            the activity listing's lines holding "Run"
//   shell "dumpsys package <package>"        the package manager's record of an installed
//                                            package, with its "versionName=" line
//   install <file>                           installs the companion app from an existing file
//   pull /sdcard/Performance <dir>           copies the headset's log folder; into an
//                                            existing <dir> as its sub-folder "Performance"
//   exec-out "screencap -p"                  a PNG of the screen on standard output, bytes
//                                            untouched (tools/fake_adb/screen_picture.h)
//   logcat -d -v epoch -s ZarvoMarker:I      the dump of the app's marker lines
//
// The headset lives in a JSON state file named by the environment variable
// ZARVO_FAKE_ADB_STATE. Every key is optional:
//
//   "attached"          bool    false: every command prints "error: no devices/emulators
//                               found" on standard error and exits 1 (default true)
//   "packages"          [text]  the package list
//   "properties"        {text: text}  system properties for getprop/setprop
//   "service_running"   bool    whether the metrics service runs
//   "service_lines"     [text]  further lines of the service listing, shown whether
//                               or not the service runs
//   "activities"        text    the activity listing, lines separated by "\n"
//   "app_versions"      {text: text}  the versionName of installed packages (a package
//                               listed here or in "packages"; default "1.0")
//   "marker_log"        text    the marker log's dump, lines separated by "\n"
//   "performance_dir"   text    a local folder standing for /sdcard/Performance
//                               ("" or absent: the headset has no such folder)
//   "install_fails"     bool    install reports a failure and installs nothing
//   "line_end"          text    what each "\n" of the output becomes (default "\n")
//   "invalid_utf8_for"  text    a command key whose output starts with bytes that are
//                               not UTF-8
//   "stall_for"         text    a command key to hold for "stall_ms" milliseconds
//   "stall_ms"          number  before answering
//   "stderr_noise"      number  bytes written to standard error before answering
//   "die_for"           text    a command key whose answer is cut after "die_after"
//   "die_after"         number  bytes of standard output; then the stand-in kills itself
//   "die_signal"        number  with this signal (default 9, SIGKILL)
//   "flood_for"         text    a command key whose answer follows "flood_bytes" bytes
//   "flood_bytes"       number  of filler lines on standard output
//   "pull_fails_after"  number  a pull copies this many files whole (in name order),
//                               then fails: an adb-like error on standard error, exit 1
//   "pull_cut_bytes"    number  with it, the failing pull first writes the next file cut
//                               to this many bytes
//   "pull_no_space"     bool    with it, the failing pull fails as a full local drive
//                               does ("No space left on device") rather than a lost link
//   "serial"            text    the headset's serial number as adb lists it
//                               (default "ZV3A1B2C3D4E")
//   "other_devices"     [text]  serial numbers of further devices attached beside the
//                               headset (a phone): with any, every command fails with
//                               "adb: more than one device/emulator", as adb does,
//                               unless ANDROID_SERIAL picks a device; a phone picked
//                               answers as an Android phone (no Zarvo packages)
//   "record_file"       text    where each argument vector is appended
//   "reached_file"      text    where each call appends {"serial": the device that
//                               answered ("" for none and for adb's own commands),
//                               "vector": [argv...]}
//   "state"             text    "device" (default), "unauthorized" (every command fails
//                               as adb does until USB debugging is allowed) or "offline"
//   "model"             text    the model adb lists (default ro.product.model)
//   "wifi"              {...}   the headset's Wi-Fi side (below)
//   "devices"           [{...}] further devices, each with the keys of the top level
//                               ("serial" required), e.g. a second headset
//   "live"              {...}   makes the headset live (below)
//   "screen_black"      bool    the screen shows protected content: a black picture
//   "screen_app"        text    the app a headset that is not live shows (default "home")
//
// "wifi": {"address": IPv4, "port": n (adb on the headset listens there; 0 or absent:
// not yet, until "tcpip"), "connected": bool (adb holds a connection, listed as
// "ADDRESS:PORT"), "reachable": bool (default true; false: the headset went out of
// range, its connection is listed offline and connect fails), "pairing":
// {"address": "HOST:PORT", "code": "123456"} (connect needs a pair first),
// "paired": bool}.
//
// adb's own commands: "devices -l" lists every device; "connect HOST:PORT",
// "pair HOST:PORT CODE" and "disconnect HOST:PORT" act on the device with that
// Wi-Fi address; "tcpip PORT" and shell "ip -f inet addr show wlan0" go to the
// device a command reaches. The "attached" key says whether a device is on USB.
//
// Relative paths are taken from the state file's folder.
//
// Like adb, the stand-in honours ANDROID_SERIAL from its environment: when
// set, only the device of that serial number answers (an attached one, or a
// Wi-Fi connection by its HOST:PORT); any other serial number fails with
// "adb: device '<serial>' not found". Unset, the only device answers; with
// more than one listed every command fails with "adb: more than one
// device/emulator".
//
// A live headset ("live": {"seed": n, "apps": [text], "clock": s}, each key
// optional) runs its apps in turns of 30 s; while the metrics service runs
// with "persist.sys.metricstool.recordCSV" at "true", the service writes one
// log row a second for the running app into "performance_dir"
// (tools/fake_adb/headset_simulation.h says what it writes). Each call first
// writes the rows that the clock has reached; "clock" freezes the clock at
// that second since the epoch. The activity listing then names the running
// app instead of "activities", and the service starts only once the companion
// app is installed; the marker log holds the running app's scenes
// (headset_simulation.h) instead of "marker_log". The stand-in keeps "started" (the second recording began;
// a state may set it to give the headset a past) and "written_to" there.
//
// A command key is the text after "shell" or "exec-out", or "install", "pull" or "logcat"; "*" is
// every command. The record file gets one JSON array of the whole argument
// vector (argv[0] included) per run, appended in a single write so that
// children running at once never interleave their lines. install, setprop and
// am startservice change the state file.

#include "attached_devices.h"
#include "headset_state.h"
#include "live_writer.h"
#include "screen_picture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fake_adb::read_state;
using fake_adb::state_path;
using fake_adb::update_device;
using fake_adb::update_state;

constexpr const char* companion_package = "com.zarvo.vraio.metricstool";
constexpr const char* service_package = "com.zarvo.vraio.metricstool.server";
constexpr const char* service_component =
    "com.zarvo.vraio.metricstool.server/com.zarvo.vraio.metricstool.service.MetricsToolService";
constexpr const char* performance_folder = "/sdcard/Performance";

struct Reply {
    std::string out;
    std::string err;
    int status = 0;
};

Reply said(std::string out)
{
    return {std::move(out), {}, 0};
}

Reply failure(std::string message, int status = 1)
{
    return {{}, std::move(message) + "\n", status};
}

std::string text(const QJsonValue& value)
{
    return value.toString().toStdString();
}

std::vector<std::string> split_words(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : line) {
        if (c == ' ') {
            if (!word.empty())
                words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

// The lines of `listing` that contain `part`, as grep prints them.
std::string grep(const std::string& listing, const std::string& part, int& status)
{
    std::string out;
    std::size_t start = 0;
    while (start < listing.size()) {
        auto end = listing.find('\n', start);
        if (end == std::string::npos)
            end = listing.size();
        const std::string line = listing.substr(start, end - start);
        if (line.find(part) != std::string::npos)
            out += line + "\n";
        start = end + 1;
    }
    status = out.empty() ? 1 : 0;
    return out;
}

void record(const QString& state_file, const QJsonObject& state, int argc, char** argv)
{
    const QString file = QString::fromStdU16String(state_path(state_file, state, "record_file").u16string());
    if (file.isEmpty())
        return;
    QJsonArray vector;
    for (int i = 0; i < argc; ++i)
        vector.append(QString::fromLocal8Bit(argv[i]));
    const QByteArray line = QJsonDocument(vector).toJson(QJsonDocument::Compact) + "\n";
    QFile out(file);
    if (!out.open(QIODevice::Append | QIODevice::Unbuffered) || out.write(line) != line.size())
        std::cerr << "fake_adb: cannot append to the record file " << file.toStdString() << '\n';
}

Reply list_services(const QJsonObject& state)
{
    std::string listing;
    if (state.value("service_running").toBool()) {
        listing += std::string("  * ServiceRecord{6f3a2b1 u0 ") + service_component + "}\n";
        listing += std::string("    intent={cmp=") + service_component + "}\n";
        listing += std::string("    packageName=") + service_package + "\n";
        listing += std::string("    processName=") + service_package + "\n";
    }
    for (const auto& line : state.value("service_lines").toArray())
        listing += text(line) + "\n";
    Reply reply;
    reply.out = grep(listing, service_package, reply.status);
    return reply;
}

// As the package manager prints it: only an installed package has a record.
std::string package_record(const QJsonObject& state, const std::string& package)
{
    const QString name = QString::fromStdString(package);
    const QJsonObject versions = state.value("app_versions").toObject();
    const bool installed = versions.contains(name) || state.value("packages").toArray().contains(name);
    std::string record = "Dexopt state:\n  [" + package + "]\n\nPackages:\n";
    if (!installed)
        return "Unable to find package: " + package + "\n";
    record += "  Package [" + package + "] (3f2a9c1):\n    userId=10123\n    versionCode=412 minSdk=29 targetSdk=32\n"
              "    versionName=" + text(versions.value(name).toString("1.0")) + "\n    flags=[ HAS_CODE ALLOW_CLEAR_USER_DATA ]\n";
    return record;
}

Reply shell(const QString& state_file, int device, const QJsonObject& state, const std::string& command)
{
    if (command == "ip -f inet addr show wlan0")
        return said(fake_adb::wlan_listing(state));
    if (command == "pm list packages") {
        Reply reply;
        for (const auto& package : state.value("packages").toArray())
            reply.out += "package:" + text(package) + "\n";
        return reply;
    }
    if (command == std::string("dumpsys activity services | grep \"") + service_package + "\"")
        return list_services(state);
    if (command == "dumpsys activity activities | grep Run") {
        const auto live = fake_adb::read_live(state);
        const std::string listing =
            live ? fake_adb::activity_listing(live->simulation, fake_adb::now(*live)) : text(state.value("activities"));
        Reply reply;
        reply.out = grep(listing, "Run", reply.status);
        return reply;
    }

    const auto words = split_words(command);
    if (words.size() == 3 && words[0] == "dumpsys" && words[1] == "package")
        return said(package_record(state, words[2]));
    if (words.size() == 2 && words[0] == "getprop")
        return said(text(state.value("properties").toObject().value(QString::fromStdString(words[1]))) + "\n");
    if (words.size() == 3 && words[0] == "setprop") {
        update_device(state_file, device, [&](QJsonObject& changed) {
            QJsonObject properties = changed.value("properties").toObject();
            properties.insert(QString::fromStdString(words[1]), QString::fromStdString(words[2]));
            changed.insert("properties", properties);
        });
        return {};
    }
    if (words.size() == 4 && words[0] == "am" && words[1] == "startservice" && words[2] == "-n") {
        // A live headset gets the service with the companion app.
        if (words[3] != service_component ||
            (state.contains("live") && !state.value("packages").toArray().contains(QString(companion_package))))
            return said("Error: Not found; no service started.\n");
        update_device(state_file, device, [](QJsonObject& changed) { changed.insert("service_running", true); });
        return said("Starting service: Intent { cmp=" + words[3] + " }\n");
    }
    return failure("fake_adb: unknown shell command: " + command, 2);
}

Reply install(const QString& state_file, int device, const QJsonObject& state, const std::string& file)
{
    std::error_code code;
    if (!fs::is_regular_file(file, code))
        return failure("adb: failed to stat " + file + ": No such file or directory");
    if (state.value("install_fails").toBool()) {
        Reply reply = failure("adb: failed to install " + file + ": Failure [INSTALL_FAILED_INVALID_APK]");
        reply.out = "Performing Streamed Install\n";
        return reply;
    }
    update_device(state_file, device, [](QJsonObject& changed) {
        QJsonArray packages = changed.value("packages").toArray();
        if (!packages.contains(QString(companion_package)))
            packages.append(QString(companion_package));
        changed.insert("packages", packages);
    });
    return said("Performing Streamed Install\nSuccess\n");
}

std::string read_bytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const fs::path& file, const std::string& content)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(content.data(),
                                                                  static_cast<std::streamsize>(content.size()));
}

Reply pull(const QString& state_file, const QJsonObject& state, const std::string& remote, const std::string& local)
{
    const fs::path source = state_path(state_file, state, "performance_dir");
    std::error_code code;
    if (remote != performance_folder || source.empty() || !fs::is_directory(source, code))
        return failure("adb: error: failed to stat remote object '" + remote + "': No such file or directory");

    // Like adb: into an existing directory the folder arrives under its own name.
    fs::path target = local;
    if (fs::is_directory(target, code))
        target /= "Performance";
    else if (!fs::is_directory(target.parent_path().empty() ? fs::path(".") : target.parent_path(), code))
        return failure("adb: error: cannot create '" + local + "': No such file or directory");

    std::vector<fs::directory_entry> entries;
    for (const auto& entry : fs::recursive_directory_iterator(source, code))
        entries.push_back(entry);
    std::sort(entries.begin(), entries.end());
    const QJsonValue fails_after = state.value("pull_fails_after");

    fs::create_directories(target, code);
    int files = 0;
    for (const auto& entry : entries) {
        const auto destination = target / fs::relative(entry.path(), source);
        if (entry.is_directory()) {
            fs::create_directories(destination, code);
            continue;
        }
        if (fails_after.isDouble() && files >= fails_after.toInt()) {
            // The connection drops in the middle of this file.
            if (const QJsonValue cut = state.value("pull_cut_bytes"); cut.isDouble()) {
                std::string content = read_bytes(entry.path());
                content.resize(std::min(content.size(), static_cast<std::size_t>(std::max(0, cut.toInt()))));
                write_bytes(destination, content);
            }
            if (state.value("pull_no_space").toBool())
                return failure("adb: error: cannot write '" + destination.string() + "': No space left on device");
            return failure("adb: error: failed to copy '" + remote + "/" +
                           fs::relative(entry.path(), source).generic_string() + "' to '" + destination.string() +
                           "': remote Connection reset by peer");
        }
        fs::copy_file(entry.path(), destination, fs::copy_options::overwrite_existing, code);
        if (code)
            return failure("adb: error: cannot create '" + destination.string() + "': " + code.message());
        ++files;
    }
    if (fails_after.isDouble())
        return failure("adb: error: failed to read the end of '" + remote + "': remote Connection reset by peer");
    return said(std::string(performance_folder) + "/: " + std::to_string(files) + " files pulled, 0 skipped.\n");
}

Reply exec_out(const QJsonObject& state, const std::string& command)
{
    if (command != "screencap -p")
        return failure("fake_adb: unknown exec-out command: " + command, 2);
    fake_adb::Screen screen;
    if (const auto live = fake_adb::read_live(state))
        screen = fake_adb::live_screen(live->simulation, live->started, fake_adb::now(*live));
    else
        screen.app = state.value("screen_app").toString("home").toStdString();
    screen.black = state.value("screen_black").toBool();
    const QByteArray png = fake_adb::draw_screen(screen);
    return said(png.toStdString());
}

bool matches(const QJsonObject& state, const char* key, const std::string& command_key)
{
    const std::string wanted = text(state.value(key));
    return !wanted.empty() && (wanted == "*" || wanted == command_key);
}

std::string with_line_ends(const std::string& out, const std::string& line_end)
{
    std::string converted;
    for (char c : out) {
        if (c == '\n')
            converted += line_end;
        else
            converted += c;
    }
    return converted;
}

// The text after "shell" or "exec-out", or "install", "pull", "tcpip" or "logcat"; "" for a
// vector the tool never issues.
std::string command_key(const std::vector<std::string>& args)
{
    if (args.size() == 2 && (args[0] == "shell" || args[0] == "exec-out"))
        return args[1];
    if (args.size() == 2 && args[0] == "install")
        return "install";
    if (args.size() == 3 && args[0] == "pull")
        return "pull";
    if (args.size() == 2 && args[0] == "tcpip")
        return "tcpip";
    if (args == std::vector<std::string>{"logcat", "-d", "-v", "epoch", "-s", "ZarvoMarker:I"})
        return "logcat";
    return {};
}

std::string filler(std::size_t bytes)
{
    const std::string line = "flood " + std::string(57, '.') + "\n";
    std::string out;
    out.reserve(bytes);
    while (out.size() + line.size() <= bytes)
        out += line;
    out.append(bytes - out.size(), '.');
    return out;
}

void record_reached(const QString& state_file, const QJsonObject& state, const std::string& serial,
                    const std::vector<std::string>& args)
{
    const QString file = QString::fromStdU16String(state_path(state_file, state, "reached_file").u16string());
    if (file.isEmpty())
        return;
    QJsonArray vector;
    for (const auto& arg : args)
        vector.append(QString::fromStdString(arg));
    const QByteArray line =
        QJsonDocument(QJsonObject{{"serial", QString::fromStdString(serial)}, {"vector", vector}})
            .toJson(QJsonDocument::Compact) +
        "\n";
    QFile out(file);
    if (!out.open(QIODevice::Append | QIODevice::Unbuffered) || out.write(line) != line.size())
        std::cerr << "fake_adb: cannot append to the reached file " << file.toStdString() << '\n';
}

Reply answer(const QString& state_file, const QJsonObject& whole, const std::vector<std::string>& args)
{
    if (fake_adb::is_admin_command(args)) {
        record_reached(state_file, whole, {}, args);
        const auto reply = fake_adb::admin_command(state_file, whole, args);
        return {reply.out, reply.err, reply.status};
    }
    const std::string key = command_key(args);
    if (key.empty())
        return failure("fake_adb: unknown argument vector", 2);
    const QJsonObject& state = whole;

    if (matches(state, "stall_for", key))
        std::this_thread::sleep_for(std::chrono::milliseconds(state.value("stall_ms").toInt()));
    if (const int noise = state.value("stderr_noise").toInt(); noise > 0)
        std::fwrite(std::string(static_cast<std::size_t>(noise), 'e').data(), 1, static_cast<std::size_t>(noise),
                    stderr);
    const auto reached = fake_adb::reached_device(whole);
    if (const auto* refusal = std::get_if<fake_adb::Refusal>(&reached)) {
        record_reached(state_file, whole, {}, args);
        return {{}, refusal->err, refusal->status};
    }
    const auto& device = std::get<fake_adb::Listed>(reached);
    record_reached(state_file, whole, device.serial, args);
    const QJsonObject keys = fake_adb::device_keys(whole, device.device);

    Reply reply;
    if (key == "install") {
        reply = install(state_file, device.device, keys, args[1]);
    } else if (key == "tcpip") {
        const auto restarted = fake_adb::restart_in_tcp_mode(state_file, device, args[1]);
        reply = {restarted.out, restarted.err, restarted.status};
    } else if (key == "pull" && keys.contains("live")) {
        // A live headset's logs grow: copy none while a row is being added.
        fake_adb::with_state_lock(state_file, [&] { reply = pull(state_file, keys, args[1], args[2]); });
    } else if (key == "pull") {
        reply = pull(state_file, keys, args[1], args[2]);
    } else if (args[0] == "exec-out") {
        reply = exec_out(keys, key);
    } else if (key == "logcat") {
        const auto live = fake_adb::read_live(keys);
        reply = said(live ? fake_adb::marker_log(live->simulation, fake_adb::now(*live)) : text(keys.value("marker_log")));
    } else {
        reply = shell(state_file, device.device, keys, key);
    }
    // exec-out hands the bytes over as they are.
    if (args[0] != "exec-out")
        reply.out = with_line_ends(reply.out, state.value("line_end").toString("\n").toStdString());
    if (matches(state, "invalid_utf8_for", key))
        reply.out = "\xff\xfe" + reply.out;
    if (matches(state, "flood_for", key))
        reply.out = filler(static_cast<std::size_t>(std::max(0.0, state.value("flood_bytes").toDouble()))) + reply.out;
    return reply;
}

// A live headset writes as time passes, whether or not anyone asks: add what
// the clock has reached since the last call.
void catch_up(const QString& state_file)
{
    update_state(state_file, [&](QJsonObject& state) {
        auto live = fake_adb::read_live(state);
        const fs::path folder = state_path(state_file, state, "performance_dir");
        if (!live || folder.empty())
            return;
        fake_adb::bring_up_to_date(*live, fake_adb::is_recording(state), folder, fake_adb::now(*live));
        fake_adb::write_live(state, *live);
    });
}

}  // namespace

int main(int argc, char** argv)
{
    const QString state_file = qEnvironmentVariable("ZARVO_FAKE_ADB_STATE");
    if (state_file.isEmpty()) {
        std::cerr << "fake_adb: ZARVO_FAKE_ADB_STATE names no state file\n";
        return 2;
    }
    Reply reply;
    std::optional<int> die_after;
    int die_signal = 9;
    try {
        QJsonObject state = read_state(state_file);
        record(state_file, state, argc, argv);
        if (const auto live = fake_adb::read_live(state);
            live && !fake_adb::is_up_to_date(*live, fake_adb::is_recording(state), fake_adb::now(*live))) {
            catch_up(state_file);
            state = read_state(state_file);
        }
        const std::vector<std::string> args(argv + 1, argv + argc);
        reply = answer(state_file, state, args);
        if (const std::string key = command_key(args); !key.empty() && matches(state, "die_for", key)) {
            die_after = std::max(0, state.value("die_after").toInt());
            die_signal = state.value("die_signal").toInt(9);
        }
        if (reply.status == 2) {
            QJsonArray vector;
            for (int i = 1; i < argc; ++i)
                vector.append(QString::fromLocal8Bit(argv[i]));
            reply.err += "fake_adb: the vector was " +
                         QJsonDocument(vector).toJson(QJsonDocument::Compact).toStdString() + "\n";
        }
    } catch (const std::exception& error) {
        reply = failure(std::string("fake_adb: ") + error.what(), 2);
    }
    if (die_after) {
        // Part of the answer, then a death by signal, as a crashing adb gives.
        std::fwrite(reply.out.data(), 1, std::min(reply.out.size(), static_cast<std::size_t>(*die_after)), stdout);
        std::fflush(stdout);
        std::raise(die_signal);
        std::_Exit(128 + die_signal);  // where the signal does not exist
    }
    std::fwrite(reply.out.data(), 1, reply.out.size(), stdout);
    std::fwrite(reply.err.data(), 1, reply.err.size(), stderr);
    return reply.status;
}
