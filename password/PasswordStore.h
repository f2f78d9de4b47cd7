// The screen-saver password as both components keep it: the crypto_pwhash_str string
// (Argon2id) and a newline in the file "password.hash" of the Windows directory, mode 0600,
// and the desktop flag "ScreenSaveUsePassword" that makes the saver ask for it.
#pragma once

#include <optional>
#include <string>

class SecretText;

std::string PasswordFilePath();

// What the password file holds. White space around the hash (a CRLF line end, a stray blank)
// does not matter. A file that is there but cannot be used (empty, no hash string, a folder, a
// symbolic link, which is never followed, ...) counts as no password, and problem says why:
// whoever could damage the file could as well remove it, and a lock that can never open
// again would shut the user out of the session.
struct StoredPassword {
    std::optional<std::string> hash;
    std::string problem;  // empty when the file is usable or missing
};
StoredPassword ReadStoredPassword();
// ReadStoredPassword's hash.
std::optional<std::string> StoredPasswordHash();

bool PasswordMatches(const std::string& hash, const SecretText& password);

// Both raise an Exception with a Japanese message when the hash or a file cannot be made;
// the password then stays as it was. Nothing is written through a symbolic link or over
// anything but a regular file at the password file's place.
void SetPassword(const SecretText& password);
// Removes the file and clears the flag.
void RemovePassword();
