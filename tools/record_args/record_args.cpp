// Appends its argument vector to $ZARVO_RECORD_FILE as one line of
// tab-separated arguments, written whole, then exits 0.

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    const char* record = std::getenv("ZARVO_RECORD_FILE");
    if (!record)
        return 0;
    std::string line = argv[0];
    for (int i = 1; i < argc; ++i)
        line += std::string("\t") + argv[i];
    line += '\n';
    if (std::FILE* file = std::fopen(record, "ab")) {
        std::fwrite(line.data(), 1, line.size(), file);
        std::fclose(file);
    }
    return 0;
}
