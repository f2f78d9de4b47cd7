// Pictures decode on a thread of their own: a large or hostile file may take seconds, and the
// saver must meanwhile see the key, the click or the movement that ends it.
#include "PictureLoading.h"

#include <future>

#include "Translation.h"

namespace {

// How long the waiting thread leaves its messages alone: well within one display frame.
constexpr std::chrono::milliseconds MessagePollInterval{4};

const PictureFormat& FormatOf(const AnsiString& fileName, const PictureRequest& request)
{
    if (const PictureFormat* format = PictureFormatOf(fileName, request.otherFormats))
        return *format;
    throw Exception(FillIn(
        Tr("PictureLoading", "この種類の画像ファイルは扱えません: %1 (拡張子が bmp, jpg, jpeg のどれでもありません)"),
        {fileName}));
}

}  // namespace

DecodedPicture LoadPictureFile(const AnsiString& fileName, const PictureRequest& request)
{
    const PictureFormat& format = FormatOf(fileName, request);
    std::atomic<bool> cancelled{false};
    DecodeLimits limits;
    limits.cancelled = &cancelled;
    // The future waits for the decoding thread however this function is left.
    std::future<DecodedPicture> decoded =
        std::async(std::launch::async, DecodePictureFile, std::cref(format), fileName, limits, request.neededSize);
    while (decoded.wait_for(MessagePollInterval) != std::future_status::ready)
        if (!cancelled && request.whileWaiting && request.whileWaiting())
            cancelled = true;
    return decoded.get();
}
