// An open folder listing (opendir), closed when it goes.
#pragma once

#include <dirent.h>
#include <memory>

struct DirCloser {
    void operator()(DIR* listing) const { closedir(listing); }
};
using DirectoryListing = std::unique_ptr<DIR, DirCloser>;
