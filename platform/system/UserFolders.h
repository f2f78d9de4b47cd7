// The user's own folders, as the XDG base directory rules name them.
#pragma once

#include <string>

// $HOME, else the password database's home folder, else ".".
std::string HomeFolder();
// Where the program keeps what it can make again: $XDG_CACHE_HOME/qelm (an absolute path only,
// as the rules ask), else ~/.cache/qelm.
std::string CacheFolder();
