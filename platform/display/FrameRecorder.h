// For the measuring scripts: what a form drew in each idle call, appended to a file that
// bench/show_floor replays. Per call a uint64 time (CLOCK_REALTIME, nanoseconds) and a uint32
// count, then per rectangle five uint16: kind (DrawnKind: 0 put back what lay
// beneath, 1 drew, 2 a moving tile's whole old place, not drawn as such, 3 a part of such a
// place put back), left, top, right, bottom; in the machine's order. Frames are kept and
// written a megabyte at a time and when the form goes, so that recording adds no system call
// to a frame it measures.
#pragma once

#include <memory>
#include <vector>

#include "DrawLog.h"

class FrameRecorder {
public:
    // A recorder for the file that QELM_RECORD_FRAMES names; null when it is not set or the
    // file cannot be opened (said on standard error).
    static std::unique_ptr<FrameRecorder> FromEnvironment();
    ~FrameRecorder();
    FrameRecorder(const FrameRecorder&) = delete;
    FrameRecorder& operator=(const FrameRecorder&) = delete;

    // What the canvas is to append its drawing to.
    std::vector<DrawnRect>* Log() { return &log_; }
    // Ends what was drawn since the last call as one frame, also when nothing was.
    void EndFrame();

private:
    explicit FrameRecorder(int file) : file_(file) {}
    void Write();

    int file_;
    std::vector<DrawnRect> log_;
    std::vector<unsigned char> frames_;  // not yet written
};
