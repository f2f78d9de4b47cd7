#include "Profile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "AsciiText.h"
#include "AtomicFile.h"
#include "Log.h"
#include "RegularFile.h"
#include "UserFolders.h"
#include "Translation.h"

namespace {

// ---- where the files live

std::string NonEmptyEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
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

// One line of the file, as offsets into its content. Its ending ("\n", "\r\n" or a lone "\r")
// lies between textEnd and end; the last line may have none.
struct Line {
    size_t start;
    size_t textEnd;
    size_t end;
};

// Editors that save UTF-8 with a byte-order mark put it before the first line.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

size_t EndingLength(std::string_view content, size_t textEnd)
{
    if (textEnd == content.size())
        return 0;
    return content.substr(textEnd).starts_with("\r\n") ? 2 : 1;
}

// A leading byte-order mark belongs to no line: it reads as nothing and stays where it is.
std::vector<Line> SplitLines(std::string_view content)
{
    std::vector<Line> lines;
    size_t start = content.starts_with(kUtf8ByteOrderMark) ? kUtf8ByteOrderMark.size() : 0;
    while (start < content.size()) {
        const size_t textEnd = std::min(content.find_first_of("\r\n", start), content.size());
        const size_t end = textEnd + EndingLength(content, textEnd);
        lines.push_back({start, textEnd, end});
        start = end;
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

}  // namespace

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

    // A file keeps the line ending of its first line; a new file, or one of a line without
    // an ending, uses "\n".
    std::string_view Newline() const
    {
        if (lines_.empty() || lines_[0].end == lines_[0].textEnd)
            return "\n";
        return Ending(lines_[0]);
    }

    std::string_view Ending(const Line& line) const
    {
        return std::string_view(content_).substr(line.textEnd, line.end - line.textEnd);
    }

private:
    std::string content_;
    std::vector<Line> lines_;
};

namespace {

// What a line lacks of a full line ending: the last line may have none, or only the "\r" of a
// CRLF file cut short (in a file of lone CRs that "\r" is its whole ending).
std::string_view LineEndingCompletion(std::string_view content, const Line& line, std::string_view newline)
{
    if (line.end == line.textEnd)
        return newline;
    const bool cutAfterItsCr = line.end == content.size() && content[line.end - 1] == '\r' && newline != "\r";
    return cutAfterItsCr ? "\n" : "";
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

// The new line ends as the one before it where that one has an ending of its own: a lone
// CR there could not join an LF after it into one ending.
std::string WithLineInserted(const ProfileText& text, size_t after, const std::string& newLine)
{
    const Line& line = text.LineAt(after);
    const std::string& content = text.Content();
    const std::string_view completion = LineEndingCompletion(content, line, text.Newline());
    std::string result = content.substr(0, line.end);
    result += completion;
    result += newLine;
    result += completion.empty() ? text.Ending(line) : text.Newline();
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
// fails (a FIFO would block, a device never end), and so does a file too large for settings.
bool ReadWholeFile(const std::string& path, std::string& content)
{
    return ReadRegularFile(path, content, Links::Follow, MaxProfileFileSize) || IsMissingFileError(errno);
}

// Once for each file in a run, however often it is read.
void SayTooLarge(const std::string& path)
{
    static std::mutex mutex;
    static std::set<std::string> said;
    const std::lock_guard lock(mutex);
    if (said.insert(path).second)
        LogLine(FillIn(Tr("Profile", "%1 は設定ファイルにしては大きすぎるので、ないものとして読みます (%2 バイトまで)"),
                       {path, std::to_string(MaxProfileFileSize)}));
}

// For reading, a file that cannot be read counts as missing.
std::string ReadableContent(const std::string& path)
{
    std::string content;
    if (ReadWholeFile(path, content))
        return content;
    if (errno == EFBIG)
        SayTooLarge(path);
    return {};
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
    return HomeFolder() + "/.config/qelm";
}

std::string ResolveProfilePath(const std::string& fileName)
{
    if (fileName.find('/') != std::string::npos)
        return fileName;
    return WindowsDirectory() + "/" + fileName;
}

ProfileFile::ProfileFile(std::string path) : path_(std::move(path)) {}

const ProfileText& ProfileFile::Text() const
{
    if (!text_)
        text_ = std::make_shared<const ProfileText>(ReadableContent(path_));
    return *text_;
}

std::optional<std::string> ProfileFile::Value(std::string_view section, std::string_view key) const
{
    const ProfileText& text = Text();
    const auto header = text.FindSection(section);
    if (!header)
        return std::nullopt;
    const auto keyLine = text.FindKey(*header, key);
    if (!keyLine)
        return std::nullopt;
    return std::string(text.Parse(*keyLine).value);
}

bool ProfileFile::HasSection(std::string_view section) const { return Text().FindSection(section).has_value(); }

bool ProfileFile::Write(const std::string& section, const std::string& key, const std::string& value)
{
    if (!IsWritableEntry(section, key, value)) {
        errno = EINVAL;
        return false;
    }
    std::string content;
    if (!ReadWholeFile(path_, content))
        return false;  // never overwrite what could not be read
    // Blanks around a value would not read back; leaving them out keeps a rewrite idempotent.
    std::string written = WithKeyWritten(std::move(content), section, key, std::string(TrimBlanks(value)));
    if (written.size() > MaxProfileFileSize) {
        errno = EFBIG;
        return false;
    }
    if (!ReplaceFileAtomically(path_, written))
        return false;
    text_ = std::make_shared<const ProfileText>(std::move(written));
    return true;
}

std::optional<std::string> GetPrivateProfileString(const std::string& section, const std::string& key,
                                                   const std::string& fileName)
{
    return ProfileFile(ResolveProfilePath(fileName)).Value(section, key);
}

bool ProfileSectionExists(const std::string& section, const std::string& fileName)
{
    return ProfileFile(ResolveProfilePath(fileName)).HasSection(section);
}

bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& fileName)
{
    return ProfileFile(ResolveProfilePath(fileName)).Write(section, key, value);
}
