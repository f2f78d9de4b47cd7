// Pixel memory for decoded pictures and other images of a screen's size, recycled. The show
// replaces one large picture by the next; fresh memory of a photograph's size costs the kernel
// a quarter of the decoding time in page faults and zeroing, while the buffer of the picture
// just replaced is already mapped. In huge pages, copying tiles out of such an image misses the
// processor's page cache far less than in 4 KiB pages, where every row is a page of its own.
#pragma once

#include <QImage>
#include <cstddef>

// A Format_RGB32 image of that size, its content undefined; null when memory runs out. Its
// buffer goes back to a one-buffer reserve when the last image sharing it lets go, and the
// next call takes it from there when it fits (not smaller, at most twice the size needed).
// The reserve keeps a buffer only up to SpareBufferLimit(): one huge picture must not leave
// hundreds of megabytes behind for the rest of the run. Buffers are mapped on their own, in
// huge pages where the system gives them, so that fresh memory costs little either.
QImage NewPictureImage(int width, int height);

// Pictures come and go for hours: buffers from 128 KiB up are mapped and unmapped on their own,
// so that they go back to the system and do not fragment the heap (glibc would otherwise raise
// this threshold after the first large buffer is freed, and the heap's peak would creep up).
// Once, at start-up.
void KeepLargeBuffersApart();

// Four screens of pixels of the primary screen (of a 1920 × 1080 one while there is none).
std::size_t SpareBufferLimit();
// What the reserve holds now, in bytes of pixels.
std::size_t SpareBufferBytes();
