/*
 * Builds each adb argument vector, with the adb program first; nothing is run here. shell() passes
 * its text as a single argument after "shell", so pipes, greps and quotes in it are handled by the
 * headset's shell.
 */
#include "Common/adb_commands.h"

namespace zarvo::adb_commands {

namespace {
Command shell(const std::string& adb, std::string text)
{
    return {adb, "shell", std::move(text)};
}
}  // namespace

Command list_packages(const std::string& adb)
{
    return shell(adb, "pm list packages");
}

Command get_model(const std::string& adb)
{
    return shell(adb, "getprop ro.product.model");
}

Command get_serial_number(const std::string& adb)
{
    return shell(adb, "getprop sys.nv.serialno");
}

Command get_system_version(const std::string& adb)
{
    return shell(adb, "getprop ro.build.custom.internal.id");
}

Command record_csv_on(const std::string& adb)
{
    return shell(adb, "setprop persist.sys.metricstool.recordCSV true");
}

Command install(const std::string& adb, const std::string& apk_path)
{
    return {adb, "install", apk_path};
}

Command list_metrics_services(const std::string& adb)
{
    // The service package is quoted inside the shell text, so the headset's grep receives it as
    // one pattern.
    return shell(adb, std::string("dumpsys activity services | grep \"") + service_package + "\"");
}

Command start_metrics_service(const std::string& adb)
{
    // The component is given as package/class, the form that "am startservice -n" takes.
    return shell(adb, std::string("am startservice -n ") + service_package + "/" + service_class);
}

Command pull_performance_logs(const std::string& adb, const std::string& destination)
{
    // Copies the headset's whole performance folder to `destination` on this computer.
    return {adb, "pull", performance_folder, destination};
}

Command list_running_activities(const std::string& adb)
{
    return shell(adb, "dumpsys activity activities | grep Run");
}

Command app_package_info(const std::string& adb, const std::string& package)
{
    return shell(adb, "dumpsys package " + package);
}

Command capture_screen(const std::string& adb)
{
    return {adb, "exec-out", "screencap -p"};
}

// With -d, logcat dumps the buffered lines and exits instead of following the log, so the command
// ends by itself.
Command read_markers(const std::string& adb)
{
    return {adb, "logcat", "-d", "-v", "epoch", "-s", "ZarvoMarker:I"};
}

Command list_devices(const std::string& adb)
{
    return {adb, "devices", "-l"};
}

Command connect(const std::string& adb, const std::string& address)
{
    return {adb, "connect", address};
}

Command pair(const std::string& adb, const std::string& address, const std::string& code)
{
    return {adb, "pair", address, code};
}

Command disconnect(const std::string& adb, const std::string& address)
{
    return {adb, "disconnect", address};
}

Command tcpip(const std::string& adb)
{
    // The port is passed as tcpip's only argument.
    return {adb, "tcpip", wifi_port};
}

Command wlan_address(const std::string& adb)
{
    return shell(adb, "ip -f inet addr show wlan0");
}

}  // namespace zarvo::adb_commands
