// A folder of our own under $TMPDIR (or /tmp), mode 0700, removed with everything in it
// when the object goes.
#pragma once

#include <string>

class TemporaryFolder {
public:
    // prefix names the folder: "<prefix>-XXXXXX". Path() is empty when it could not be made
    // (errno is then set).
    explicit TemporaryFolder(const std::string& prefix);
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder();

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};
