#include "Data/decimal_number.h"

#include <charconv>
#include <system_error>
#include <version>

// The one platform choice of this unit: libc++ before 20 has no floating-point
// from_chars, so there strtod_l in the C locale stands in for it.
#if !defined(__cpp_lib_to_chars)
#include <cerrno>
#include <cstdlib>
#include <locale.h>
#include <string>
#if defined(__APPLE__)
#include <xlocale.h>
#endif
#endif

namespace zarvo {

std::optional<double> decimal_to_double(std::string_view text)
{
#if defined(__cpp_lib_to_chars)
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
#else
    // The C locale, so that the decimal point is always ".".
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
    const std::string terminated(text);
    char* end = nullptr;
    errno = 0;
    const double value = strtod_l(terminated.c_str(), &end, c_locale);
    if (errno == ERANGE || end != terminated.c_str() + terminated.size())
        return std::nullopt;
    return value;
#endif
}

}  // namespace zarvo
