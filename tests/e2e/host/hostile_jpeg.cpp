// Writes a hostile progressive JPEG to stdout, for the end-to-end tests.
// Usage: qelm_hostile_jpeg WIDTH HEIGHT REFINEMENT_SCANS
#include <cstdio>
#include <cstdlib>

#include "HostileJpeg.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT REFINEMENT_SCANS\n", argv[0]);
        return 2;
    }
    const std::string jpeg = HostileProgressiveJpeg(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]));
    return std::fwrite(jpeg.data(), 1, jpeg.size(), stdout) == jpeg.size() ? 0 : 1;
}
