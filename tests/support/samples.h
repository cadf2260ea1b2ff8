#pragma once
// Samples as comparable text, for tests over parsed logs.

#include "Data/zarvo_data.h"

#include <string>
#include <vector>

namespace zarvo::test {

// Every field of the sample; temperatures in hexadecimal with their kind, so
// that -0.0, 0.0 and a whole 0 all differ.
std::string describe(const ZarvoData& sample);
std::vector<std::string> describe(const std::vector<ZarvoData>& samples);

// The sample of a row with no cells: every field at its missing-column value.
ZarvoData missing_columns();

// The first `count` whole-number columns set to 1, 2, 3, ... and the rest
// at their missing-column values.
ZarvoData counting(int count);

}  // namespace zarvo::test
