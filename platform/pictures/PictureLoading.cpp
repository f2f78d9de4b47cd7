// Pictures decode on a thread of their own: a large or hostile file may take seconds, and the
// saver must meanwhile see the key, the click or the movement that ends it.
#include "PictureLoading.h"

#include <future>

#include "PictureFile.h"
#include "Translation.h"

namespace {

using Decoder = std::function<DecodedPicture(const AnsiString&, const DecodeLimits&)>;

// How long the waiting thread leaves its messages alone: well within one display frame.
constexpr std::chrono::milliseconds MessagePollInterval{4};

DecodedPicture WholePicture(QImage image)
{
    const TSize size{image.width(), image.height()};
    return {std::move(image), size};
}

bool OtherFormat(const std::string& extension)
{
    for (const std::string& listed : OtherPictureExtensions())
        if (listed == "." + extension)
            return true;
    return false;
}

Decoder DecoderFor(const AnsiString& fileName, const PictureRequest& request)
{
    const std::string extension = LastExtension(fileName);
    if (extension == "bmp")
        return [](const AnsiString& name, const DecodeLimits& limits) { return WholePicture(LoadBmpFile(name, limits)); };
    if (extension == "jpg" || extension == "jpeg")
        return [neededSize = request.neededSize](const AnsiString& name, const DecodeLimits& limits) {
            return DecodeJpegFile(name, limits, neededSize);
        };
    if (request.otherFormats && OtherFormat(extension))
        return [](const AnsiString& name, const DecodeLimits& limits) {
            return WholePicture(LoadQtPictureFile(name, limits));
        };
    throw Exception(FillIn(
        Tr("PictureLoading", "この種類の画像ファイルは扱えません: %1 (拡張子が bmp, jpg, jpeg のどれでもありません)"),
        {fileName}));
}

}  // namespace

DecodedPicture LoadPictureFile(const AnsiString& fileName, const PictureRequest& request)
{
    const Decoder decode = DecoderFor(fileName, request);
    std::atomic<bool> cancelled{false};
    DecodeLimits limits;
    limits.cancelled = &cancelled;
    // The future waits for the decoding thread however this function is left.
    std::future<DecodedPicture> decoded = std::async(std::launch::async, decode, fileName, limits);
    while (decoded.wait_for(MessagePollInterval) != std::future_status::ready)
        if (!cancelled && request.whileWaiting && request.whileWaiting())
            cancelled = true;
    return decoded.get();
}
