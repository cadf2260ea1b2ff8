/*
 * Picks the history location: an explicit URL first, then a non-empty ZARVO_HISTORY variable, then
 * the SQLite file history.sqlite in the user data folder.
 */
#include "History/history_location.h"

#include "Common/paths.h"
#include "Data/utf8.h"

#include <cstdlib>

namespace zarvo {

HistoryLocation history_location(const std::optional<std::string>& url)
{
    if (url)
        return parse_history_url(*url);
    if (const char* named = std::getenv(history_variable); named && *named)
        return parse_history_url(named);
    HistoryLocation location;
    location.path = path_to_utf8(get_user_dir() / history_file_name);
    return location;
}

}  // namespace zarvo
