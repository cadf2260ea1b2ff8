// Program entry: the core services, then the one window, whose constructor
// runs the event loop until the window is closed.

#include "Common/child_process.h"
#include "Common/ui_thread.h"
#include "Common/zarvo_helper.h"
#include "zarvo_graph_window.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <iostream>

int main(int argc, char* argv[])
{
    // The charts are drawn into raster images (QCustomPlot's default, no
    // OpenGL) and shown only inside the window's chart canvas.
    try {
        zarvo::start_core_services();
    } catch (const std::exception& error) {
        std::cerr << "zarvo_performance_tool: cannot start: " << error.what() << '\n';
        return EXIT_FAILURE;
    }

    // Ended by a signal, the tool takes its adb children with it.
    zarvo::end_child_processes_on_termination();
    QApplication app(argc, argv);
    zarvo::ZarvoGraphWindow window;

    // The window is closed. Workers are never waited for: release any that
    // wait for the UI thread, end the children they wait for, and end the
    // process at once, wherever they are.
    zarvo::shut_down_ui_thread();
    zarvo::end_child_processes();
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
}
