#pragma once
// The call stack of the running thread, for error reports. Standard C++ and
// the platform's own interfaces only, no Qt: the error kinds capture it
// wherever they are thrown, the log code included.

#include <string>
#include <vector>

namespace zarvo {

// The current call stack, innermost frame first, as readable as the platform
// can make it. `skip` drops that many innermost frames.
std::vector<std::string> capture_call_stack(int skip = 0);

// A symbol or type name as the compiler encodes it (a typeid name, a linker
// symbol) written as C++ where the platform can decode it; else as given.
std::string demangle(const char* name);

}  // namespace zarvo
