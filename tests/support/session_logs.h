#pragma once
// Performance logs made sample by sample, for tests of the session review:
// a steady session, then the rows a test bends to make an incident.

#include "Data/zarvo_data.h"

#include <string>
#include <vector>

namespace zarvo::test {

// A sample of a calm session at 72 Hz, one second after sample i - 1.
ZarvoData steady_sample(int i);

// `count` steady samples.
std::vector<ZarvoData> steady_samples(int count);

// The samples as a performance log: a header row, then one row per sample
// with every field in its column; temperatures with one decimal.
std::string log_text(const std::vector<ZarvoData>& samples);

}  // namespace zarvo::test
