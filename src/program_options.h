#pragma once
// The program's command-line options: --serial/-s SERIAL chooses the headset
// at start, --help lists the options. Qt's own options (-platform, -style, ...)
// pass through to the application object.

#include <QStringList>

#include <optional>
#include <string>

namespace zarvo {

struct ProgramOptions {
    std::string serial;  // "" leaves the choice to the Device tab
    bool read_markers = true;  // --no-markers: "Read markers from the app" starts off
};

// What the command line asks for: options to start with, or an end with a
// text for standard output (--help, status 0) or standard error (status 2).
struct OptionsParse {
    std::optional<ProgramOptions> options;
    std::string text;
    int exit_status = 0;
};

// `arguments` as the program got them, the program's name first.
OptionsParse parse_program_options(const QStringList& arguments);

// For the program entry: parses argv and applies the options (the headset
// choice). -1 to go on; else the status to exit with, the text printed.
int start_with_options(int argc, char** argv);

}  // namespace zarvo
