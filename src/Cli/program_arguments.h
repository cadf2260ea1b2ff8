#pragma once
// The program's arguments as UTF-8 text, on every platform.

#include <string>
#include <vector>

namespace zarvo::cli {

// The arguments after the program's name. On Windows they are taken from the
// wide command line, so that paths in any language survive the ANSI code
// page; elsewhere they are argv as given.
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace zarvo::cli
