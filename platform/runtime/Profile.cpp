#include "Profile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "AsciiText.h"
#include "AtomicFile.h"
#include "RegularFile.h"

namespace {

// ---- where the files live

std::string NonEmptyEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string HomeDirectory()
{
    std::string home = NonEmptyEnvironment("HOME");
    if (home.empty())
        if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
            home = entry->pw_dir;
    return home.empty() ? "." : home;
}

// ---- reading and parsing the file

constexpr std::string_view kBlanks = " \t";

std::string_view TrimBlanks(std::string_view text)
{
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

// One line of the file, as offsets into its content. The line ending ("\n" or "\r\n")
// lies between textEnd and end; the last line may have none, or only the "\r" of one.
struct Line {
    size_t start;
    size_t textEnd;
    size_t end;
};

// Editors that save UTF-8 with a byte-order mark put it before the first line.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// A leading byte-order mark belongs to no line: it reads as nothing and stays where it is.
std::vector<Line> SplitLines(std::string_view content)
{
    std::vector<Line> lines;
    size_t start = content.starts_with(kUtf8ByteOrderMark) ? kUtf8ByteOrderMark.size() : 0;
    while (start < content.size()) {
        const auto newline = content.find('\n', start);
        const size_t end = newline == std::string_view::npos ? content.size() : newline;
        const size_t textEnd = (end > start && content[end - 1] == '\r') ? end - 1 : end;
        lines.push_back({start, textEnd, std::min(end + 1, content.size())});
        start = end + 1;
    }
    return lines;
}

enum class LineKind { Blank, Comment, Section, Key, Other };

struct ParsedLine {
    explicit ParsedLine(LineKind kind, std::string_view name = {}, std::string_view value = {},
                        size_t valueOffset = 0)
        : kind(kind), name(name), value(value), valueOffset(valueOffset)
    {
    }

    LineKind kind;
    std::string_view name;  // section or key name, blanks trimmed
    std::string_view value; // blanks trimmed
    size_t valueOffset;     // within the line: where the value starts, just after "=" when empty
};

ParsedLine ParseLine(std::string_view text)
{
    const std::string_view trimmed = TrimBlanks(text);
    if (trimmed.empty())
        return ParsedLine(LineKind::Blank);
    if (trimmed.front() == ';' || trimmed.front() == '#')
        return ParsedLine(LineKind::Comment);
    if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']')
        return ParsedLine(LineKind::Section, TrimBlanks(trimmed.substr(1, trimmed.size() - 2)));
    const auto equals = text.find('=');
    if (equals == std::string_view::npos)
        return ParsedLine(LineKind::Other);
    const std::string_view key = TrimBlanks(text.substr(0, equals));
    const std::string_view value = TrimBlanks(text.substr(equals + 1));
    if (key.empty())
        return ParsedLine(LineKind::Other);
    const size_t valueOffset = value.empty() ? equals + 1 : static_cast<size_t>(value.data() - text.data());
    return ParsedLine(LineKind::Key, key, value, valueOffset);
}

// The file's content cut into lines. Only the first section of a name counts, and in it
// only the first key of a name; later duplicates are neither read nor changed.
class ProfileText {
public:
    explicit ProfileText(std::string content) : content_(std::move(content)), lines_(SplitLines(content_)) {}

    const std::string& Content() const { return content_; }
    bool HasLines() const { return !lines_.empty(); }
    const Line& LineAt(size_t index) const { return lines_[index]; }
    const Line& LastLine() const { return lines_.back(); }

    ParsedLine Parse(size_t index) const
    {
        const Line& line = lines_[index];
        return ParseLine(std::string_view(content_).substr(line.start, line.textEnd - line.start));
    }

    std::optional<size_t> FindSection(std::string_view name) const
    {
        for (size_t i = 0; i < lines_.size(); ++i) {
            const ParsedLine parsed = Parse(i);
            if (parsed.kind == LineKind::Section && SameNameIgnoringCase(parsed.name, name))
                return i;
        }
        return std::nullopt;
    }

    std::optional<size_t> FindKey(size_t header, std::string_view key) const
    {
        for (size_t i = header + 1; i < lines_.size(); ++i) {
            const ParsedLine parsed = Parse(i);
            if (parsed.kind == LineKind::Section)
                break;
            if (parsed.kind == LineKind::Key && SameNameIgnoringCase(parsed.name, key))
                return i;
        }
        return std::nullopt;
    }

    // The section's last line that is neither blank nor a comment (the header at least):
    // blank lines and comments at a section's end usually introduce the next section.
    size_t LastContentLine(size_t header) const
    {
        size_t last = header;
        for (size_t i = header + 1; i < lines_.size(); ++i) {
            const LineKind kind = Parse(i).kind;
            if (kind == LineKind::Section)
                break;
            if (kind != LineKind::Blank && kind != LineKind::Comment)
                last = i;
        }
        return last;
    }

    // A file keeps the line ending of its first line; a new or one-line file uses "\n".
    std::string_view Newline() const
    {
        return (!lines_.empty() && lines_[0].end - lines_[0].textEnd == 2) ? "\r\n" : "\n";
    }

private:
    std::string content_;
    std::vector<Line> lines_;
};

// What a last line lacks of a full line ending: all of it, or the "\n" after its "\r".
std::string_view LineEndingCompletion(std::string_view content, const Line& line, std::string_view newline)
{
    if (line.end > 0 && content[line.end - 1] == '\n')
        return {};
    return line.end > line.textEnd ? "\n" : newline;
}

std::string WithValueReplaced(const ProfileText& text, size_t index, const std::string& value)
{
    const Line& line = text.LineAt(index);
    const std::string& content = text.Content();
    // The blanks between "=" and the old value stay, unless no value is left to set apart.
    const size_t afterEquals = content.find('=', line.start) + 1;
    const size_t valueStart = value.empty() ? afterEquals : line.start + text.Parse(index).valueOffset;
    return content.substr(0, valueStart) + value + content.substr(line.textEnd);
}

std::string WithLineInserted(const ProfileText& text, size_t after, const std::string& newLine)
{
    const Line& line = text.LineAt(after);
    const std::string& content = text.Content();
    std::string result = content.substr(0, line.end);
    result += LineEndingCompletion(content, line, text.Newline());
    result += newLine;
    result += text.Newline();
    return result + content.substr(line.end);
}

std::string WithSectionAppended(const ProfileText& text, const std::string& section, const std::string& keyLine)
{
    std::string result = text.Content();
    if (text.HasLines())
        result += LineEndingCompletion(result, text.LastLine(), text.Newline());
    result += "[" + section + "]";
    result += text.Newline();
    result += keyLine;
    result += text.Newline();
    return result;
}

std::string WithKeyWritten(std::string content, const std::string& section, const std::string& key,
                           const std::string& value)
{
    const ProfileText text(std::move(content));
    const auto header = text.FindSection(section);
    if (!header)
        return WithSectionAppended(text, section, key + "=" + value);
    if (const auto keyLine = text.FindKey(*header, key))
        return WithValueReplaced(text, *keyLine, value);
    return WithLineInserted(text, text.LastContentLine(*header), key + "=" + value);
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// Only what reads back as written: anything else would garble the file or be lost on the next read.
bool IsWritableEntry(std::string_view section, std::string_view key, std::string_view value)
{
    const bool sectionOk = !HasLineBreak(section) && TrimBlanks(section) == section;
    const bool keyOk = !key.empty() && !HasLineBreak(key) && TrimBlanks(key) == key &&
                       key.find('=') == std::string_view::npos && key.front() != ';' && key.front() != '#' &&
                       key.front() != '[';
    return sectionOk && keyOk && !HasLineBreak(value);
}

// ---- file system

bool IsMissingFileError(int error) { return error == ENOENT || error == ENOTDIR; }

// False with errno set on failure; a missing file reads as empty. Anything but a regular file
// fails (a FIFO would block, a device never end).
bool ReadWholeFile(const std::string& path, std::string& content)
{
    return ReadRegularFile(path, content) || IsMissingFileError(errno);
}

// For reading, a file that cannot be read counts as missing.
std::string ReadableContent(const std::string& path)
{
    std::string content;
    return ReadWholeFile(path, content) ? content : std::string();
}

}  // namespace

std::string WindowsDirectory()
{
    const std::string configDir = NonEmptyEnvironment("QELM_CONFIG_DIR");
    if (!configDir.empty())
        return configDir;
    // A relative XDG_CONFIG_HOME is invalid by the XDG rules and is ignored.
    const std::string xdgConfigHome = NonEmptyEnvironment("XDG_CONFIG_HOME");
    if (xdgConfigHome.starts_with('/'))
        return xdgConfigHome + "/qelm";
    return HomeDirectory() + "/.config/qelm";
}

std::string ResolveProfilePath(const std::string& fileName)
{
    if (fileName.find('/') != std::string::npos)
        return fileName;
    return WindowsDirectory() + "/" + fileName;
}

std::optional<std::string> GetPrivateProfileString(const std::string& section, const std::string& key,
                                                   const std::string& fileName)
{
    const ProfileText text(ReadableContent(ResolveProfilePath(fileName)));
    const auto header = text.FindSection(section);
    if (!header)
        return std::nullopt;
    const auto keyLine = text.FindKey(*header, key);
    if (!keyLine)
        return std::nullopt;
    return std::string(text.Parse(*keyLine).value);
}

bool ProfileSectionExists(const std::string& section, const std::string& fileName)
{
    return ProfileText(ReadableContent(ResolveProfilePath(fileName))).FindSection(section).has_value();
}

bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& fileName)
{
    if (!IsWritableEntry(section, key, value)) {
        errno = EINVAL;
        return false;
    }
    const std::string path = ResolveProfilePath(fileName);
    std::string content;
    if (!ReadWholeFile(path, content))
        return false;  // never overwrite what could not be read
    // Blanks around a value would not read back; leaving them out keeps a rewrite idempotent.
    const std::string stored(TrimBlanks(value));
    return ReplaceFileAtomically(path, WithKeyWritten(std::move(content), section, key, stored));
}
