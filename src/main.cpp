// Program entry: the core services, then the window, then the event loop.

#include "Common/ui_thread.h"
#include "Common/zarvo_helper.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <iostream>

int main(int argc, char* argv[])
{
    try {
        zarvo::start_core_services();
    } catch (const std::exception& error) {
        std::cerr << "zarvo_performance_tool: cannot start: " << error.what() << '\n';
        return EXIT_FAILURE;
    }

    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("ZARVO Performance Tool");
    window.setFixedSize(1344, 768);
    window.show();
    const int status = app.exec();

    // Workers are never waited for: release any that wait for the UI and end
    // the process at once, wherever they are.
    zarvo::shut_down_ui_thread();
    std::fflush(nullptr);
    std::_Exit(status);
}
