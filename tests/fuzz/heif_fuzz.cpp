// The HEIF decoder on arbitrary bytes, as HEIC or AVIF by the first byte: it either loads or
// raises Exception, never reads or writes out of bounds, and stops where a tight time budget
// says (a second load, so that small inputs reach it).
#include "FuzzFile.h"
#include "PictureDecoders.h"

namespace {

void Load(const std::string& path, const DecodeLimits& limits, TSize needed)
{
    try {
        const DecodedPicture decoded =
            DecodePictureFile(FormatNamedBy(LastExtension(path)), path, limits, [needed](int, int) { return needed; });
        if (decoded.image.format() != QImage::Format_RGB32)
            std::abort();
    } catch (const Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string path = WriteFuzzInput(data + 1, size - 1, data[0] % 2 ? "avif" : "heic");
    // A needed size from the first byte too: whole, or reduced through a thumbnail or a factor.
    Load(path, DecodeLimits(), TSize{data[0] / 2 % 64, data[0] / 2 % 32});
    DecodeLimits tight;
    tight.timeBudget = std::chrono::milliseconds(2);
    Load(path, tight, TSize{0, 0});
    return 0;
}
