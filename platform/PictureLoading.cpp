// Pictures decode on a thread of their own: a large or hostile file may take seconds, and the
// saver must meanwhile see the key, the click or the movement that ends it. The idle handler
// that asked for the picture is not called again meanwhile: the application schedules the next
// idle call only once the current one has returned.
#include <future>

#include "Forms.h"
#include "Graphics.h"
#include "Translation.h"

namespace {

using Decoder = QImage (*)(const AnsiString&, const DecodeLimits&);

// How long the waiting thread leaves its messages alone: well within one display frame.
constexpr std::chrono::milliseconds MessagePollInterval{4};

// "bmp" of "/a/b.c.BMP"; empty when the file name has no dot.
std::string LastExtension(const AnsiString& fileName)
{
    const std::size_t slash = fileName.find_last_of('/');
    const std::size_t dot = fileName.find_last_of('.');
    if (dot == AnsiString::npos || (slash != AnsiString::npos && dot < slash))
        return {};
    std::string extension = fileName.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return extension;
}

Decoder DecoderFor(const AnsiString& fileName)
{
    const std::string extension = LastExtension(fileName);
    if (extension == "bmp")
        return LoadBmpFile;
    if (extension == "jpg" || extension == "jpeg")
        return LoadJpegFile;
    throw Exception(FillIn(
        Tr("PictureLoading", "この種類の画像ファイルは扱えません: %1 (拡張子が bmp, jpg, jpeg のどれでもありません)"),
        {fileName}));
}

}  // namespace

QImage LoadPictureFile(const AnsiString& fileName)
{
    const Decoder decode = DecoderFor(fileName);
    std::atomic<bool> cancelled{false};
    DecodeLimits limits;
    limits.cancelled = &cancelled;
    // The future waits for the decoding thread however this function is left.
    std::future<QImage> decoded = std::async(std::launch::async, decode, fileName, limits);
    while (decoded.wait_for(MessagePollInterval) != std::future_status::ready) {
        if (!Application || cancelled)
            continue;
        Application->ProcessMessages();
        if (Application->Terminated())
            cancelled = true;
    }
    return decoded.get();
}
