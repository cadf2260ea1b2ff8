#include "Common/notice.h"

#include "Common/ui_thread.h"

#include <QApplication>
#include <QMessageBox>

#include <iostream>
#include <mutex>

namespace zarvo {
namespace {

std::mutex handler_mutex;
NoticeHandler custom_handler;

void show_message_box(const std::string& title, const std::string& text)
{
    run_on_ui_thread([&] {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            std::cerr << title << ": " << text;
            return;
        }
        QMessageBox::information(nullptr, QString::fromStdString(title), QString::fromStdString(text));
    });
}

}  // namespace

void show_notice(const std::string& title, const std::string& text)
{
    NoticeHandler handler;
    {
        const std::scoped_lock guard(handler_mutex);
        handler = custom_handler;
    }
    if (handler)
        handler(title, text);
    else
        show_message_box(title, text);
}

void set_notice_handler(NoticeHandler handler)
{
    const std::scoped_lock guard(handler_mutex);
    custom_handler = std::move(handler);
}

}  // namespace zarvo
