// The JPEG XL decoder on arbitrary bytes: it either loads or raises Exception, never reads or
// writes out of bounds, and stops where a tight time budget says (a second load, so that
// small inputs reach it).
#include "FuzzFile.h"
#include "PictureDecoders.h"

namespace {

void Load(const std::string& path, const DecodeLimits& limits)
{
    try {
        const DecodedPicture decoded = DecodePictureFile(FormatNamedBy("jxl"), path, limits, {});
        if (decoded.image.format() != QImage::Format_RGB32)
            std::abort();
    } catch (const Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = WriteFuzzInput(data, size, "jxl");
    Load(path, DecodeLimits());
    DecodeLimits tight;
    tight.timeBudget = std::chrono::milliseconds(2);
    Load(path, tight);
    return 0;
}
