// LoadJpegFile on arbitrary bytes: it either loads or raises Exception; libjpeg never exits
// the process and nothing leaks on the error path, also where the signature check, the scan
// limit or the time budget stops it (a second load under tight limits, so that small inputs
// reach them).
#include "FuzzFile.h"
#include "PictureDecoders.h"

namespace {

void Load(const std::string& path, const DecodeLimits& limits)
{
    try {
        QImage image = LoadJpegFile(path, limits);
        if (image.format() != QImage::Format_RGB32)
            std::abort();
    } catch (const Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = WriteFuzzInput(data, size, "jpg");
    Load(path, DecodeLimits());
    DecodeLimits tight;
    tight.maxScans = 2;
    tight.timeBudget = std::chrono::milliseconds(2);
    Load(path, tight);
    return 0;
}
