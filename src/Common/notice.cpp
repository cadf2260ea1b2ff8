/*
 * Sends each notice to the first of three outputs that is there: a handler set with
 * set_notice_handler, else the box set with set_notice_box, else standard error through the UI
 * thread.
 */
#include "Common/notice.h"

#include "Common/ui_thread.h"

#include <atomic>
#include <iostream>
#include <mutex>

namespace zarvo {
namespace {

std::mutex handler_mutex;
NoticeHandler custom_handler;
std::atomic<NoticeBox> notice_box{nullptr};

void show_on_standard_error(const std::string& title, const std::string& text)
{
    run_on_ui_thread([&] { std::cerr << title << ": " << text; });
}

}  // namespace

void show_notice(const std::string& title, const std::string& text)
{
    // Copied under the lock and called after it is released, so a long modal call does not hold
    // handler_mutex, and the handler may itself call set_notice_handler.
    NoticeHandler handler;
    {
        const std::scoped_lock guard(handler_mutex);
        handler = custom_handler;
    }
    if (handler)
        handler(title, text);
    else if (const NoticeBox box = notice_box.load())
        box(title, text);
    else
        show_on_standard_error(title, text);
}

void set_notice_handler(NoticeHandler handler)
{
    const std::scoped_lock guard(handler_mutex);
    custom_handler = std::move(handler);
}

void set_notice_box(NoticeBox box)
{
    notice_box.store(box);
}

}  // namespace zarvo
