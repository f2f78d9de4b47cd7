// TIniFile: the settings-file class of the form library, over our profile-file code. The
// file is read once, at the first read, and what the object holds then serves every read;
// its writes go to the file (read afresh, changed, replaced whole) and keep what they wrote.
#pragma once

#include "Profile.h"
#include "SysUtils.h"

// The INI class's write error; its text names the file.
class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

class TIniFile {
public:
    explicit TIniFile(const AnsiString& fileName);

    const AnsiString& FileName() const { return file_.Path(); }

    AnsiString ReadString(const AnsiString& section, const AnsiString& key, const AnsiString& fallback) const;
    // "0x" at the start of a value longer than two characters reads as "$".
    int ReadInteger(const AnsiString& section, const AnsiString& key, int fallback) const;
    void WriteString(const AnsiString& section, const AnsiString& key, const AnsiString& value);
    void WriteInteger(const AnsiString& section, const AnsiString& key, int value);

private:
    ProfileFile file_;  // at its resolved path
};
