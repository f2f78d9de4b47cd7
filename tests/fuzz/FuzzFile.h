// Hands a fuzz input to a loader as a file with the loader's extension.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <unistd.h>

// A folder of our own for the whole run, removed at exit; the file in it for each extension
// is rewritten for every input.
inline std::string FuzzInputPath(const char* extension)
{
    static std::string folder;
    static std::set<std::string> files;
    if (folder.empty()) {
        std::string pattern = "/tmp/qelm-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        std::atexit([] {
            for (const std::string& file : files)
                std::remove(file.c_str());
            rmdir(folder.c_str());
        });
    }
    return *files.insert(folder + "/input." + extension).first;
}

inline std::string WriteFuzzInput(const std::uint8_t* data, std::size_t size, const char* extension)
{
    const std::string path = FuzzInputPath(extension);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);
    return path;
}
