#include "notice_box.h"

#include "Common/notice.h"
#include "Common/ui_thread.h"

#include <QApplication>
#include <QMessageBox>

#include <iostream>
#include <string>

namespace zarvo {
namespace {

void show_message_box(const std::string& title, const std::string& text)
{
    run_on_ui_thread([&] {
        // Without a widget application there is nowhere to show a box.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            std::cerr << title << ": " << text;
            return;
        }
        // Notices name files and quote adb and logs: their text is never markup.
        QMessageBox box(QMessageBox::Information, QString::fromStdString(title), QString::fromStdString(text),
                        QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    });
}

}  // namespace

void install_notice_box()
{
    set_notice_box(&show_message_box);
}

}  // namespace zarvo
