// The texts a user sees, in the user's language. The texts in the code are
// Japanese and are shown as they are under a Japanese locale and under the
// C/POSIX locale; under any other locale their English translation, compiled
// into the program, is shown instead.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// True when the locale that messages follow (LC_ALL, else LC_MESSAGES, else
// LANG; the first that is set and not empty) is unset, C, POSIX or Japanese.
bool UsesJapaneseTexts();

// The text for a Japanese source text of a context, in the user's language. A
// text without a translation is returned as it is.
std::string Tr(const char* context, const char* source);

// The text with "%1" ... "%9" replaced by the arguments, in one pass: an
// argument that itself contains "%2" stays as it is. A translation may place
// the arguments in another order.
std::string FillIn(std::string_view text, std::initializer_list<std::string_view> args);

// A day written out as the messages locale writes dates: "2026年12月16日" where the texts are
// Japanese, "16 December 2026" otherwise. month is 1 to 12.
std::string LongDate(int year, int month, int day);

// Installs the translation into the running Qt application, for the texts of
// the forms (their .ui descriptions). Once per application; later calls do
// nothing.
void InstallTranslation();
