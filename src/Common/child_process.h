#pragma once
// Running one external program and turning its standard output into text.

#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

struct ChildRun {
    enum class Outcome {
        Finished,         // the child ran and ended, whatever its exit status
        ProgramNotFound,  // no file by the program's name
        NotPermitted,     // the file exists but may not be run (no execute right, a folder)
        StartFailed,      // it exists and looks runnable, yet could not be started
    };
    Outcome outcome = Outcome::Finished;
    std::string output;   // the raw bytes of standard output
    std::string message;  // why the child did not start, in the launcher's words
};

// Starts command[0] with the other elements as its arguments, directly (no
// command interpreter), and waits for it without a time limit. Standard input
// is empty and standard error is thrown away as the child writes it, so the
// child never stalls on a full pipe. Works from any thread, with or without
// a Qt application object.
ChildRun run_child(const std::vector<std::string>& command);

// The text of a child's standard output: strict UTF-8 (throws ValueError on
// the first invalid byte), CR LF and lone CR turned into LF, white space
// removed at both ends.
std::string child_output_text(std::string_view bytes);

}  // namespace zarvo
