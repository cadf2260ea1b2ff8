#pragma once
// The text forms of sample values in the value labels.

#include "Data/zarvo_data.h"

#include <cstdint>
#include <string>

namespace zarvo {

// A whole number in decimal: "72", "-1".
std::string value_text(std::int64_t value);

// A temperature read from a log in the shortest form that reads back to the
// same double, always with a decimal point ("45.0", "45.3"); the whole 0 of a
// default record as "0".
std::string value_text(const Temperature& value);

// Text is shown as it is.
inline const std::string& value_text(const std::string& value) { return value; }

}  // namespace zarvo
