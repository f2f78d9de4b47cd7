#include "PasswordStore.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Profile.h"
#include "Registry.h"
#include "SecretText.h"

namespace {

constexpr const char* HashFileName = "password.hash";
constexpr const char* DesktopKey = "control panel\\desktop";
constexpr const char* UsePasswordValue = "ScreenSaveUsePassword";
constexpr mode_t HashFileMode = 0600;

[[noreturn]] void RaiseFileError(const char* what, const std::string& path, int error)
{
    throw EInOutError(std::string(what) + ": " + path + " (" + std::strerror(error) + ")");
}

bool IsHashString(const std::string& text)
{
    return !text.empty() && crypto_pwhash_str_needs_rehash(text.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                                           crypto_pwhash_MEMLIMIT_INTERACTIVE) != -1;
}

std::string HashPassword(const SecretText& password)
{
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, password.Data(), password.Size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw Exception("パスワードのハッシュを作れません (メモリが足りません)");
    return hash;
}

// The replace keeps an existing file's mode, so a wider one is narrowed first and the
// result is narrowed again in case the file came back through another way.
void WriteHashFile(const std::string& hash)
{
    const std::string path = PasswordFilePath();
    chmod(path.c_str(), HashFileMode);
    if (!ReplaceFileAtomically(path, hash + "\n", HashFileMode))
        RaiseFileError("パスワードを保存できません", path, errno);
    if (chmod(path.c_str(), HashFileMode) != 0)
        RaiseFileError("パスワードファイルを保護できません", path, errno);
}

void RemoveHashFile()
{
    const std::string path = PasswordFilePath();
    if (unlink(path.c_str()) != 0 && errno != ENOENT)
        RaiseFileError("パスワードを削除できません", path, errno);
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
        throw ERegistryException(std::string("レジストリのキーを開けません: ") + DesktopKey);
    registry.WriteInteger(UsePasswordValue, value);
}

}  // namespace

std::string PasswordFilePath() { return WindowsDirectory() + "/" + HashFileName; }

std::optional<std::string> StoredPasswordHash()
{
    std::ifstream file(PasswordFilePath(), std::ios::binary);
    if (!file)
        return std::nullopt;
    // A hash string and its newline fit in crypto_pwhash_STRBYTES; a longer line is no hash.
    std::string text(crypto_pwhash_STRBYTES, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(file.gcount()));
    const size_t end = text.find('\n');
    if (end == std::string::npos && text.size() == crypto_pwhash_STRBYTES)
        return std::nullopt;
    text.resize(std::min(end, text.size()));
    if (!IsHashString(text))
        return std::nullopt;
    return text;
}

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
