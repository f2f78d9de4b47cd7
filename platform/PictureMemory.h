// Pixel memory for decoded pictures, recycled. The show replaces one large picture by the
// next; fresh memory of a photograph's size costs the kernel a quarter of the decoding time in
// page faults and zeroing, while the buffer of the picture just replaced is already mapped.
#pragma once

#include <QImage>

// A Format_RGB32 image of that size, its content undefined; null when memory runs out. Its
// buffer goes back to a one-buffer reserve when the last image sharing it lets go, and the
// next call takes it from there when it fits (not smaller, at most twice the size needed).
QImage NewPictureImage(int width, int height);
