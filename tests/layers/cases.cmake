# Small source trees and what the layer check says of them: REFUSED names the
# broken rule it must report; a case without REFUSED must pass. FILES lists
# path and content pairs, paths relative to the tree's source root.
#
# zarvo_layer_case(name FILES path content... [REFUSED text])
# In the build it only collects the names (ZARVO_LAYER_CASES); in the test
# script, for the case named CASE, it sets CASE_FILES and CASE_REFUSED.

zarvo_layer_case(data_includes_device
    FILES "Data/reader.cpp" "#include \"Common/error_log.h\"\n"
    REFUSED "Data/reader.cpp (data) includes \"Common/error_log.h\" (device)")

zarvo_layer_case(data_includes_window
    FILES "Data/reader.cpp" "#include \"session_tab.h\"\n"
          "session_tab.h" "#pragma once\n"
    REFUSED "Data/reader.cpp (data) includes \"session_tab.h\" (window)")

zarvo_layer_case(data_includes_qt
    FILES "Data/text.h" "#pragma once\n#include <string>\n#include <QString>\n"
    REFUSED "Data/text.h (data, no Qt) includes <QString>")

zarvo_layer_case(device_includes_charts
    FILES "Common/adb.cpp" "#include \"Common/adb.h\"\n#include \"Graph/zarvo_graph.h\"\n"
    REFUSED "Common/adb.cpp (device) includes \"Graph/zarvo_graph.h\" (charts)")

zarvo_layer_case(chart_math_includes_charts
    FILES "Graph/chart_layout.cpp" "#include \"Graph/chart_canvas.h\"\n"
    REFUSED "Graph/chart_layout.cpp (chart_math) includes \"Graph/chart_canvas.h\" (charts)")

zarvo_layer_case(chart_math_includes_device
    FILES "Graph/chart_layout.h" "#include \"Common/error_log.h\"\n"
    REFUSED "Graph/chart_layout.h (chart_math) includes \"Common/error_log.h\" (device)")

zarvo_layer_case(chart_math_includes_qcustomplot
    FILES "Graph/chart_layout.cpp" "#include <qcustomplot.h>\n"
    REFUSED "Graph/chart_layout.cpp (chart_math, no Qt) includes <qcustomplot.h>")

zarvo_layer_case(timeline_math_includes_qt
    FILES "Graph/timeline_layout.cpp" "#include \"Graph/timeline_layout.h\"\n#include <QVector>\n"
    REFUSED "Graph/timeline_layout.cpp (chart_math, no Qt) includes <QVector>")

zarvo_layer_case(charts_include_window_beside_them
    FILES "Graph/zarvo_graph.cpp" "#include \"zarvo_graph_window.h\"\n"
          "zarvo_graph_window.h" "#pragma once\n"
    REFUSED "Graph/zarvo_graph.cpp (charts) includes \"zarvo_graph_window.h\" (window)")

zarvo_layer_case(downward_and_sideways_pass
    FILES "zarvo_graph_window.cpp"
          "#include \"Common/adb_manager.h\"\n#include \"Data/csv_reader.h\"\n#include \"Graph/zarvo_graph.h\"\n#include <QWidget>\n"
          "Graph/zarvo_graph.cpp"
          "#include \"Common/error_log.h\"\n#include \"Graph/chart_layout.h\"\n#include <qcustomplot.h>\n"
          "Graph/chart_layout.cpp" "#include \"Graph/chart_layout.h\"\n#include \"Data/errors.h\"\n"
          "Common/ui_thread.cpp" "#include \"Data/utf8.h\"\n#include <QThread>\n#include \"ui_thread.moc\"\n"
          "Data/log_file.cpp" "#include \"Data/errors.h\"\n#include <string>\n")

zarvo_layer_case(report_includes_device
    FILES "Report/session_report.cpp" "#include \"Common/zarvo_device.h\"\n"
    REFUSED "Report/session_report.cpp (report) includes \"Common/zarvo_device.h\" (device)")

zarvo_layer_case(report_includes_qt
    FILES "Report/session_report.h" "#pragma once\n#include <QString>\n"
    REFUSED "Report/session_report.h (report, no Qt) includes <QString>")

zarvo_layer_case(data_includes_report
    FILES "Data/session_text.cpp" "#include \"Report/session_report.h\"\n"
    REFUSED "Data/session_text.cpp (data) includes \"Report/session_report.h\" (report)")

zarvo_layer_case(window_includes_report
    FILES "session_report_save.cpp" "#include \"Report/session_report.h\"\n#include \"Data/errors.h\"\n")

# The command line's offline part stays free of Qt and of the device link;
# its device part may use the link, and neither may be used below them.
zarvo_layer_case(cli_includes_device
    FILES "Cli/summary_command.cpp" "#include \"Common/adb_manager.h\"\n"
    REFUSED "Cli/summary_command.cpp (cli) includes \"Common/adb_manager.h\" (device)")

zarvo_layer_case(cli_includes_qt
    FILES "Cli/cli_app.h" "#pragma once\n#include <QString>\n"
    REFUSED "Cli/cli_app.h (cli, no Qt) includes <QString>")

zarvo_layer_case(cli_includes_its_device_part
    FILES "Cli/cli_app.cpp" "#include \"Cli/Device/device_commands.h\"\n"
    REFUSED "Cli/cli_app.cpp (cli) includes \"Cli/Device/device_commands.h\" (cli_device)")

zarvo_layer_case(device_includes_cli
    FILES "Common/adb_manager.cpp" "#include \"Cli/cli_app.h\"\n"
    REFUSED "Common/adb_manager.cpp (device) includes \"Cli/cli_app.h\" (cli)")

zarvo_layer_case(cli_parts_downward_pass
    FILES "Cli/Device/record_command.cpp"
          "#include \"Common/adb_manager.h\"\n#include \"Cli/cli_app.h\"\n#include \"Data/csv_reader.h\"\n"
          "Cli/report_command.cpp" "#include \"Report/session_report.h\"\n#include \"Data/utf8.h\"\n"
          "zarvo_perf.cpp" "#include \"Cli/Device/device_commands.h\"\n")

# The Session tab's units are the window's; a folder the check does not know
# is refused rather than skipped, so a new one must be given its layer.
zarvo_layer_case(session_folder_is_the_window
    FILES "Session/session_tab.cpp"
          "#include \"Session/session_review.h\"\n#include \"Graph/zarvo_graph.h\"\n#include \"notice_box.h\"\n"
          "Session/session_review.h" "#pragma once\n#include \"Data/session_summary.h\"\n")

zarvo_layer_case(data_includes_session
    FILES "Data/reader.cpp" "#include \"Session/session_tab.h\"\n"
          "Session/session_tab.h" "#pragma once\n"
    REFUSED "Data/reader.cpp (data) includes \"Session/session_tab.h\" (window)")

zarvo_layer_case(unknown_folder_is_refused
    FILES "Timeline/pane.cpp" "#include \"Data/errors.h\"\n"
    REFUSED "Timeline/pane.cpp lies in a folder that belongs to no layer")
