/*
 * Keeps integers in an INI file, with the path of the open key as section name. OpenKey settles
 * that path, and the value methods pass it to the one ProfileFile the object holds. Writes go
 * through FormatDword and reads through ParseDword, so the two must agree on the text form.
 * Reading or writing an integer with no key open raises ERegistryException, while the two queries
 * just answer false or rdUnknown.
 */
#include "Registry.h"

#include <cerrno>
#include <cstdio>
#include <optional>

#include "Profile.h"
#include "RegularFile.h"
#include "Translation.h"

namespace {

constexpr char kDwordMark[] = "dword:";
constexpr size_t kDwordMarkLength = sizeof kDwordMark - 1;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "dword:" and exactly eight hexadecimal digits, letters in either case.
std::optional<int> ParseDword(const AnsiString& data)
{
    if (data.size() != kDwordMarkLength + 8 || data.compare(0, kDwordMarkLength, kDwordMark) != 0)
        return std::nullopt;
    // Checked by hand because stoul also takes blanks, a sign or "0x": "dword:0x000010" has the
    // right length but must fail.
    for (size_t i = kDwordMarkLength; i < data.size(); ++i)
        if (!IsHexDigit(data[i]))
            return std::nullopt;
    // Read as unsigned because "ffffffff" exceeds int's range; the cast turns it into -1.
    return static_cast<int>(std::stoul(data.substr(kDwordMarkLength), nullptr, 16));
}

AnsiString FormatDword(int value)
{
    // The mark's terminating null is already in its sizeof: 7 + 8 = 15 bytes, for 14 characters
    // and the null.
    char text[sizeof kDwordMark + 8];
    std::snprintf(text, sizeof text, "%s%08x", kDwordMark, static_cast<unsigned>(value));
    return text;
}

AnsiString WithoutOuterBackslashes(const AnsiString& key)
{
    const auto first = key.find_first_not_of('\\');
    if (first == AnsiString::npos)
        return "";
    return key.substr(first, key.find_last_not_of('\\') - first + 1);
}

}  // namespace

TRegistry::TRegistry() : file_(FileName()) {}

TRegistry::~TRegistry() { CloseKey(); }

AnsiString TRegistry::FileName() { return ResolveProfilePath("registry.ini"); }

bool TRegistry::OpenKey(const AnsiString& key, bool canCreate)
{
    AnsiString path = WithoutOuterBackslashes(key);
    const bool relative = !key.starts_with('\\');
    // With "A\B" open, "C" gives "A\B\C", and an empty key stays at "A\B".
    if (relative && open_ && !currentKey_.empty())
        path = path.empty() ? currentKey_ : currentKey_ + "\\" + path;
    // Failing here leaves the previously open key in place.
    if (!canCreate && !file_.HasSection(path))
        return false;
    currentKey_ = path;
    open_ = true;
    return true;
}

void TRegistry::CloseKey()
{
    currentKey_.clear();
    open_ = false;
}

bool TRegistry::ValueExists(const AnsiString& name) const
{
    return open_ && file_.Value(currentKey_, name).has_value();
}

TRegDataType TRegistry::GetDataType(const AnsiString& name) const
{
    if (!open_)
        return TRegDataType::rdUnknown;
    const auto data = file_.Value(currentKey_, name);
    if (!data)
        return TRegDataType::rdUnknown;
    // A malformed "dword:" text counts as a string, matching what ReadInteger refuses.
    return ParseDword(*data) ? TRegDataType::rdInteger : TRegDataType::rdString;
}

int TRegistry::ReadInteger(const AnsiString& name) const
{
    const auto data = open_ ? file_.Value(currentKey_, name) : std::nullopt;
    if (!data)
        throw ERegistryException(
            FillIn(Tr("Registry", "レジストリ値 '%1' がありません: %2 (%3)"), {name, currentKey_, file_.Path()}));
    const auto value = ParseDword(*data);
    if (!value)
        throw ERegistryException(FillIn(Tr("Registry", "レジストリ値 '%1' は整数ではありません: %2 (%3)"),
                                        {name, currentKey_, file_.Path()}));
    return *value;
}

void TRegistry::WriteInteger(const AnsiString& name, int value)
{
    if (!open_)
        throw ERegistryException(FillIn(Tr("Registry", "レジストリのキーが開かれていません: %1"), {file_.Path()}));
    if (!file_.Write(currentKey_, name, FormatDword(value)))
        throw ERegistryException(FillIn(Tr("Registry", "レジストリへの書き込みに失敗しました: %1 (%2)"),
                                        {file_.Path(), FileErrorText(errno)}));
}
