// How the components are found and what they show to the program that loads them.
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "PasswordComponents.h"
#include "PasswordHarness.h"

namespace {

// The names that the file's dynamic symbol table defines, read from the file itself.
std::set<std::string> ExportedNames(const std::string& path)
{
    const std::string image = ReadFile(path);
    std::set<std::string> names;
    if (image.size() < sizeof(Elf64_Ehdr))
        return names;
    Elf64_Ehdr header;
    std::memcpy(&header, image.data(), sizeof header);
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    std::memcpy(sections.data(), image.data() + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
    for (const Elf64_Shdr& section : sections) {
        if (section.sh_type != SHT_DYNSYM)
            continue;
        const char* strings = image.data() + sections[section.sh_link].sh_offset;
        for (size_t offset = 0; offset < section.sh_size; offset += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, image.data() + section.sh_offset + offset, sizeof symbol);
            if (symbol.st_shndx != SHN_UNDEF && symbol.st_name != 0)
                names.insert(strings + symbol.st_name);
        }
    }
    return names;
}

class CurrentFolder {
public:
    explicit CurrentFolder(const std::string& folder) : previous_(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~CurrentFolder() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

}  // namespace

using ComponentLoadingTest = PasswordTest;

TEST_F(ComponentLoadingTest, EachComponentExportsOnlyItsEntry)
{
    const std::pair<const char*, const char*> components[] = {
        {PasswordProviderFile, PasswordProviderEntry},
        {PasswordCheckFile, PasswordCheckEntry},
    };
    for (const auto& [file, entry] : components)
        EXPECT_EQ(ExportedNames(SystemComponentPath(file)), std::set<std::string>{entry}) << file;
}

// The test program's library search path holds the system directory (see its build), and the
// current folder is that directory: every name below is one that dlopen itself would load.
TEST_F(ComponentLoadingTest, OnlyAnAbsolutePathLoadsAComponent)
{
    const std::string systemDir = QELM_BUILD_SYSTEM_DIR;
    CurrentFolder inside(systemDir);
    for (const char* path : {"MPR.DLL", "PASSWORD.CPL", "./MPR.DLL", "../qelm/PASSWORD.CPL"}) {
        SCOPED_TRACE(path);
        void* loadable = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(loadable, nullptr) << "the test's premise: " << dlerror();
        dlclose(loadable);
        EXPECT_EQ(LoadLibraryA(path), nullptr);
    }

    // A relative system directory gives a relative path, and that loads nothing either.
    CurrentFolder above(systemDir + "/..");
    setenv("QELM_SYSTEM_DIR", "qelm", 1);
    EXPECT_EQ(LoadLibraryA(SystemComponentPath(PasswordProviderFile).c_str()), nullptr);
}
