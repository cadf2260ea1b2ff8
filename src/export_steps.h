#pragma once
// The export's steps: the earlier export set aside, the pull, the earlier
// export put back when the pull failed, the full drive told apart, and what
// to tell the user. No widgets: they run beside the UI thread while the
// window shows its busy box, and hand back an outcome that the window gives
// (or not, when it was closed meanwhile).

#include <exception>
#include <string>

namespace zarvo {

class ADBManager;

// The export notice's title.
inline constexpr const char* export_title = "Export CSV";

struct ExportOutcome {
    std::string notice;               // the export notice's text; empty: nothing to tell
    std::exception_ptr file_failure;  // a file held open: the "File" notice tells it
    bool open_folder = false;         // the user data directory is to be shown
    bool exported = false;            // the pull succeeded: the export folder holds the new logs
};

// Runs the export on `adb` and logs what failed. The earlier ".csv" files
// stay aside until the pull has succeeded, and return when it has not. A
// failure that ends the steps before anything was set aside is passed on:
// failed_export() says what to tell of it.
ExportOutcome run_export_steps(ADBManager& adb);

// A failure passed on by run_export_steps(), logged unless it is a file held
// open (the "File" notice logs that).
ExportOutcome failed_export(const std::exception_ptr& failure);

// Gives the outcome's notice, if any, and returns once the user has closed it.
void tell_export_outcome(const ExportOutcome& outcome);

}  // namespace zarvo
