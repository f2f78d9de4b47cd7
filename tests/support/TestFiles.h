// Small helpers for tests that write their own fixtures.
#pragma once

#include <string>

// A fresh folder under the system's temporary folder, removed with everything in it
// when the object goes. Also points the Windows directory ($QELM_CONFIG_DIR) at a
// subfolder "config" of it while it lives, so no test touches the user's settings.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    std::string ConfigDir() const { return path_ + "/config"; }

private:
    std::string path_;
    std::string oldConfigDir_;
    bool hadConfigDir_ = false;
};

void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
