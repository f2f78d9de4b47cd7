// The C run-time's classic pseudo-random generator, kept by the engine itself: glibc's
// rand() has another range and sequence, and tests need to seed it.
#pragma once

#include <cstdint>

class CrtRandom {
public:
    void Seed(std::uint32_t seed) { state_ = seed; }
    // The next integer in 0..32767.
    int Next()
    {
        state_ = state_ * 22695477u + 1u;
        return static_cast<int>((state_ >> 16) & 0x7FFF);
    }

private:
    std::uint32_t state_ = 1;
};
