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
    std::string oldCacheDir_;
    bool hadCacheDir_ = false;
};

// A parameterised case's name as gtest accepts it: every character but letters and digits
// becomes "_". For INSTANTIATE_TEST_SUITE_P(..., CaseName).
struct CaseName {
    template <class Info>
    std::string operator()(const Info& info) const
    {
        return Sanitised(info.param.name);
    }
    static std::string Sanitised(std::string name);
};

// While it lives, files of this process cannot grow beyond `bytes`: a write fails half way
// with EFBIG, as on a full disk (root is bound by it too).
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool Active() const { return active_; }

private:
    unsigned long savedLimit_ = 0;
    void (*savedHandler_)(int) = nullptr;
    bool active_ = false;
};

// The content of an APP1 segment that is an Exif block whose first directory holds an
// orientation (tag 0x0112, a SHORT), in Intel ("II") or Motorola ("MM") byte order, after
// `padding` directory entries of another tag.
std::string ExifBlock(int orientation, bool bigEndian = false, int padding = 0);
// An APP1 Exif block whose first directory points to an Exif directory holding the date taken
// (tag 0x9003, ASCII, 20 bytes with its zero): date as Exif writes it, "2026:12:16 09:30:00".
std::string ExifDateBlock(const std::string& date, bool bigEndian = false);
// The JPEG with an APP1 segment of that content right after its start-of-image marker.
std::string WithApp1(const std::string& jpeg, const std::string& content);

void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
