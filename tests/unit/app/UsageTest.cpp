// The command line's own questions, --help and --version, answered before any display is
// looked for; every other command line keeps its meaning as a mode.
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

#include "Locale.h"
#include "Usage.h"

namespace {

using enum TInformationRequest;

// The cases pin down that only the argument right after the program name is looked at and that it
// must match in full: "--help" before "/s" asks, "--help" after "/p" does not, and neither
// "--helper" nor "--version=1" is taken for the shorter word.
TEST(InformationRequests, OnlyAFirstArgumentOfExactlyHelpOrVersionAsks)
{
    struct Case {
        std::vector<const char*> arguments;
        TInformationRequest expected;
    } cases[] = {
        {{}, None},
        {{"--help"}, Help},
        {{"--version"}, Version},
        {{"--help", "/s"}, Help},
        {{"--version", "--help"}, Version},
        // Modes by their second character, as ever: "-h" and "--HELP" show the saver.
        {{"/s"}, None},
        {{"-root"}, None},
        {{"-h"}, None},
        {{"--HELP"}, None},
        {{"--helper"}, None},
        {{"--version=1"}, None},
        {{"/p", "--help"}, None},
        {{""}, None},
    };
    for (const Case& c : cases) {
        // The program name fills index 0, so a case without arguments is passed as a count of 1.
        // No null pointer follows the last argument, so the count alone bounds the array.
        std::vector<const char*> argv{"qelm.scr"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        // front() on an empty vector is undefined, so the case without arguments gets a label of
        // its own.
        SCOPED_TRACE(c.arguments.empty() ? "no argument" : c.arguments.front());
        EXPECT_EQ(InformationRequest(int(argv.size()), argv.data()), c.expected);
    }
}

TEST(InformationRequests, HelpNamesEveryModeInTheUsersLanguageAndVersionTheProgramsVersion)
{
    for (const char* lang : {"ja_JP.UTF-8", "en_GB.UTF-8"}) {
        SCOPED_TRACE(lang);
        ScopedLocale locale(lang);
        const std::string help = InformationText(Help);
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means the help begins with this text.
        EXPECT_EQ(help.rfind(std::string(lang)[0] == 'j' ? "使い方: qelm.scr [" : "Usage: qelm.scr [", 0), 0u) << help;
        // The line break and two spaces in front make sure each mode heads a line of its own
        // rather than being mentioned inside another's description.
        for (const char* mode : {"/s ", "/c", "/p ", "/a [", "-root ", "--help ", "--version "})
            EXPECT_NE(help.find(std::string("\n  ") + mode), std::string::npos) << mode << " in\n" << help;
        // regex_match has to cover the whole text, so anything before the name or after the single
        // line break fails.
        EXPECT_TRUE(std::regex_match(InformationText(Version), std::regex("qelm\\.scr [0-9]+\\.[0-9]+\\.[0-9]+\n")))
            << InformationText(Version);
    }
}

TEST(InformationRequests, AreAnsweredOnStandardOutputWithZeroAndModesAreLeftAlone)
{
    struct Case {
        const char* argument;
        std::optional<int> status;
        bool printed;
    } cases[] = {{"--help", 0, true}, {"--version", 0, true}, {"/s", std::nullopt, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        const char* argv[] = {"qelm.scr", c.argument};
        ::testing::internal::CaptureStdout();
        // The call must stand between the start and the end of the capture, or its output would go
        // to the test's log and the comparison would see nothing.
        const std::optional<int> status = AnswerInformationRequest(2, argv);
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(printed, c.printed ? InformationText(InformationRequest(2, argv)) : "");
    }
}

}  // namespace
