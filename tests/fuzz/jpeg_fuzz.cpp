// LoadJpegFile on arbitrary bytes: it either loads or raises Exception; libjpeg never exits
// the process and nothing leaks on the error path.
#include "FuzzFile.h"
#include "Graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = WriteFuzzInput(data, size, "jpg");
    try {
        QImage image = LoadJpegFile(path);
        if (image.format() != QImage::Format_RGB32)
            std::abort();
    } catch (const Exception&) {
    }
    return 0;
}
