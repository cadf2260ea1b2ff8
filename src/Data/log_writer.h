#pragma once
// Samples written back as a performance log that the reader reads as the
// same samples: for a session the history keeps after its log store is gone.

#include "Data/zarvo_data.h"

#include <filesystem>
#include <span>
#include <string>

namespace zarvo {

// A header row of the column names, then one row per sample. Temperatures
// keep a decimal point (a real number), text cells are quoted when they hold
// a comma, a quote or a line break.
std::string log_text(std::span<const ZarvoData> samples);

// Writes log_text whole or not at all (write_file_whole). Throws FileWriteError.
void write_log_file(const std::filesystem::path& file, std::span<const ZarvoData> samples);

}  // namespace zarvo
