// HEIC and AVIF photographs (HEIF files of HEVC or AV1 pictures) through libheif: the file's
// primary picture, turned and mirrored as the file says (libheif applies its irot, imir and
// clap), 10 and 12 bits a sample reduced to 8, transparency over black, its colour profile
// turned into sRGB.
//
// Input: the file is read into memory once and libheif reads those bytes through our reader.
// libheif reads each coded picture when it decodes it, a grid's (a phone's photograph) tile by
// tile, and each read asks the watch first: a cancelled or too costly decode stops between
// two tiles. A picture coded whole (what cameras other than phones and our encoders write)
// is one read and one call into the HEVC or AV1 decoder, which cannot be stopped: a key waits
// for that decode (`photo_formats_bench largest` measures the longest). The decoders run on
// worker threads of their own, beyond the processor-time budget; their cost is bounded by the
// pixels, which are checked before anything is decoded.
//
// Size: HEVC and AV1 cannot decode smaller. A thumbnail stored in the file is a smaller picture
// of its own, not the photograph: it is used only where no more than its size is shown (the
// preview). Otherwise the picture is reduced by a whole factor (an average of each square of
// pixels) while libheif's rows are copied, to no less than the size needed.
#include <algorithm>
#include <array>
#include <cstring>
#include <libheif/heif.h>
#include <memory>
#include <span>
#include <vector>

#include "ColourProfile.h"
#include "Orientation.h"
#include "PictureFile.h"
#include "PictureFormats.h"
#include "PictureMemory.h"
#include "Translation.h"

namespace {

struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};
using Handle = std::unique_ptr<heif_image_handle, HandleRelease>;

constexpr int MaxThumbnails = 8;
constexpr int RowsPerCheck = 16;

std::string Failure(const PictureFormat& format)
{
    return FillIn(Tr("HeifFile", "%1 の読み込みに失敗しました"), {format.name});
}

std::string NotThisFormat(const PictureFormat& format, std::string_view)
{
    return FillIn(Tr("HeifFile", "%1 ファイルではありません"), {format.name});
}

// The file's bytes as libheif reads them, every read first asking the watch.
class WatchedReader {
public:
    WatchedReader(std::span<const unsigned char> bytes, const DecodeWatch& watch) : bytes_(bytes), watch_(watch) {}

    static const heif_reader* Functions()
    {
        static const heif_reader functions{1, Position, Read, Seek, WaitForSize};
        return &functions;
    }
    DecodeWatch::Verdict Stopped() const { return stopped_; }

private:
    static WatchedReader& Of(void* reader) { return *static_cast<WatchedReader*>(reader); }
    static int64_t Position(void* reader) { return int64_t(Of(reader).position_); }
    // libheif asserts that a read succeeds once it has checked the size (an abort, also in the
    // library as Debian builds it), so a read never fails: what lies beyond the bytes, or is
    // asked for after the watch said stop, reads as zeros; the stop is raised when libheif
    // returns.
    static int Read(void* data, size_t size, void* reader)
    {
        WatchedReader& self = Of(reader);
        if (self.stopped_ == DecodeWatch::Go)
            self.stopped_ = self.watch_.Check();
        if (size == 0)  // libheif then passes no buffer at all
            return 0;
        const std::size_t left = self.bytes_.size() - self.position_;
        const std::size_t copied = self.stopped_ == DecodeWatch::Go ? std::min(size, left) : 0;
        if (copied > 0)
            std::memcpy(data, self.bytes_.data() + self.position_, copied);
        std::memset(static_cast<unsigned char*>(data) + copied, 0, size - copied);
        self.position_ += copied;
        return 0;
    }
    static int Seek(int64_t position, void* reader)
    {
        WatchedReader& self = Of(reader);
        if (position < 0 || std::uint64_t(position) > self.bytes_.size())
            return 1;
        self.position_ = std::size_t(position);
        return 0;
    }
    static heif_reader_grow_status WaitForSize(int64_t size, void* reader)
    {
        return size >= 0 && std::uint64_t(size) <= Of(reader).bytes_.size() ? heif_reader_grow_status_size_reached
                                                                            : heif_reader_grow_status_size_beyond_eof;
    }

    std::span<const unsigned char> bytes_;
    const DecodeWatch& watch_;
    std::size_t position_ = 0;
    DecodeWatch::Verdict stopped_ = DecodeWatch::Go;
};

class HeifDecode {
public:
    HeifDecode(const PictureFormat& format, const PictureFile& file, const DecodeLimits& limits)
        : format_(format), fileName_(file.FileName()), bytes_(file.ReadAll(limits)), watch_(limits), reader_(bytes_, watch_)
    {
        CheckSignature(format, fileName_,
                       std::string_view(reinterpret_cast<const char*>(bytes_.data()), bytes_.size()));
    }

    DecodedPicture Run(const NeededSize& neededSize)
    {
        Check(heif_context_read_from_reader(context_.get(), WatchedReader::Functions(), &reader_, nullptr));
        // Tiles one after another, on this thread, where the reader's watch counts.
        heif_context_set_max_decoding_threads(context_.get(), 0);
        heif_image_handle* primary = nullptr;
        Check(heif_context_get_primary_image_handle(context_.get(), &primary));
        const Handle photo(primary);
        const TSize full{heif_image_handle_get_width(photo.get()), heif_image_handle_get_height(photo.get())};
        CheckPictureSize(fileName_, full.cx, full.cy);
        CheckPictureSize(fileName_, heif_image_handle_get_ispe_width(photo.get()),
                         heif_image_handle_get_ispe_height(photo.get()));
        if (full.cx <= 0 || full.cy <= 0)
            Fail(FillIn(Tr("HeifFile", "大きさが正しくありません: %1 × %2"),
                        {std::to_string(full.cx), std::to_string(full.cy)}));
        const TSize needed = neededSize ? neededSize(full.cx, full.cy) : full;
        const Handle thumbnail = ThumbnailShowing(photo.get(), full, needed);
        heif_image_handle* chosen = thumbnail ? thumbnail.get() : photo.get();
        const bool alpha = heif_image_handle_has_alpha_channel(chosen) != 0;
        const std::unique_ptr<heif_image, ImageRelease> decoded = Decode(chosen, alpha);
        QImage image = Reduced(decoded.get(), needed, alpha);
        ConvertColours(photo.get(), image);
        return {std::move(image), full, DateTaken(photo.get())};
    }

private:
    [[noreturn]] void Fail(const std::string& detail) const { RaisePictureError(Failure(format_), fileName_, detail); }

    // libheif's error, or the reason our reader stopped it.
    void Check(const heif_error& error) const
    {
        if (reader_.Stopped() != DecodeWatch::Go)
            RaiseDecodeStopped(watch_, reader_.Stopped(), Failure(format_), fileName_);
        if (error.code != heif_error_Ok)
            Fail(error.message ? error.message : "libheif");
    }

    // The smallest stored thumbnail of the photograph's shape that is at least the size shown.
    Handle ThumbnailShowing(heif_image_handle* photo, TSize full, TSize needed) const
    {
        std::array<heif_item_id, MaxThumbnails> ids{};
        const int count = heif_image_handle_get_list_of_thumbnail_IDs(photo, ids.data(), MaxThumbnails);
        Handle best;
        for (int i = 0; i < count; ++i) {
            heif_image_handle* thumbnail = nullptr;
            if (heif_image_handle_get_thumbnail(photo, ids[std::size_t(i)], &thumbnail).code != heif_error_Ok)
                continue;
            Handle candidate(thumbnail);
            const std::int64_t width = heif_image_handle_get_width(thumbnail);
            const std::int64_t height = heif_image_handle_get_height(thumbnail);
            const bool sameShape = std::abs(width * full.cy - height * full.cx) <= std::int64_t(full.cx) + full.cy;
            const bool largeEnough = width >= needed.cx && height >= needed.cy && width <= full.cx;
            if (sameShape && largeEnough && (!best || width < heif_image_handle_get_width(best.get())))
                best = std::move(candidate);
        }
        return best;
    }

    std::unique_ptr<heif_image, ImageRelease> Decode(heif_image_handle* picture, bool alpha) const
    {
        const std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
        options->convert_hdr_to_8bit = 1;
        heif_image* decoded = nullptr;
        const heif_error error =
            heif_decode_image(picture, &decoded, heif_colorspace_RGB,
                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
        std::unique_ptr<heif_image, ImageRelease> image(decoded);
        Check(error);
        return image;
    }

    // libheif's rows of 8-bit RGB or RGBA as Format_RGB32 pixels (transparency over black),
    // each square of factor × factor pixels averaged into one.
    QImage Reduced(const heif_image* decoded, TSize needed, bool alpha) const
    {
        const int width = heif_image_get_width(decoded, heif_channel_interleaved);
        const int height = heif_image_get_height(decoded, heif_channel_interleaved);
        int stride = 0;
        const std::uint8_t* pixels = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
        if (!pixels || width <= 0 || height <= 0)
            Fail(Tr("HeifFile", "画素がありません"));
        const int factor = std::max(
            1, std::min(needed.cx > 0 ? width / needed.cx : width, needed.cy > 0 ? height / needed.cy : height));
        const int outWidth = (width + factor - 1) / factor;
        const int outHeight = (height + factor - 1) / factor;
        QImage image = NewPictureImage(outWidth, outHeight);
        if (image.isNull())
            RaiseOutOfPictureMemory(fileName_, outWidth, outHeight);
        const int channels = alpha ? 4 : 3;
        std::vector<std::uint32_t> sums(std::size_t(outWidth) * 3);
        for (int outY = 0; outY < outHeight; ++outY) {
            if (outY % RowsPerCheck == 0)
                if (const DecodeWatch::Verdict verdict = watch_.Check(); verdict != DecodeWatch::Go)
                    RaiseDecodeStopped(watch_, verdict, Failure(format_), fileName_);
            std::fill(sums.begin(), sums.end(), 0);
            const int firstRow = outY * factor;
            const int rows = std::min(factor, height - firstRow);
            for (int y = firstRow; y < firstRow + rows; ++y)
                AddRow(pixels + std::size_t(y) * std::size_t(stride), width, channels, factor, sums);
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(outY));
            for (int x = 0; x < outWidth; ++x) {
                const std::uint32_t count = std::uint32_t(rows) * std::uint32_t(std::min(factor, width - x * factor));
                const std::uint32_t* sum = &sums[std::size_t(x) * 3];
                out[x] = qRgb(int((sum[0] + count / 2) / count), int((sum[1] + count / 2) / count),
                              int((sum[2] + count / 2) / count));
            }
        }
        return image;
    }

    // Adds one row's colours (over black where transparent) into the sums of its squares.
    static void AddRow(const std::uint8_t* row, int width, int channels, int factor, std::vector<std::uint32_t>& sums)
    {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* pixel = row + std::size_t(x) * std::size_t(channels);
            std::uint32_t* sum = &sums[std::size_t(x / factor) * 3];
            if (channels == 4) {
                const unsigned a = pixel[3];
                for (int c = 0; c < 3; ++c)
                    sum[c] += (pixel[c] * a + 127) / 255;
            } else {
                for (int c = 0; c < 3; ++c)
                    sum[c] += pixel[c];
            }
        }
    }

    // From the file's Exif block: four bytes that say where in it the TIFF block starts.
    static std::string DateTaken(heif_image_handle* photo)
    {
        heif_item_id id = 0;
        if (heif_image_handle_get_list_of_metadata_block_IDs(photo, "Exif", &id, 1) != 1)
            return {};
        std::vector<unsigned char> exif(heif_image_handle_get_metadata_size(photo, id));
        if (exif.size() < 4 || heif_image_handle_get_metadata(photo, id, exif.data()).code != heif_error_Ok)
            return {};
        const std::size_t start = 4 +
            (std::size_t(exif[0]) << 24 | std::size_t(exif[1]) << 16 | std::size_t(exif[2]) << 8 |
             std::size_t(exif[3]));
        if (start >= exif.size())
            return {};
        return TiffDateTaken(exif.data() + start, exif.size() - start);
    }

    // The ICC profile of its colr box, or one made from the primaries of its nclx box.
    void ConvertColours(heif_image_handle* photo, QImage& image) const
    {
        std::string profile;
        switch (heif_image_handle_get_color_profile_type(photo)) {
        case heif_color_profile_type_prof:
        case heif_color_profile_type_rICC:
            profile.resize(heif_image_handle_get_raw_color_profile_size(photo));
            if (heif_image_handle_get_raw_color_profile(photo, profile.data()).code != heif_error_Ok)
                profile.clear();
            break;
        case heif_color_profile_type_nclx: {
            heif_color_profile_nclx* nclx = nullptr;
            if (heif_image_handle_get_nclx_color_profile(photo, &nclx).code == heif_error_Ok && nclx)
                profile = ProfileOfPrimaries(nclx->color_primaries, nclx->transfer_characteristics);
            heif_nclx_color_profile_free(nclx);
            break;
        }
        default:
            break;
        }
        const auto transform = SrgbTransformFor(
            std::span(reinterpret_cast<const unsigned char*>(profile.data()), profile.size()), fileName_);
        if (!transform)
            return;
        if (const DecodeWatch::Verdict verdict = ConvertToSrgb(*transform, image, watch_); verdict != DecodeWatch::Go)
            RaiseDecodeStopped(watch_, verdict, Failure(format_), fileName_);
    }

    const PictureFormat& format_;
    const AnsiString& fileName_;
    const std::vector<unsigned char> bytes_;
    const DecodeWatch watch_;
    WatchedReader reader_;
    const std::unique_ptr<heif_context, ContextFree> context_{heif_context_alloc()};
};

DecodedPicture DecodeHeif(const PictureFormat& format, const PictureFile& file, const DecodeLimits& limits,
                          const NeededSize& neededSize)
{
    HeifDecode decode(format, file, limits);
    return decode.Run(neededSize);
}

}  // namespace

const PictureDecoder HeifDecoder{DecodeHeif, Failure, NotThisFormat};
