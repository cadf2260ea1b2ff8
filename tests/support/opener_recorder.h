#pragma once
// Stands in for the desktop's folder opener ("xdg-open", "open") while it
// lives: the recording tool is put first on PATH under those names.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zarvo::test {

class OpenerRecorder {
public:
    OpenerRecorder();
    ~OpenerRecorder();
    OpenerRecorder(const OpenerRecorder&) = delete;
    OpenerRecorder& operator=(const OpenerRecorder&) = delete;

    // The arguments (without the program) of every run, in order.
    std::vector<std::vector<std::string>> runs() const;

private:
    std::filesystem::path dir_;
    std::optional<std::string> old_path_;
};

}  // namespace zarvo::test
