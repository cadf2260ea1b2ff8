#pragma once
// The files the command line writes (-o, --junit, --json): judged before any
// log is read, so that nothing is written to a place that must not be
// replaced, and written whole or, into a terminal or a pipe, through.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::cli {

// Throws UsageError when `file` may not be written: a folder, a block device
// or a socket (only a regular file is replaced, only a character device or a
// FIFO is written through), or one of `inputs` (a log being read), whatever
// name it goes by.
void check_output(const std::string& file, const std::vector<std::string>& inputs);

// Writes `bytes` to `file`: beside it and renamed into place, so that a
// failure leaves what was there; a character device or a FIFO is written
// through, and standard error says so. Throws UsageError when it cannot.
void write_output(const std::string& file, std::string_view bytes, std::ostream& err);

}  // namespace zarvo::cli
