#include "Common/zarvo_helper.h"

namespace zarvo {

ZarvoDevice& get_device()
{
    static ZarvoDevice device;
    return device;
}

void start_core_services()
{
    get_device();
    open_error_log(get_user_dir() / error_log_name);
    install_translator(get_os_language());
}

}  // namespace zarvo
