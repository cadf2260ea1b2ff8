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
