// TRegistry over a file of the Windows directory ("registry.ini"): one INI section per key
// path under HKEY_CURRENT_USER, named as the path (case ignored); 32-bit integer values
// are written "dword:" followed by eight hexadecimal digits, anything else is a string value.
// As TIniFile, an object reads the file once and keeps it for its reads.
#pragma once

#include "Profile.h"
#include "SysUtils.h"

class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

enum class TRegDataType { rdUnknown, rdString, rdInteger };

class TRegistry {
public:
    TRegistry();
    ~TRegistry();

    // canCreate false: fails when the key (section) does not exist; canCreate true: the
    // section is made by the first write. A path starting with "\" is taken from the root,
    // any other below the key that is open (from the root when none is).
    bool OpenKey(const AnsiString& key, bool canCreate);
    void CloseKey();

    bool ValueExists(const AnsiString& name) const;
    TRegDataType GetDataType(const AnsiString& name) const;
    // Raises ERegistryException when the value is missing or is no integer.
    int ReadInteger(const AnsiString& name) const;
    // Raises ERegistryException (naming the file) when the file cannot be written.
    void WriteInteger(const AnsiString& name, int value);

    static AnsiString FileName();

private:
    ProfileFile file_;
    AnsiString currentKey_;
    bool open_ = false;
};
