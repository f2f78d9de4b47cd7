// ASCII letter case: file extensions, settings keys and mode letters ignore it, whatever the
// locale (a Turkish locale's tolower would turn "I" into a dotless i).
#pragma once

#include <string>
#include <string_view>

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string AsciiLowerCase(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = AsciiLower(c);
    return lower;
}
