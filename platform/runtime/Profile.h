// The profile-file code behind TIniFile and TRegistry: Windows INI rules, with every
// write replacing the whole file atomically.
//
// A line ends at "\n", "\r\n" or a lone "\r" (as classic Mac editors save). A section
// starts at a line "[name]" (blanks around the line and the name allowed); a key line is
// "key=value", key and value read without their surrounding blanks (spaces, tabs); lines
// starting with ";" or "#", blank lines and any other lines are kept and ignored. Only the
// first section of a name counts, and in it only the first key of a name. A UTF-8 byte-order
// mark at the start reads as nothing and is kept.
//
// Only regular files are read, opened without blocking: anything else in a file's place reads
// as a missing file and makes a write fail (ENotRegularFile, or EISDIR for a folder). So does
// a file larger than MaxProfileFileSize (EFBIG), which is said once on standard error.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// A thousand times what a settings file of ours holds, comments and other programs' sections
// included; a larger file is damaged or not a settings file at all, and reading it whole
// for every key would stall the start for seconds.
constexpr std::size_t MaxProfileFileSize = std::size_t(1) << 20;

// Where "the Windows directory" lives: $QELM_CONFIG_DIR, else
// ${XDG_CONFIG_HOME:-$HOME/.config}/qelm. Made on first write, never on a read.
std::string WindowsDirectory();

// A name without "/" resolves in the Windows directory; any other path is taken as it is.
std::string ResolveProfilePath(const std::string& fileName);

class ProfileText;

// A profile file read at its first look-up and kept for the look-ups after it (an open
// TIniFile or TRegistry). A write goes to the file on disk as WritePrivateProfileString does,
// read afresh, changed and replaced whole, and then keeps what it wrote.
class ProfileFile {
public:
    explicit ProfileFile(std::string path);

    const std::string& Path() const { return path_; }
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    bool HasSection(std::string_view section) const;
    // As WritePrivateProfileString; a change that would make the file larger than
    // MaxProfileFileSize is refused with EFBIG.
    bool Write(const std::string& section, const std::string& key, const std::string& value);

private:
    const ProfileText& Text() const;

    std::string path_;
    mutable std::shared_ptr<const ProfileText> text_;
};

// The value of the key, or nothing when the file, the section or the key is missing.
// Section and key names match without regard to ASCII case.
std::optional<std::string> GetPrivateProfileString(const std::string& section, const std::string& key,
                                                   const std::string& fileName);

// True when the file holds a section of that name (ASCII case ignored).
bool ProfileSectionExists(const std::string& section, const std::string& fileName);

// Replaces the key's value in its own line, or appends the key at the end of its section
// (after its last line that is neither blank nor a comment), or appends the section at the
// end of the file; every other byte stays as it was. New lines take the file's line ending
// (that of its first line), a key added after a line that has an ending of its own takes that.
// Blanks around the value are not stored, as they would not read back.
// Returns false with errno set when the file could not be replaced; the old file is then intact.
// A section, key or value that would not read back as written (a line break, a key with "="
// or surrounding blanks, ...) is refused with EINVAL.
bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& fileName);
