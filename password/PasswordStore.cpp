#include "PasswordStore.h"

#include <cerrno>
#include <charconv>
#include <optional>
#include <sodium.h>
#include <string_view>
#include <unistd.h>

#include "AtomicFile.h"
#include "Profile.h"
#include "Registry.h"
#include "RegularFile.h"
#include "SecretText.h"
#include "Translation.h"

namespace {

constexpr const char* HashFileName = "password.hash";
constexpr const char* DesktopKey = "control panel\\desktop";
constexpr const char* UsePasswordValue = "ScreenSaveUsePassword";
// Far more than a hash string and its line end; anything larger is no hash file.
constexpr std::size_t MaxHashFileSize = 4096;
constexpr std::string_view WhiteSpace = " \t\r\n\v\f";
// Twice the passes and the memory that SetPassword asks for (which also admits the older
// Argon2i defaults of four passes over 32 MiB): a check then takes a fraction of a second.
// A hash asking for more was not written by us; one damaged digit can ask for hours, or for
// more memory than the machine has, and the saver would never open again.
constexpr unsigned long long MaxPasses = 2ULL * crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr unsigned long long MaxMemoryKiB = 2ULL * crypto_pwhash_MEMLIMIT_INTERACTIVE / 1024;

[[noreturn]] void RaiseFileError(const std::string& what, const std::string& path, int error)
{
    throw EInOutError(what + ": " + path + " (" + FileErrorText(error) + ")");
}

std::string_view TrimWhiteSpace(std::string_view text)
{
    const auto first = text.find_first_not_of(WhiteSpace);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(WhiteSpace) - first + 1);
}

// libsodium reads a hash string up to its terminating zero, and no valid one is that long.
bool IsHashString(const std::string& text)
{
    return !text.empty() && text.size() < crypto_pwhash_STRBYTES &&
           crypto_pwhash_str_needs_rehash(text.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != -1;
}

// The number after "m=" or "t=" in the parameter field ("m=65536,t=2,p=1"); nothing when it is
// missing or beyond any count.
std::optional<unsigned long long> HashParameter(std::string_view hash, std::string_view name)
{
    const auto field = hash.find("$m=");
    if (field == std::string_view::npos)
        return std::nullopt;
    const std::string_view parameters = hash.substr(field + 1, hash.find('$', field + 1) - field - 1);
    for (std::size_t start = 0; start < parameters.size();) {
        const std::size_t end = std::min(parameters.find(',', start), parameters.size());
        const std::string_view item = parameters.substr(start, end - start);
        if (item.starts_with(name) && item.size() > name.size() && item[name.size()] == '=') {
            unsigned long long value = 0;
            const char* first = item.data() + name.size() + 1;
            const char* last = item.data() + item.size();
            const auto [stop, error] = std::from_chars(first, last, value);
            if (error != std::errc() || stop != last)
                return std::nullopt;
            return value;
        }
        start = end + 1;
    }
    return std::nullopt;
}

bool CostsAtMostTheBound(const std::string& hash)
{
    const auto passes = HashParameter(hash, "t");
    const auto memoryKiB = HashParameter(hash, "m");
    return passes && memoryKiB && *passes <= MaxPasses && *memoryKiB <= MaxMemoryKiB;
}

std::string HashPassword(const SecretText& password)
{
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, password.Data(), password.Size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw Exception(Tr("PasswordStore", "パスワードのハッシュを作れません (メモリが足りません)"));
    return hash;
}

std::string UnusableFileReason(int error)
{
    switch (error) {
    case ELOOP:
        return Tr("PasswordStore", "シンボリック リンクはたどりません");
    case EFBIG:
        return Tr("PasswordStore", "パスワードのハッシュにしては大きすぎます");
    default:
        return FileErrorText(error);
    }
}

StoredPassword Unusable(const std::string& reason)
{
    return {std::nullopt,
            FillIn(Tr("PasswordStore", "パスワードファイルを使えません: %1 (%2)"), {PasswordFilePath(), reason})};
}

// The file is always replaced as a whole with mode 0600.
void WriteHashFile(const std::string& hash)
{
    const std::string path = PasswordFilePath();
    if (ReplacePrivateFileAtomically(path, hash + "\n"))
        return;
    if (errno == ELOOP)
        throw EInOutError(FillIn(Tr("PasswordStore",
                                    "パスワードファイルがシンボリック リンクなので、書き込みません: %1 "
                                    "(リンクを消してから、もう一度設定してください)"),
                                 {path}));
    RaiseFileError(Tr("PasswordStore", "パスワードを保存できません"), path, errno);
}

void RemoveHashFile()
{
    const std::string path = PasswordFilePath();
    if (unlink(path.c_str()) != 0 && errno != ENOENT)
        RaiseFileError(Tr("PasswordStore", "パスワードを削除できません"), path, errno);
}

// Best effort on the way out of a failure that is already being reported.
void RestoreHashFile(const std::optional<std::string>& previous) noexcept
{
    try {
        if (previous)
            WriteHashFile(*previous);
        else
            RemoveHashFile();
    } catch (...) {
    }
}

void WriteUsePasswordFlag(int value)
{
    TRegistry registry;
    if (!registry.OpenKey(DesktopKey, true))
        throw ERegistryException(FillIn(Tr("PasswordStore", "レジストリのキーを開けません: %1"), {DesktopKey}));
    registry.WriteInteger(UsePasswordValue, value);
}

}  // namespace

std::string PasswordFilePath() { return WindowsDirectory() + "/" + HashFileName; }

StoredPassword ReadStoredPassword()
{
    std::string content;
    if (!ReadRegularFile(PasswordFilePath(), content, Links::Refuse, MaxHashFileSize)) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        return Unusable(UnusableFileReason(errno));
    }
    const std::string hash(TrimWhiteSpace(content));
    if (hash.empty())
        return Unusable(Tr("PasswordStore", "空です"));
    if (!IsHashString(hash))
        return Unusable(Tr("PasswordStore", "パスワードのハッシュではありません"));
    if (!CostsAtMostTheBound(hash))
        return Unusable(FillIn(Tr("PasswordStore", "ハッシュの確認に時間かメモリがかかりすぎます (上限は t=%1、m=%2)"),
                               {std::to_string(MaxPasses), std::to_string(MaxMemoryKiB)}));
    return {hash, {}};
}

std::optional<std::string> StoredPasswordHash() { return ReadStoredPassword().hash; }

bool PasswordMatches(const std::string& hash, const SecretText& password)
{
    return crypto_pwhash_str_verify(hash.c_str(), password.Data(), password.Size()) == 0;
}

// The hash goes first and the flag after it: when the flag cannot be written, the old
// hash comes back, so the saver never asks for a password that was not confirmed.
void SetPassword(const SecretText& password)
{
    const std::string hash = HashPassword(password);
    const std::optional<std::string> previous = StoredPasswordHash();
    WriteHashFile(hash);
    try {
        WriteUsePasswordFlag(1);
    } catch (...) {
        RestoreHashFile(previous);
        throw;
    }
}

// The file goes first: a flag left set without a hash asks for nothing.
void RemovePassword()
{
    RemoveHashFile();
    WriteUsePasswordFlag(0);
}
