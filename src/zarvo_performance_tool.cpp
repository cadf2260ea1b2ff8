// Program entry: the core services, then the one window, whose constructor
// runs the event loop until the window is closed.

#include "Common/child_process.h"
#include "Common/paths.h"
#include "Common/ui_thread.h"
#include "Common/zarvo_helper.h"
#include "export_folder.h"
#include "notice_box.h"
#include "program_options.h"
#include "single_instance.h"
#include "window_title.h"
#include "zarvo_graph_window.h"

#include "Common/notice.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

QtMessageHandler qt_message_handler = nullptr;

// Qt gives up with a fatal message when it finds no display for the box.
// Standard error has already said why the tool cannot start: end with the
// same status as when the box is closed.
void end_on_fatal_message(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        std::cerr << message.toStdString() << '\n';
        std::_Exit(EXIT_FAILURE);
    }
    if (qt_message_handler)
        qt_message_handler(type, context, message);
    else
        std::cerr << qFormatLogMessage(type, context, message).toStdString() << '\n';
}

bool has_no_screen();

// Started from a desktop launcher, nobody reads standard error: the failure
// is shown in a box as well, on platforms that have a screen to show it on.
void show_start_failure(int& argc, char** argv)
{
    // Start-up failed before it built the translator.
    zarvo::install_translator(zarvo::get_os_language());
    const zarvo::StartFailureNotice notice = zarvo::start_failure_notice();
    qt_message_handler = qInstallMessageHandler(end_on_fatal_message);
    QApplication app(argc, argv);
    if (has_no_screen())
        return;
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(notice.title),
                    QString::fromStdString(notice.text), QMessageBox::Ok);
    // The user can select and copy the path from the box; a path is no markup.
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
}

// Where nobody could see a box, nor close it.
bool has_no_screen()
{
    const QString platform = QGuiApplication::platformName();
    return platform == "offscreen" || platform == "minimal";
}

// A second copy of the tool for the same account: the running copy's window
// comes to the front, and this one says why it ends.
[[noreturn]] void refuse_second_copy(const zarvo::SingleInstance& instance, int& argc, char** argv)
{
    QApplication app(argc, argv);
    const bool raised = instance.ask_first_to_raise();
    const zarvo::RefusalNotice notice = zarvo::already_running_notice();
    std::cerr << "zarvo_performance_tool: " << notice.text
              << (raised ? "zarvo_performance_tool: the running copy brought its window to the front\n"
                         : "zarvo_performance_tool: the running copy did not answer\n");
    if (!has_no_screen()) {
        QMessageBox box(QMessageBox::Information, QString::fromStdString(notice.title),
                        QString::fromStdString(notice.text), QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

// The request of a second copy: the one window, shown, unminimised and on top.
void raise_window()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->windowTitle() != zarvo::window_title)
            continue;
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->raise();
        window->activateWindow();
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    // Before anything else: --help and a mistyped option need no window.
    if (const int status = zarvo::start_with_options(argc, argv); status >= 0)
        return status;

    // A notice is a message box, also one raised while the core services start.
    zarvo::install_notice_box();

    // The charts are drawn into raster images (QCustomPlot's default, no
    // OpenGL) and shown only inside the window's chart canvas.
    try {
        zarvo::start_core_services();
    } catch (const std::exception& error) {
        std::cerr << "zarvo_performance_tool: cannot start: " << error.what() << '\n';
        show_start_failure(argc, argv);
        // End at once, as after the window: Qt never frees its D-Bus
        // connection, which the leak checker would report.
        std::fflush(nullptr);
        std::_Exit(EXIT_FAILURE);
    }

    // One copy per account: this one holds the instance lock until it ends.
    zarvo::SingleInstance instance(zarvo::get_user_dir());
    if (instance.refused())
        refuse_second_copy(instance, argc, argv);

    // An export cut off by a crash or a signal kept the earlier export aside:
    // it goes back before anything else looks at the export folder.
    zarvo::settle_interrupted_export();

    // Ended by a signal, the tool takes its adb children with it.
    zarvo::end_child_processes_on_termination();
    QApplication app(argc, argv);
    instance.serve(raise_window);
    if (instance.blocked()) {
        // Over the window, once its event loop runs.
        const zarvo::RefusalNotice notice = zarvo::blocked_lock_notice(instance.lock_path());
        std::cerr << "zarvo_performance_tool: " << notice.text;
        QTimer::singleShot(0, [notice] { zarvo::show_notice(notice.title, notice.text); });
    }
    zarvo::ZarvoGraphWindow window;

    // The window is closed. Workers are never waited for: release any that
    // wait for the UI thread, end the children they wait for, and end the
    // process at once, wherever they are.
    zarvo::shut_down_ui_thread();
    zarvo::end_child_processes();
    instance.release();
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
}
