// The setup dialog opened as the program opens it, over a settings file the test writes.
#pragma once

#include <optional>
#include <sstream>
#include <string>

#include "DialogFixture.h"
#include "Qelm2.h"

class SetupTest : public DialogTest {
protected:
    ~SetupTest() override
    {
        application.reset();
        FormSetUp = nullptr;
    }

    std::string IniPath() const { return temp.ConfigDir() + "/Qelm.ini"; }
    void WriteSettings(const std::string& lines) { WriteFile(IniPath(), "[Qelm]\n" + lines); }

    // As the program does it: made, loaded, shown.
    TFormSetUp& Open()
    {
        application->CreateForm(FormSetUp);
        FormSetUp->show();
        return *FormSetUp;
    }

    // The value of key as the file holds it, byte for byte; nothing when the file or the key is missing.
    std::optional<std::string> SavedValue(const std::string& key) const
    {
        if (!FileExists(IniPath()))
            return std::nullopt;
        std::istringstream in(ReadFile(IniPath()));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.rfind(key + "=", 0) == 0)
                return line.substr(key.size() + 1);
        }
        return std::nullopt;
    }
};
