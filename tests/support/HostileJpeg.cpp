#include "HostileJpeg.h"

#include <cstdint>

namespace {

class JpegWriter {
public:
    void Marker(std::uint8_t code) { Bytes({0xFF, code}); }
    void Byte(std::uint8_t value) { out_ += char(value); }
    void Word(unsigned value) { Bytes({std::uint8_t(value >> 8), std::uint8_t(value)}); }
    void Bytes(std::initializer_list<std::uint8_t> values)
    {
        for (std::uint8_t v : values)
            Byte(v);
    }

    // Entropy-coded bits, most significant first; a 0xFF byte is followed by a stuffed 0x00.
    void Bits(unsigned value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            accumulator_ = std::uint8_t(accumulator_ << 1 | ((value >> i) & 1));
            if (++filled_ == 8)
                FlushByte();
        }
    }
    // Pads the last byte with 1 bits, as the format asks.
    void EndOfData()
    {
        while (filled_ != 0)
            Bits(1, 1);
    }

    const std::string& Result() const { return out_; }

private:
    void FlushByte()
    {
        Byte(accumulator_);
        if (accumulator_ == 0xFF)
            Byte(0x00);
        accumulator_ = 0;
        filled_ = 0;
    }

    std::string out_;
    std::uint8_t accumulator_ = 0;
    int filled_ = 0;
};

constexpr std::uint8_t SOI = 0xD8, EOI = 0xD9, DQT = 0xDB, SOF2 = 0xC2, DHT = 0xC4, SOS = 0xDA;
constexpr int EobRunSymbols = 15;  // end-of-band runs of 2^r blocks and more, r = 0..14
constexpr long MaxEobRun = 32767;

// The AC table: the fifteen end-of-band symbols (r << 4), four-bit codes 0000..1110.
void WriteTables(JpegWriter& jpeg)
{
    jpeg.Marker(DQT);
    jpeg.Word(2 + 1 + 64);
    jpeg.Byte(0x00);
    for (int i = 0; i < 64; ++i)
        jpeg.Byte(1);
    jpeg.Marker(DHT);
    jpeg.Word(2 + 1 + 16 + EobRunSymbols);
    jpeg.Byte(0x10);  // AC table 0
    for (int length = 1; length <= 16; ++length)
        jpeg.Byte(length == 4 ? EobRunSymbols : 0);
    for (int r = 0; r < EobRunSymbols; ++r)
        jpeg.Byte(std::uint8_t(r << 4));
}

void WriteScan(JpegWriter& jpeg, long blocks, bool refinement)
{
    jpeg.Marker(SOS);
    jpeg.Word(2 + 1 + 2 + 3);
    jpeg.Bytes({1, 1, 0x00});     // component 1, AC table 0
    jpeg.Bytes({1, 63});          // the whole AC band
    jpeg.Byte(refinement ? 0x10 : 0x00);  // Ah = 1, Al = 0 for a refinement
    for (long left = blocks; left > 0;) {
        const long run = left < MaxEobRun ? left : MaxEobRun;
        int r = 0;
        while ((2L << r) <= run)
            ++r;
        jpeg.Bits(unsigned(r), 4);
        jpeg.Bits(unsigned(run - (1L << r)), r);
        left -= run;
    }
    jpeg.EndOfData();
}

}  // namespace

std::string HostileProgressiveJpeg(int width, int height, int refinements)
{
    JpegWriter jpeg;
    jpeg.Marker(SOI);
    WriteTables(jpeg);
    jpeg.Marker(SOF2);
    jpeg.Word(2 + 6 + 3);
    jpeg.Byte(8);
    jpeg.Word(unsigned(height));
    jpeg.Word(unsigned(width));
    jpeg.Bytes({1, 1, 0x11, 0});  // one component: id 1, no subsampling, table 0
    const long blocks = long((width + 7) / 8) * long((height + 7) / 8);
    WriteScan(jpeg, blocks, false);
    for (int i = 0; i < refinements; ++i)
        WriteScan(jpeg, blocks, true);
    jpeg.Marker(EOI);
    return jpeg.Result();
}
