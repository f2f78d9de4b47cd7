// The order of the show when it is not drawn at random: shuffled without repeats, by name, or
// newest first. The catalogue is arranged in that order once; each pick takes the next entry.
//
// The shuffle orders the pictures by a hash of their path keyed with the round's seed. Its
// place is the key of the picture shown last, kept with the seed in a state file beside the
// settings: the next run goes on after that key, so a picture comes again only in the next
// round, and files that come or go meanwhile change nothing for the others (a new file whose
// key lies ahead is shown in this round, one behind waits for the next).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "SettingsFile.h"

class TPictureOrder {
public:
    // Several shows at once (one per monitor) each start their own share of the way into the
    // order: show showNumber of showCount. Only show 0 moves the shuffle on to new rounds and
    // keeps its place across runs; the others go round in its order.
    TPictureOrder(TShowOrder order, const std::string& folder, int showNumber, int showCount);

    // Sorts the catalogue into the order (by name and newest first: unless it comes arranged)
    // and finds where this show starts.
    void Arrange(char** fileNames, int fileCount, bool arranged = false);
    // The catalogue changed under the order (files came and went): sorts it again and goes on
    // from upcoming, the picture that was to come next, where it still is.
    void Rearrange(char** fileNames, int fileCount, bool arranged, const std::string& upcoming);
    // The picture that comes next; fileCount must be at least 1.
    const char* Upcoming(char** fileNames, int fileCount) const;
    // The catalogue index of the next picture; fileCount must be at least 1.
    int Next(char** fileNames, int fileCount);
    // The entry at index has left the catalogue; the others kept their order.
    void Removed(int index);

private:
    struct ShuffleState {
        std::uint64_t seed;
        std::optional<std::uint64_t> last;  // the key of the picture shown last
    };
    std::optional<ShuffleState> ReadState() const;
    void SaveState(std::optional<std::uint64_t> last);
    void Shuffle(char** fileNames, int fileCount);
    void NewRound(char** fileNames, int fileCount);
    bool KeepsState() const;

    TShowOrder order_;
    std::string folder_;
    int showNumber_;
    int showCount_;
    std::uint64_t seed_ = 0;
    std::vector<std::uint64_t> keys_;  // the shuffle's keys, in catalogue order
    int next_ = 0;
    bool saveFailed_ = false;
};
