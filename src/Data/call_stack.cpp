// Each platform walks its stack its own way (CaptureStackBackTrace on
// Windows, backtrace and dladdr elsewhere), and only the Itanium C++ ABI
// needs names decoded: MSVC's are readable as they are. Hence the #ifdefs.

#include "Data/call_stack.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#endif

namespace zarvo {
namespace {

std::string address_text(void* address)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", address);
    return text;
}

}  // namespace

std::string demangle(const char* name)
{
#if !defined(_WIN32)
    int status = 0;
    char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status == 0 && demangled) {
        std::string text = demangled;
        std::free(demangled);
        return text;
    }
    std::free(demangled);
#endif
    return name;
}

std::vector<std::string> capture_call_stack(int skip)
{
    std::vector<std::string> frames;
    void* addresses[64];
#if defined(_WIN32)
    const USHORT count = CaptureStackBackTrace(static_cast<DWORD>(skip + 1), 64, addresses, nullptr);
    for (USHORT i = 0; i < count; ++i)
        frames.push_back(address_text(addresses[i]));
#else
    const int count = backtrace(addresses, 64);
    for (int i = skip + 1; i < count; ++i) {
        Dl_info info{};
        std::string frame;
        if (dladdr(addresses[i], &info) && info.dli_sname) {
            frame = demangle(info.dli_sname);
        } else {
            frame = address_text(addresses[i]);
            if (info.dli_fname)
                frame += std::string(" in ") + std::filesystem::path(info.dli_fname).filename().string();
        }
        frames.push_back(std::move(frame));
    }
#endif
    return frames;
}

}  // namespace zarvo
