// A window's pixels in memory shared with the X server (MIT-SHM): the canvas draws where the
// server reads, so presenting a change is one request per area and no copy on our side.
#pragma once

#include <memory>
#include <vector>

#include "Types.h"

class SharedPixels {
public:
    // For pixels of that size shown on that X11 window. Null when they cannot be had: no
    // display, no MIT-SHM or a display that cannot reach our memory (a remote one), a window
    // whose pixels are not 24-bit RGB in 32 bits, an empty size, or QELM_NO_SHM set in the
    // environment. The caller then presents some other way.
    static std::unique_ptr<SharedPixels> Make(unsigned long window, int width, int height);
    ~SharedPixels();
    SharedPixels(const SharedPixels&) = delete;
    SharedPixels& operator=(const SharedPixels&) = delete;

    // 32-bit pixels, row by row, in the order of QImage::Format_RGB32.
    unsigned char* Bits() const;
    int BytesPerLine() const;
    int Width() const;
    int Height() const;

    // New memory of the new size, its content undefined. False when it cannot be had; the
    // old memory is gone then too.
    bool Resize(int width, int height);

    // Sends the areas to the window and returns; the server reads the pixels after this.
    // Parts outside the pixels are left out.
    void Put(unsigned long window, const std::vector<TRect>& areas);
    // Returns once the server has read all that was put: only then may the pixels change.
    void WaitUntilRead();

private:
    struct Server;
    struct Segment;
    SharedPixels(std::unique_ptr<Server> server, std::unique_ptr<Segment> segment);
    static std::unique_ptr<Segment> MakeSegment(const Server& server, int width, int height);

    std::unique_ptr<Server> server_;    // the connection, the window's kind of pixels, a GC
    std::unique_ptr<Segment> segment_;  // the shared memory and its image
    unsigned long lastPut_ = 0;         // request number of the last put not known read; 0: none
};
