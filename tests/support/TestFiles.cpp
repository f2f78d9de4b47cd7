/*
 * Gives tests a private folder, small Exif and JPEG fixtures, and a limit on file size. The folder
 * and the limit change state of the whole process, environment variables or a resource limit and
 * its signal, and their destructors put the old state back. The Exif builders write a TIFF
 * structure byte by byte through one helper, and their result is meant to be wrapped into a JPEG
 * as an APP1 segment.
 */
#include "TestFiles.h"

#include <cctype>
#include <cstdint>
#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

TempDir::TempDir()
{
    // mkdtemp writes the chosen name over the X's in this buffer, so path_ is taken from it
    // afterwards.
    std::string pattern = (fs::temp_directory_path() / "qelm-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
    // The flag is kept beside the text so that a variable set to nothing comes back empty rather
    // than unset.
    if (const char* old = std::getenv("QELM_CONFIG_DIR")) {
        hadConfigDir_ = true;
        oldConfigDir_ = old;
    }
    setenv("QELM_CONFIG_DIR", ConfigDir().c_str(), 1);
    // The remembered catalogues too, never the user's own.
    if (const char* old = std::getenv("XDG_CACHE_HOME")) {
        hadCacheDir_ = true;
        oldCacheDir_ = old;
    }
    setenv("XDG_CACHE_HOME", (path_ + "/cache").c_str(), 1);
}

TempDir::~TempDir()
{
    if (hadConfigDir_)
        setenv("QELM_CONFIG_DIR", oldConfigDir_.c_str(), 1);
    else
        unsetenv("QELM_CONFIG_DIR");
    if (hadCacheDir_)
        setenv("XDG_CACHE_HOME", oldCacheDir_.c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
    std::error_code ignored;
    // A test may have taken away rights on the folder, without which its entries could not be
    // removed. Errors are dropped because a destructor must not throw.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

namespace {

// Appends the low `bytes` bytes of the value: 42 in two bytes becomes 00 2A in big-endian order
// and 2A 00 in little-endian.
void Append(std::string& out, std::uint32_t value, int bytes, bool bigEndian)
{
    for (int i = 0; i < bytes; ++i)
        out += char(value >> (bigEndian ? 8 * (bytes - 1 - i) : 8 * i) & 0xFF);
}

}  // namespace

std::string ExifBlock(int orientation, bool bigEndian, int padding)
{
    // The length is passed because the text ends in zeros, where a plain C string would stop.
    std::string block("Exif\0\0", 6);
    block += bigEndian ? "MM" : "II";
    Append(block, 42, 2, bigEndian);
    Append(block, 8, 4, bigEndian);  // the first directory right after the header
    Append(block, std::uint32_t(padding + 1), 2, bigEndian);
    for (int i = 0; i < padding; ++i) {
        Append(block, 0x010F, 2, bigEndian);  // Make, as ASCII that points nowhere
        Append(block, 2, 2, bigEndian);
        Append(block, 0, 4, bigEndian);
        Append(block, 0, 4, bigEndian);
    }
    Append(block, 0x0112, 2, bigEndian);
    Append(block, 3, 2, bigEndian);
    Append(block, 1, 4, bigEndian);
    // A SHORT fills only the first two bytes of the four-byte value field, in either byte order;
    // the next two are padding.
    Append(block, std::uint32_t(orientation), 2, bigEndian);
    Append(block, 0, 2, bigEndian);
    Append(block, 0, 4, bigEndian);  // no next directory
    return block;
}

std::string ExifDateBlock(const std::string& date, bool bigEndian)
{
    // Offsets count from the byte order mark, not from "Exif". The second directory is at 8 + 2 +
    // 12 + 4 = 26 and the date at 26 + 18 = 44.
    constexpr std::uint32_t ExifDirectory = 8 + 2 + 12 + 4;
    constexpr std::uint32_t DateOffset = ExifDirectory + 2 + 12 + 4;
    std::string block("Exif\0\0", 6);
    block += bigEndian ? "MM" : "II";
    Append(block, 42, 2, bigEndian);
    Append(block, 8, 4, bigEndian);
    Append(block, 1, 2, bigEndian);
    Append(block, 0x8769, 2, bigEndian);  // the Exif directory's place, a LONG
    Append(block, 4, 2, bigEndian);
    Append(block, 1, 4, bigEndian);
    Append(block, ExifDirectory, 4, bigEndian);
    Append(block, 0, 4, bigEndian);
    Append(block, 1, 2, bigEndian);
    Append(block, 0x9003, 2, bigEndian);  // DateTimeOriginal
    Append(block, 2, 2, bigEndian);
    Append(block, 20, 4, bigEndian);
    Append(block, DateOffset, 4, bigEndian);
    Append(block, 0, 4, bigEndian);
    block += date;
    // Makes the block 6 + 44 + 20 = 70 bytes long; a date of 19 characters gets its closing zero
    // here.
    block.resize(6 + DateOffset + 20, '\0');
    return block;
}

std::string WithApp1(const std::string& jpeg, const std::string& content)
{
    std::string segment("\xFF\xE1", 2);
    // The length field counts its own two bytes but not the marker: 70 bytes of content give 72.
    // Being 16 bits wide, it allows at most 65533 bytes of content.
    Append(segment, std::uint32_t(content.size() + 2), 2, true);
    return jpeg.substr(0, 2) + segment + content + jpeg.substr(2);
}

void WriteFile(const std::string& path, const std::string& content)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, without an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool FileExists(const std::string& path) { return fs::exists(path); }

std::string CaseName::Sanitised(std::string name)
{
    // The cast matters for bytes above 127, since isalnum is undefined for negative values. Each
    // byte of a UTF-8 character becomes its own "_".
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

FileSizeLimit::FileSizeLimit(unsigned long bytes)
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    savedLimit_ = limit.rlim_cur;
    // By default SIGXFSZ ends the process; ignored, it lets the write fail with EFBIG instead.
    savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit moves, so the destructor can raise it again without privileges.
    limit.rlim_cur = bytes;
    active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = savedLimit_;
    // The limit goes back before the handler, so no write in between can meet the low limit with
    // the signal active.
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, savedHandler_);
}
