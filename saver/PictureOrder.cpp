/*
 * Puts a catalogue of picture paths into the show's order and deals out its entries one index at a
 * time. Arrange sorts the caller's array in place and sets the starting position, Next moves it
 * on, and Removed and Rearrange keep it on the right entry when the catalogue changes. For the
 * shuffle, keys_ runs parallel to that array, so Removed must hear of an entry taken out. Show 0
 * writes seed and place to the state file, from which Arrange resumes.
 */
#include "PictureOrder.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <limits>
#include <random>
#include <utility>

#include "AtomicFile.h"
#include "IniFiles.h"
#include "Log.h"
#include "Profile.h"
#include "RegularFile.h"
#include "SettingsFile.h"

namespace {

constexpr const char* StateSection = "Shuffle";
constexpr const char* KeyFolder = "Folder";
constexpr const char* KeySeed = "Seed";
constexpr const char* KeyLast = "Last";

// splitmix64's finaliser: every bit of the input reaches every bit of the result.
std::uint64_t Mix(std::uint64_t value)
{
    value ^= value >> 30;
    value *= 0xBF58476D1CE4E5B9u;
    value ^= value >> 27;
    value *= 0x94D049BB133111EBu;
    return value ^ (value >> 31);
}

// FNV-1a over the path, mixed with the round's seed.
std::uint64_t ShuffleKey(const char* path, std::uint64_t seed)
{
    // The key must come out the same in each run, since the last key kept is looked up among keys
    // computed anew.
    std::uint64_t hash = 0xCBF29CE484222325u;
    // Read as unsigned, so that bytes above 127 hash alike whether or not char is signed.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(path); *c; ++c)
        hash = (hash ^ *c) * 0x100000001B3u;
    return Mix(hash ^ Mix(seed));
}

std::uint64_t NewSeed()
{
    std::uint64_t seed = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    try {
        std::random_device device;
        seed ^= std::uint64_t(device()) << 32 | device();
    } catch (const std::exception&) {
        // the clock alone is random enough for a picture show
    }
    return Mix(seed);
}

std::optional<std::uint64_t> ParseNumber(const std::string& text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be one number that fits 64 bits: an empty text, 12x or too large a
    // number gives no value.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

bool ByteOrder(const char* a, const char* b) { return std::strcmp(a, b) < 0; }

void SortByName(char** fileNames, int fileCount) { std::sort(fileNames, fileNames + fileCount, ByteOrder); }

// Newest first; files that cannot be looked at last; equal times by name.
void SortNewestFirst(char** fileNames, int fileCount)
{
    std::vector<std::pair<std::int64_t, char*>> dated(static_cast<std::size_t>(fileCount));
    for (int i = 0; i < fileCount; ++i) {
        // The lowest value sorts behind every real time. Times are read before the sort, so that a
        // file changed meanwhile cannot upset the comparisons.
        std::int64_t modified = std::numeric_limits<std::int64_t>::min();
        FileModifiedTime(fileNames[i], modified);
        dated[std::size_t(i)] = {modified, fileNames[i]};
    }
    std::sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : ByteOrder(a.second, b.second);
    });
    for (int i = 0; i < fileCount; ++i)
        fileNames[i] = dated[std::size_t(i)].second;
}

}  // namespace

TPictureOrder::TPictureOrder(TShowOrder order, const std::string& folder, int showNumber, int showCount)
    : order_(order), folder_(folder), showNumber_(showNumber), showCount_(std::max(showCount, 1))
{
}

void TPictureOrder::Arrange(char** fileNames, int fileCount, bool arranged)
{
    if (order_ == soByName && !arranged)
        SortByName(fileNames, fileCount);
    else if (order_ == soNewestFirst && !arranged)
        SortNewestFirst(fileNames, fileCount);
    else if (order_ == soShuffle) {
        const std::optional<ShuffleState> state = ReadState();
        seed_ = state ? state->seed : NewSeed();
        Shuffle(fileNames, fileCount);
        // Goes on at the first key above the last one shown, which need not exist any more: with
        // keys 10, 20, 30 and last 20 it is index 2; with 20 gone, index 1, still key 30.
        if (state && state->last)
            next_ = int(std::upper_bound(keys_.begin(), keys_.end(), *state->last) - keys_.begin());
        // The round was shown to its end, so show 0 opens a new one; the remainder below brings
        // another show back into range.
        if (KeepsState() && next_ >= fileCount)
            NewRound(fileNames, fileCount);
        else if (KeepsState() && !state)
            SaveState(std::nullopt);  // so that the other monitors' shows take the same round
    }
    // Of 10 pictures and 3 shows, show 1 starts 3 entries on and show 2 starts 6 on; from place 8,
    // show 1 wraps to 1. An empty catalogue would divide by zero.
    if (fileCount > 0)
        next_ = int((next_ + std::int64_t(showNumber_ % showCount_) * fileCount / showCount_) % fileCount);
}

void TPictureOrder::Rearrange(char** fileNames, int fileCount, bool arranged, const std::string& upcoming)
{
    if (order_ == soByName && !arranged)
        SortByName(fileNames, fileCount);
    else if (order_ == soNewestFirst && !arranged)
        SortNewestFirst(fileNames, fileCount);
    else if (order_ == soShuffle)
        Shuffle(fileNames, fileCount);
    const auto found = std::find_if(fileNames, fileNames + fileCount,
                                    [&upcoming](const char* path) { return upcoming == path; });
    // If the picture is gone, the position stays as it was, at most at the end, where the
    // following Next wraps round.
    next_ = found != fileNames + fileCount ? int(found - fileNames) : std::min(next_, fileCount);
}

const char* TPictureOrder::Upcoming(char** fileNames, int fileCount) const
{
    return fileNames[next_ < fileCount ? next_ : 0];
}

int TPictureOrder::Next(char** fileNames, int fileCount)
{
    if (next_ >= fileCount) {
        if (order_ == soShuffle && KeepsState())
            NewRound(fileNames, fileCount);
        next_ = 0;
    }
    const int index = next_++;
    // Kept at every pick, so that the next run goes on behind this picture whenever this one ends.
    if (order_ == soShuffle && KeepsState())
        SaveState(keys_[std::size_t(index)]);
    return index;
}

void TPictureOrder::Removed(int index)
{
    if (index < int(keys_.size()))
        keys_.erase(keys_.begin() + index);
    // With next_ at 5, taking out entry 2 moves the upcoming picture down to 4; taking out entry 5
    // itself needs no change, as its successor slides into place.
    if (index < next_)
        --next_;
}

bool TPictureOrder::KeepsState() const { return showNumber_ == 0; }

void TPictureOrder::Shuffle(char** fileNames, int fileCount)
{
    std::vector<std::pair<std::uint64_t, char*>> keyed(static_cast<std::size_t>(fileCount));
    for (int i = 0; i < fileCount; ++i)
        keyed[std::size_t(i)] = {ShuffleKey(fileNames[i], seed_), fileNames[i]};
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : ByteOrder(a.second, b.second);
    });
    // The keys are kept in ascending order, which the search in Arrange relies on.
    keys_.resize(std::size_t(fileCount));
    for (int i = 0; i < fileCount; ++i) {
        keys_[std::size_t(i)] = keyed[std::size_t(i)].first;
        fileNames[i] = keyed[std::size_t(i)].second;
    }
}

void TPictureOrder::NewRound(char** fileNames, int fileCount)
{
    seed_ = NewSeed();
    Shuffle(fileNames, fileCount);
    next_ = 0;
    SaveState(std::nullopt);
}

std::optional<TPictureOrder::ShuffleState> TPictureOrder::ReadState() const
{
    const TIniFile state(ShuffleStateFileName);
    if (state.ReadString(StateSection, KeyFolder, "") != folder_)
        return std::nullopt;
    const std::optional<std::uint64_t> seed = ParseNumber(state.ReadString(StateSection, KeySeed, ""));
    if (!seed)
        return std::nullopt;
    return ShuffleState{*seed, ParseNumber(state.ReadString(StateSection, KeyLast, ""))};
}

// A place that cannot be kept costs the next run its place, not this run its show: it is said
// once, on standard error.
void TPictureOrder::SaveState(std::optional<std::uint64_t> last)
{
    std::string content = std::string("[") + StateSection + "]\n" + KeyFolder + "=" + folder_ + "\n" + KeySeed +
                          "=" + std::to_string(seed_) + "\n";
    if (last)
        content += std::string(KeyLast) + "=" + std::to_string(*last) + "\n";
    // Never written through a link planted in its place: replaced whole, as the password is.
    const std::string path = ResolveProfilePath(ShuffleStateFileName);
    // The write comes first in the test: later picks try again after a failure, and only the
    // message is held back.
    if (ReplacePrivateFileAtomically(path, content) || saveFailed_)
        return;
    saveFailed_ = true;
    LogLine("the shuffle's place cannot be kept in " + path + ": " + FileErrorText(errno));
}
