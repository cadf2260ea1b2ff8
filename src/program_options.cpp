/*
 * Parses the command line into ProgramOptions, or into a text with an exit status: 0 for help, 2
 * for a usage error. start_with_options applies the serial and the marker switch, or prints the
 * text and returns its status. It returns -1 to mean starting goes on. Qt's own options are
 * declared hidden, so the parser accepts them and leaves them to the application object.
 */
#include "program_options.h"

#include "Common/headset_choice.h"
#include "marker_keeper.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>

#include <cstdio>

namespace zarvo {
namespace {

// Qt's own options, which the application object takes: (name, takes a value).
const std::pair<const char*, bool> qt_options[] = {
    {"platform", true}, {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true}, {"qwindowtitle", true}, {"style", true},
    {"stylesheet", true}, {"display", true}, {"geometry", true}, {"title", true}, {"session", true},
    {"reverse", false}, {"widgetcount", false}, {"nograb", false}, {"dograb", false}, {"sync", false},
};

}  // namespace

OptionsParse parse_program_options(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("ZARVO Performance Tool: follows the performance of the app that runs on a "
                                     "Zarvo VR headset reached through adb.");
    // Qt's options are spelt with one dash; --serial works with either.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({"h", "help"}, "Show these options and exit.");
    const QCommandLineOption serial(
        {"s", "serial"},
        "Talk to the headset with this serial number (or HOST:PORT over Wi-Fi), as adb lists it; "
        "the Device tab can choose another.",
        "SERIAL");
    const QCommandLineOption no_markers("no-markers",
                                        "Start with \"Read markers from the app\" off: no marker log is read.");
    parser.addOption(help);
    parser.addOption(serial);
    parser.addOption(no_markers);
    for (const auto& [name, takes_value] : qt_options) {
        // Options that take a value are declared with one, so their argument, e.g. "-style
        // fusion", is not left over as a positional argument.
        QCommandLineOption option(QString::fromLatin1(name), QString(), takes_value ? "value" : QString());
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    // Messages name the program by the file name of argv[0], e.g.
    // "/opt/tool/zarvo_performance_tool" gives "zarvo_performance_tool". A fixed name stands in
    // when there are no arguments.
    const QString program = arguments.isEmpty() ? "zarvo_performance_tool" : QFileInfo(arguments.first()).fileName();
    // An unknown option or a missing value gives Qt's error text and status 2, which
    // start_with_options prints to stderr.
    if (!parser.parse(arguments))
        return {std::nullopt,
                (program + ": " + parser.errorText() + "\nTry '" + program + " --help'.\n").toStdString(), 2};
    // Help goes to stdout with status 0.
    if (parser.isSet(help))
        // Without an application object Qt names no program in the usage line.
        return {std::nullopt, parser.helpText().replace("<executable_name>", program).toStdString(), 0};
    // The tool takes no positional arguments; the first one found is named in the error.
    if (!parser.positionalArguments().isEmpty())
        return {std::nullopt,
                (program + ": unexpected argument '" + parser.positionalArguments().first() + "'\nTry '" + program +
                 " --help'.\n")
                    .toStdString(),
                2};
    ProgramOptions options;
    // The serial is trimmed, so "-s ' '" counts as empty and is refused below. Without --serial
    // the value is empty and accepted.
    options.serial = parser.value(serial).trimmed().toStdString();
    options.read_markers = !parser.isSet(no_markers);
    if (parser.isSet(serial) && options.serial.empty())
        return {std::nullopt, (program + ": --serial needs a serial number\n").toStdString(), 2};
    return {options, {}, 0};
}

// Decodes argv with the local 8-bit encoding before parsing. On success it passes the serial to
// headset_choice, empty when none was given, and sets the marker switch for start.
int start_with_options(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const OptionsParse parse = parse_program_options(arguments);
    if (!parse.options) {
        std::fputs(parse.text.c_str(), parse.exit_status == 0 ? stdout : stderr);
        return parse.exit_status;
    }
    headset_choice().choose(parse.options->serial);
    set_read_markers_at_start(parse.options->read_markers);
    return -1;
}

}  // namespace zarvo
