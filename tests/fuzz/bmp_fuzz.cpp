// LoadBmpFile on arbitrary bytes: it either loads or raises Exception, and never reads or
// writes out of bounds.
#include "FuzzFile.h"
#include "PictureDecoders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = WriteFuzzInput(data, size, "bmp");
    try {
        QImage image = LoadBmpFile(path);
        if (image.format() != QImage::Format_RGB32)
            std::abort();
    } catch (const Exception&) {
    }
    return 0;
}
