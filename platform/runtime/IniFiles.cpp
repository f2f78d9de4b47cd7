/*
 * Typed access to one settings file: integers pass through the string methods, which leave lookup
 * and writing to ProfileFile. Missing or unreadable values end in the caller's fallback, failed
 * writes in an exception.
 */
#include "IniFiles.h"

#include <cerrno>

#include "Profile.h"
#include "RegularFile.h"
#include "Translation.h"

namespace {

AnsiString WriteFailureMessage(const AnsiString& path, int error)
{
    // "/a/b.ini" is named "b.ini"; a path without a slash is its own name.
    const auto slash = path.rfind('/');
    const AnsiString name = slash == AnsiString::npos ? path : path.substr(slash + 1);
    return FillIn(Tr("IniFiles", "%1 への書き込みに失敗しました: %2 (%3)"), {name, path, FileErrorText(error)});
}

// "0x1F" reads as "$1F"; "0x" alone stays as it is and converts to nothing.
AnsiString WithHexMarkNormalised(AnsiString text)
{
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.replace(0, 2, "$");
    return text;
}

}  // namespace

TIniFile::TIniFile(const AnsiString& fileName) : file_(ResolveProfilePath(fileName)) {}

AnsiString TIniFile::ReadString(const AnsiString& section, const AnsiString& key, const AnsiString& fallback) const
{
    // A key that is present but empty gives an empty string, not the fallback.
    return file_.Value(section, key).value_or(fallback);
}

int TIniFile::ReadInteger(const AnsiString& section, const AnsiString& key, int fallback) const
{
    // The empty default does not convert, so a missing key and a malformed number both give
    // fallback.
    return StrToIntDef(WithHexMarkNormalised(ReadString(section, key, "")), fallback);
}

void TIniFile::WriteString(const AnsiString& section, const AnsiString& key, const AnsiString& value)
{
    // Write leaves its reason in errno, so it is read before anything else can change it.
    if (!file_.Write(section, key, value))
        throw EIniFileException(WriteFailureMessage(file_.Path(), errno));
}

void TIniFile::WriteInteger(const AnsiString& section, const AnsiString& key, int value)
{
    WriteString(section, key, IntToStr(value));
}
