// Any file content: reading never fails, and writing one key changes at most that key's
// line (or adds the key, or the section and the key) while every other line stays as it was.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "Profile.h"

namespace {

struct Target {
    const char* section;
    const char* key;
};

const Target kTargets[] = {
    {"Qelm", "Speed"}, {"Qelm", "BitmapDir"}, {"qelm", "PANELDIV"}, {"Other", "Speed"}, {"", "x"},
};
const char* const kValues[] = {"10", "", " spaced ", "a=b;c", "C:\\Pictures", "bad\nvalue", "bad\r"};

// Lines that mean something to the reader, so that short inputs reach every rule.
const char* const kLineVocabulary[] = {
    "[Qelm]", " [ qelm ] ", "[Other]", "[]", "[Qelm", "Speed=4", " speed = 5 ", "SPEED=", "BitmapDir=/p",
    "PanelDiv=30", "x=1", "=y", "; Speed=9", "# c", "", " \t", "garbage", "\r",
    "\xEF\xBB\xBF[Qelm]", "\xEF\xBB\xBFSpeed=7", "\xEF\xBB\xBF",
};
const std::string kByteOrderMark = "\xEF\xBB\xBF";
const char* const kLineEndings[] = {"\n", "\n", "\r\n", ""};

// Each byte picks a line and its ending.
std::string ComposedFile(const std::uint8_t* data, size_t size)
{
    std::string content;
    for (size_t i = 0; i < size; ++i) {
        content += kLineVocabulary[data[i] % std::size(kLineVocabulary)];
        content += kLineEndings[(data[i] / std::size(kLineVocabulary)) % std::size(kLineEndings)];
    }
    return content;
}

std::string& FolderPath()
{
    static std::string folder;
    return folder;
}

void RemoveFuzzFolder()
{
    unlink((FolderPath() + "/fuzz.ini").c_str());
    unlink((FolderPath() + "/plain.ini").c_str());
    rmdir(FolderPath().c_str());
}

// In memory where possible: every write syncs the file to disk.
const std::string& FuzzFolder()
{
    std::string& folder = FolderPath();
    if (folder.empty()) {
        std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm/qelm-fuzz-XXXXXX" : "/tmp/qelm-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        std::atexit(RemoveFuzzFolder);
    }
    return folder;
}

void Fail(const char* what)
{
    std::fprintf(stderr, "profile_fuzz: %s\n", what);
    std::abort();
}

void Check(bool condition, const char* what)
{
    if (!condition)
        Fail(what);
}

std::string ReadBack(const std::string& path)
{
    std::string content;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t count;
        while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            content.append(buffer, count);
        std::fclose(file);
    }
    return content;
}

void Store(const std::string& path, const std::string& content)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    Check(file && std::fwrite(content.data(), 1, content.size(), file) == content.size(), "cannot store input");
    std::fclose(file);
}

// Lines without their "\n", "\r\n" or lone "\r" (a last line whose "\r" was a CRLF cut
// short may get its "\n").
std::vector<std::string> Lines(const std::string& content)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < content.size()) {
        size_t textEnd = content.find_first_of("\r\n", start);
        if (textEnd == std::string::npos)
            textEnd = content.size();
        lines.push_back(content.substr(start, textEnd - start));
        start = textEnd + (content.compare(textEnd, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

size_t CountCrLf(const std::string& content)
{
    size_t count = 0;
    for (size_t at = content.find("\r\n"); at != std::string::npos; at = content.find("\r\n", at + 2))
        ++count;
    return count;
}

// Apart from one run of lines, both sides are equal: at most one input line differs,
// and it became one line (a changed value) or none (one key, or a section and its key, added).
void CheckOnlyOneLineChanged(const std::string& before, const std::string& after)
{
    const auto in = Lines(before);
    const auto out = Lines(after);
    size_t prefix = 0;
    while (prefix < in.size() && prefix < out.size() && in[prefix] == out[prefix])
        ++prefix;
    size_t suffix = 0;
    while (suffix < in.size() - prefix && suffix < out.size() - prefix &&
           in[in.size() - 1 - suffix] == out[out.size() - 1 - suffix])
        ++suffix;
    const size_t removed = in.size() - prefix - suffix;
    const size_t added = out.size() - prefix - suffix;
    Check(removed <= 1, "more than one input line changed");
    Check(removed == 0 ? added <= 2 : added == 1, "unexpected lines added");
    Check(CountCrLf(after) >= CountCrLf(before), "a CRLF line ending was lost");
}

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

using Snapshot = std::vector<std::optional<std::string>>;

Snapshot ReadOthers(const std::string& path, const Target& written)
{
    Snapshot values;
    for (const Target& t : kTargets)
        if (&t != &written)
            values.push_back(GetPrivateProfileString(t.section, t.key, path));
    return values;
}

std::string WithoutByteOrderMark(const std::string& content)
{
    return content.starts_with(kByteOrderMark) ? content.substr(kByteOrderMark.size()) : content;
}

// A leading byte-order mark reads as nothing: the file without it reads the same. Only one
// mark is skipped, so a second one is text of the first line and the comparison does not hold.
void CheckByteOrderMarkReadsAsNothing(const std::string& input, const std::string& path)
{
    if (!input.starts_with(kByteOrderMark) || WithoutByteOrderMark(input).starts_with(kByteOrderMark))
        return;
    const std::string plain = FuzzFolder() + "/plain.ini";
    Store(plain, WithoutByteOrderMark(input));
    for (const Target& t : kTargets)
        Check(GetPrivateProfileString(t.section, t.key, path) == GetPrivateProfileString(t.section, t.key, plain),
              "a byte-order mark changed what the file reads as");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the key, the value and whether the rest is raw bytes or composed lines.
    const unsigned choice = data[0] & 0x7f;
    const Target& target = kTargets[choice % std::size(kTargets)];
    const std::string value = kValues[(choice / std::size(kTargets)) % std::size(kValues)];
    const std::string input = (data[0] & 0x80) ? ComposedFile(data + 1, size - 1)
                                               : std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string path = FuzzFolder() + "/fuzz.ini";
    Store(path, input);

    CheckByteOrderMarkReadsAsNothing(input, path);
    const Snapshot othersBefore = ReadOthers(path, target);
    const bool written = WritePrivateProfileString(target.section, target.key, value, path);
    const int error = errno;
    const std::string output = ReadBack(path);
    const bool hasLineBreak = value.find_first_of("\r\n") != std::string::npos;
    if (!written) {
        Check(error == EINVAL, "write failed for another reason than a refused value");
        Check(hasLineBreak, "refused a plain value");
        Check(output == input, "a refused write changed the file");
        return 0;
    }
    Check(!hasLineBreak, "accepted a line break in a value");
    Check(!input.starts_with(kByteOrderMark) || output.starts_with(kByteOrderMark), "the byte-order mark was lost");
    CheckOnlyOneLineChanged(WithoutByteOrderMark(input), WithoutByteOrderMark(output));
    Check(GetPrivateProfileString(target.section, target.key, path) == Trimmed(value), "value does not read back");
    Check(ReadOthers(path, target) == othersBefore, "another key changed");

    Check(WritePrivateProfileString(target.section, target.key, value, path), "second write failed");
    Check(ReadBack(path) == output, "writing the same value again changed the file");
    return 0;
}
