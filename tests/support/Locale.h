// The locale variables that decide the language of the texts, set for one test
// and put back afterwards.
#pragma once

#include <array>
#include <cstdlib>
#include <optional>
#include <string>

class ScopedLocale {
public:
    // Each variable set to its value, or unset for nullptr.
    ScopedLocale(const char* lcAll, const char* lcMessages, const char* lang)
    {
        const std::array<const char*, 3> values{lcAll, lcMessages, lang};
        for (std::size_t i = 0; i < Names.size(); ++i) {
            if (const char* old = std::getenv(Names[i]))
                saved_[i] = old;
            Set(Names[i], values[i]);
        }
    }
    // Only LANG, as most desktops set it.
    explicit ScopedLocale(const char* lang) : ScopedLocale(nullptr, nullptr, lang) {}
    ~ScopedLocale()
    {
        for (std::size_t i = 0; i < Names.size(); ++i)
            Set(Names[i], saved_[i] ? saved_[i]->c_str() : nullptr);
    }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    static constexpr std::array<const char*, 3> Names{"LC_ALL", "LC_MESSAGES", "LANG"};

    static void Set(const char* name, const char* value)
    {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

    std::array<std::optional<std::string>, 3> saved_;
};
