#include "TemporaryFolder.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "DirectoryListing.h"
#include "RegularFile.h"

namespace {

std::string BaseFolder()
{
    const char* base = std::getenv("TMPDIR");
    return base && *base ? base : "/tmp";
}

// When the process started, in clock ticks after boot (field 22 of /proc/<pid>/stat); empty
// when it does not run, or cannot be told.
std::string StartTime(pid_t pid)
{
    std::string stat;
    if (!ReadRegularFile("/proc/" + std::to_string(pid) + "/stat", stat))
        return {};
    // The fields after the command's name, which may itself hold spaces and parentheses.
    std::size_t at = stat.rfind(')');
    constexpr int FieldsAfterName = 20;  // the state (field 3) to the start time (field 22)
    for (int field = 0; field < FieldsAfterName && at != std::string::npos; ++field)
        at = stat.find(' ', at + 1);
    if (at == std::string::npos)
        return {};
    return stat.substr(at + 1, stat.find(' ', at + 1) - at - 1);
}

std::string Maker(pid_t pid) { return std::to_string(pid) + "." + StartTime(pid); }

// The maker "<pid>.<start time>" that "<prefix>-<pid>.<start time>-XXXXXX" names; nothing
// unless the name has that form.
bool ReadMaker(const std::string& name, const std::string& prefix, pid_t& pid, std::string& startTime)
{
    constexpr std::size_t RandomPartSize = 7;  // "-XXXXXX"
    const std::string head = prefix + "-";
    if (name.size() <= head.size() + RandomPartSize || name.compare(0, head.size(), head) != 0 ||
        name[name.size() - RandomPartSize] != '-')
        return false;
    const std::string maker = name.substr(head.size(), name.size() - head.size() - RandomPartSize);
    const std::size_t dot = maker.find('.');
    if (dot == 0 || dot == std::string::npos || dot + 1 == maker.size() ||
        maker.find_first_not_of("0123456789.") != std::string::npos || maker.find('.', dot + 1) != std::string::npos)
        return false;
    char* end = nullptr;
    const long long number = std::strtoll(maker.c_str(), &end, 10);
    if (number <= 0 || number > 0x3FFFFFFF)
        return false;
    pid = static_cast<pid_t>(number);
    startTime = maker.substr(dot + 1);
    return true;
}

}  // namespace

TemporaryFolder::TemporaryFolder(const std::string& prefix)
{
    std::string pattern = BaseFolder() + "/" + prefix + "-" + Maker(getpid()) + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp makes it 0700.
    if (mkdtemp(name.data()))
        path_ = name.data();
}

TemporaryFolder::~TemporaryFolder()
{
    if (path_.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void TemporaryFolder::RemoveLeftBehind(const std::string& prefix)
{
    const std::string base = BaseFolder();
    const DirectoryListing listing(opendir(base.c_str()));
    if (!listing)
        return;
    while (const dirent* entry = readdir(listing.get())) {
        const std::string name = entry->d_name;
        pid_t pid = 0;
        std::string startTime;
        if (!ReadMaker(name, prefix, pid, startTime))
            continue;
        const std::string path = base + "/" + name;
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid())
            continue;
        if (StartTime(pid) == startTime)
            continue;  // its maker still runs
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
}
