// TIniFile: the settings-file class of the form library, over our profile-file code.
#pragma once

#include "SysUtils.h"

// The INI class's write error; its text names the file.
class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

class TIniFile {
public:
    explicit TIniFile(const AnsiString& fileName);

    const AnsiString& FileName() const { return fileName_; }

    AnsiString ReadString(const AnsiString& section, const AnsiString& key, const AnsiString& fallback) const;
    // "0x" at the start of a value longer than two characters reads as "$".
    int ReadInteger(const AnsiString& section, const AnsiString& key, int fallback) const;
    void WriteString(const AnsiString& section, const AnsiString& key, const AnsiString& value);
    void WriteInteger(const AnsiString& section, const AnsiString& key, int value);

private:
    AnsiString fileName_;  // resolved path
};
