// Prints where a manager built by the platform's rules looks for adb and for
// the companion app's package file, one per line.

#include "Common/adb_manager.h"
#include "Data/utf8.h"

#include <iostream>

int main()
{
    const zarvo::ADBManager manager;
    std::cout << manager.adb << '\n' << zarvo::path_to_utf8(manager.apk_path) << '\n';
    return 0;
}
