/*
 * Gives the arguments after the program's name as UTF-8 text. On Windows they are re-read from the
 * wide command line and converted one by one; elsewhere they are copied from argv.
 */
#include "Cli/program_arguments.h"

// The one platform choice of the offline command line.
#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>
#endif

namespace zarvo::cli {

#if defined(_WIN32)

namespace {

std::string utf8_of(const wchar_t* text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // The size counts the terminating null, so 1 means an empty argument and 0 a failed
    // conversion; both give empty text.
    if (size <= 1)
        return {};
    // The string holds size - 1 characters; the second call also writes the null just past them.
    std::string utf8(static_cast<std::size_t>(size - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

}  // namespace

std::vector<std::string> program_arguments(int argc, char** argv)
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    // If the wide command line cannot be split, argv is used as given, without its first entry.
    if (!wide) {
        arguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
        return arguments;
    }
    // Entry 0 is the program's name, so the loop starts at 1.
    for (int i = 1; i < count; ++i)
        arguments.push_back(utf8_of(wide[i]));
    LocalFree(wide);
    return arguments;
}

#else

std::vector<std::string> program_arguments(int argc, char** argv)
{
    // An argc of 0 gives an empty list instead of stepping past argv's end.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

#endif

}  // namespace zarvo::cli
