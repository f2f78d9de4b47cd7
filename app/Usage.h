// --help and --version, answered on standard output before a display is looked for: a user
// on a terminal asks them, and the mode letter rule would read "--help" as the saver's mode.
#pragma once

#include <optional>
#include <string>

enum class TInformationRequest { None, Help, Version };

// Only a first argument of exactly "--help" or "--version" asks; every other command line
// keeps its meaning as a mode.
TInformationRequest InformationRequest(int argc, const char* const* argv);

// The answer: the usage of every mode in the user's language, or "qelm.scr <version>".
std::string InformationText(TInformationRequest request);

// The exit status once the request is answered (0; 1 when standard output cannot be
// written); nothing when the command line asks for a mode.
std::optional<int> AnswerInformationRequest(int argc, const char* const* argv);
