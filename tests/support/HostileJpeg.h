// A progressive JPEG made to cost much work for its size, as a hostile file would.
#pragma once

#include <string>

// One grey component of width × height (up to 65535 each) and no picture data: a first scan
// of the AC band, then `refinements` refinement scans of it, each an end-of-band run over every
// block. A decoder makes a pass over all the blocks per scan, 63 coefficients each, while the
// file stays a few hundred bytes per scan.
std::string HostileProgressiveJpeg(int width, int height, int refinements);
