// LoadQtPictureFile on arbitrary bytes, as PNG, GIF, WebP or TIFF by the first byte: it either
// loads or raises Exception, and never reads or writes out of bounds.
#include <QCoreApplication>

#include "FuzzFile.h"
#include "PictureDecoders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Qt finds its image plugins through the application object.
    static int argc = 1;
    static char name[] = "qt_picture_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    static const char* const extensions[] = {"png", "gif", "webp", "tiff"};
    if (size == 0)
        return 0;
    const std::string path = WriteFuzzInput(data + 1, size - 1, extensions[data[0] % 4]);
    try {
        QImage image = LoadQtPictureFile(path);
        if (image.format() != QImage::Format_RGB32)
            std::abort();
    } catch (const Exception&) {
    }
    return 0;
}
