// The screen-saver password as both components keep it: the crypto_pwhash_str string
// (Argon2id) and a newline in the file "password.hash" of the Windows directory, mode 0600,
// and the desktop flag "ScreenSaveUsePassword" that makes the saver ask for it.
#pragma once

#include <optional>
#include <string>

class SecretText;

std::string PasswordFilePath();

// The stored hash; nothing when no password is set: no file, an empty one, or one that
// holds no hash string (whoever could write such a file could as well remove it).
std::optional<std::string> StoredPasswordHash();

bool PasswordMatches(const std::string& hash, const SecretText& password);

// Both raise an Exception with a Japanese message when the hash or a file cannot be made;
// the password then stays as it was.
void SetPassword(const SecretText& password);
// Removes the file and clears the flag.
void RemovePassword();
