// A folder of our own under $TMPDIR (or /tmp), mode 0700, removed with everything in it
// when the object goes. Its name tells which process made it, so that a folder left behind
// by a process that was killed (SIGKILL runs no clean-up) is found and removed later.
#pragma once

#include <string>

class TemporaryFolder {
public:
    // Named "<prefix>-<pid>.<start time>-XXXXXX": this process's id and its start time in
    // clock ticks after boot, which tell it from a later process given the same id. Path() is
    // empty when it could not be made (errno is then set).
    explicit TemporaryFolder(const std::string& prefix);
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder();

    const std::string& Path() const { return path_; }

    // Removes the folders of that prefix that are this user's (real folders, not links) and
    // whose maker has ended. Folders whose names tell no maker are left alone.
    static void RemoveLeftBehind(const std::string& prefix);

private:
    std::string path_;
};
