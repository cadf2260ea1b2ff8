#pragma once
// Every adb argument vector the tool issues, built in one place, and the
// names on the headset that the check sequence relies on.

#include <string>
#include <vector>

namespace zarvo::adb_commands {

using Command = std::vector<std::string>;

// Packages and components on the headset.
inline constexpr const char* home_package = "com.zarvo.vraio.home";
inline constexpr const char* companion_package = "com.zarvo.vraio.metricstool";
inline constexpr const char* service_package = "com.zarvo.vraio.metricstool.server";
inline constexpr const char* service_class = "com.zarvo.vraio.metricstool.service.MetricsToolService";
inline constexpr const char* performance_folder = "/sdcard/Performance";

// Each text after "shell" is one argument: adb hands it whole to the
// headset's shell, so the pipes and greps run there.
Command list_packages(const std::string& adb);
Command get_model(const std::string& adb);
Command get_serial_number(const std::string& adb);
Command get_system_version(const std::string& adb);
Command record_csv_on(const std::string& adb);
Command install(const std::string& adb, const std::string& apk_path);
Command list_metrics_services(const std::string& adb);
Command start_metrics_service(const std::string& adb);
Command pull_performance_logs(const std::string& adb, const std::string& destination);
Command list_running_activities(const std::string& adb);
// The package manager's record of one app, with its versionName; `package`
// must be a package name (is_package_name).
Command app_package_info(const std::string& adb, const std::string& package);
// The headset's screen as a PNG on standard output ("exec-out" keeps the
// bytes as they are, where "shell" may turn LF into CR LF).
Command capture_screen(const std::string& adb);
// The app's marker lines in the headset's log: a dump of that tag only, in
// epoch format.
Command read_markers(const std::string& adb);

// adb's own commands about devices, run apart from the check sequence.
inline constexpr const char* wifi_port = "5555";
// "devices -l": every attached device with its state and model.
Command list_devices(const std::string& adb);
Command connect(const std::string& adb, const std::string& address);
Command pair(const std::string& adb, const std::string& address, const std::string& code);
Command disconnect(const std::string& adb, const std::string& address);
// Restarts the headset's adb daemon listening on the Wi-Fi port.
Command tcpip(const std::string& adb);
// The headset's IPv4 address on its Wi-Fi interface.
Command wlan_address(const std::string& adb);

}  // namespace zarvo::adb_commands
