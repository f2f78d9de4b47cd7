// The profile-file code behind TIniFile and TRegistry: Windows INI rules, with every
// write replacing the whole file atomically.
#pragma once

#include <optional>
#include <string>

// Where "the Windows directory" lives: $QELM_CONFIG_DIR, else
// ${XDG_CONFIG_HOME:-$HOME/.config}/qelm. Made on first write, never on a read.
std::string WindowsDirectory();

// A name without "/" resolves in the Windows directory; any other path is taken as it is.
std::string ResolveProfilePath(const std::string& fileName);

// The value of the key, or nothing when the file, the section or the key is missing.
// Section and key names match without regard to ASCII case.
std::optional<std::string> GetPrivateProfileString(const std::string& section, const std::string& key,
                                                   const std::string& fileName);

// Replaces the key's value in its own line, or appends the key at the end of its section,
// or appends the section at the end of the file; every other byte stays as it was.
// Returns false with errno set when the file could not be replaced; the old file is then intact.
bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& fileName);

// Writes the whole content to path through a temporary file in the same folder and a rename,
// creating the folder when it is missing. mode applies to a new file. Returns false with errno set.
bool ReplaceFileAtomically(const std::string& path, const std::string& content, unsigned mode = 0644);
