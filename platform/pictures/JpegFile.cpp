// JPEG pictures through libjpeg, decoded straight into a Format_RGB32 QImage, upright.
//
// libjpeg reports errors through error_exit, which must not return; ours longjmps back into
// the stage that called libjpeg. Each stage (JpegDecompressor's methods) sets its own jump
// point and keeps no C++ object with a destructor alive across it; the decompressor is
// destroyed afterwards by its owner, whose frame the jump never leaves. Our callbacks (the
// source, the APP1 reader, the progress monitor) hold no such object either.
//
// Input: the file is read a chunk at a time as libjpeg asks for it, each byte once, and the
// signature is checked again on the first chunk itself: the decoder never sees two versions
// of a file that changes meanwhile, and a large photograph is never held whole in memory.
//
// Size: when the caller will show the picture smaller, libjpeg decodes it at the smallest
// scale in eighths that is not below the size needed, which spares most of the work and
// memory of a photograph far larger than the screen.
//
// Orientation: the Exif block's orientation (the first APP1 segment that is Exif) is applied
// while the rows come out, so that no second full-size picture is needed.
//
// Colours: an ICC profile in APP2 segments turns the decoded (scaled) pixels into sRGB.
//
// Cost: libjpeg calls our progress monitor before each row it takes in or puts out. There the
// decode stops, through the same jump, at the scan limit, at the end of the time budget, or when
// it is cancelled from outside.
//
// Warnings: a file that decodes only with warnings (a truncated file: "Premature end of JPEG
// file"; damaged entropy data: "Corrupt JPEG data ...") is accepted as libjpeg returns it,
// the missing part grey, as picture viewers show it. Refusing it would bring the error box
// back each time the file is chosen, for a picture that is mostly there.
#include <QImage>
#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>  // before jpeglib.h, which uses FILE
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>
#include <jpeglib.h>
#include <jerror.h>

#include "ColourProfile.h"
#include "Orientation.h"
#include "PictureFile.h"
#include "PictureFormats.h"
#include "PictureMemory.h"
#include "Translation.h"

namespace {

std::string JpegFailure() { return Tr("JpegFile", "JPEG の読み込みに失敗しました"); }
constexpr std::size_t ChunkSize = std::size_t(64) * 1024;
// An APP1 segment holds at most 65533 bytes after its length.
constexpr std::size_t MaxSegmentSize = 65533;
constexpr JDIMENSION RowsPerCall = 16;
constexpr unsigned int Eighths = 8;

struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

class JpegDecompressor;

struct JpegProgress {
    jpeg_progress_mgr base;
    JpegDecompressor* owner;
};

struct FileSource {
    jpeg_source_mgr base;
    JpegDecompressor* owner;
};

[[noreturn]] void JumpOut(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

// libjpeg's default prints to stderr; a screen saver has nobody reading it.
void KeepQuiet(j_common_ptr) {}

// Adobe CMYK files store the inks inverted (255 = no ink), so the stored values are the
// fractions of light each ink lets through: R = C' * K' / 255 and so on.
void InvertedCmykToRgb32(uchar* row, JDIMENSION width)
{
    auto* pixel = reinterpret_cast<QRgb*>(row);
    for (JDIMENSION x = 0; x < width; ++x) {
        const uchar* cmyk = row + size_t(4) * x;
        unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        pixel[x] = qRgb(int((c * k + 127) / 255), int((m * k + 127) / 255), int((y * k + 127) / 255));
    }
}

void PlainCmykToRgb32(uchar* row, JDIMENSION width)
{
    for (JDIMENSION x = 0; x < 4 * width; ++x)
        row[x] = uchar(255 - row[x]);
    InvertedCmykToRgb32(row, width);
}

void WatchProgress(j_common_ptr info);
void StartSource(j_decompress_ptr) {}
boolean FillSource(j_decompress_ptr info);
void SkipSource(j_decompress_ptr info, long count);
void EndSource(j_decompress_ptr) {}
boolean ReadApp1(j_decompress_ptr info);

class JpegDecompressor {
public:
    JpegDecompressor(const PictureFile& file, const DecodeWatch& watch)
        : file_(file), watch_(watch), chunk_(ChunkSize), segment_(MaxSegmentSize)
    {
        info_.err = jpeg_std_error(&errors_.base);
        errors_.base.error_exit = JumpOut;
        errors_.base.output_message = KeepQuiet;
        progress_.base.progress_monitor = WatchProgress;
        progress_.owner = this;
        source_.base.init_source = StartSource;
        source_.base.fill_input_buffer = FillSource;
        source_.base.skip_input_data = SkipSource;
        source_.base.resync_to_restart = jpeg_resync_to_restart;
        source_.base.term_source = EndSource;
        source_.owner = this;
    }
    ~JpegDecompressor()
    {
        jpeg_destroy_decompress(&info_);
        std::free(profile_);
    }
    JpegDecompressor(const JpegDecompressor&) = delete;
    JpegDecompressor& operator=(const JpegDecompressor&) = delete;

    // The file's first bytes, read as the first chunk of the decoder's input.
    std::string_view Head(std::size_t count)
    {
        if (!ReadChunk() && readError_ != 0)
            file_.RaiseReadError(readError_);
        return {reinterpret_cast<const char*>(chunk_.data()), std::min(count, source_.base.bytes_in_buffer)};
    }

    bool Start()
    {
        if (setjmp(errors_.jump))
            return false;
        jpeg_create_decompress(&info_);
        info_.progress = &progress_.base;  // after the create, which clears the struct
        info_.src = &source_.base;
        jpeg_set_marker_processor(&info_, JPEG_APP0 + 1, ReadApp1);
        jpeg_save_markers(&info_, JPEG_APP0 + 2, 0xFFFF);  // where the ICC profile is
        jpeg_read_header(&info_, TRUE);
        jpeg_read_icc_profile(&info_, &profile_, &profileSize_);
        return true;
    }

    // The ICC profile of the APP2 segments, empty when there is none or its parts do not fit.
    std::span<const unsigned char> ColourProfile() const { return {profile_, profileSize_}; }

    JDIMENSION Width() const { return info_.image_width; }
    JDIMENSION Height() const { return info_.image_height; }
    TOrientation Orientation() const { return orientation_; }
    const std::string& DateTaken() const { return dateTaken_; }
    bool IsCmyk() const { return info_.jpeg_color_space == JCS_CMYK || info_.jpeg_color_space == JCS_YCCK; }

    // The smallest scale in eighths whose output is at least needed (in stored axes) both ways.
    bool ScaleTo(JDIMENSION neededWidth, JDIMENSION neededHeight)
    {
        if (setjmp(errors_.jump))
            return false;
        info_.out_color_space = IsCmyk() ? JCS_CMYK : JCS_EXT_BGRA;
        info_.scale_denom = Eighths;
        for (unsigned int eighths = 1; eighths <= Eighths; ++eighths) {
            info_.scale_num = eighths;
            jpeg_calc_output_dimensions(&info_);
            if (info_.output_width >= neededWidth && info_.output_height >= neededHeight)
                break;
        }
        return true;
    }

    JDIMENSION OutputWidth() const { return info_.output_width; }
    JDIMENSION OutputHeight() const { return info_.output_height; }

    // Decodes into rows, 4 bytes per pixel: BGRA order (the fourth byte 0xFF, as Format_RGB32
    // requires), converted from CMYK where the file holds that.
    bool Decode(UprightRows& rows)
    {
        if (setjmp(errors_.jump))
            return false;
        jpeg_start_decompress(&info_);
        JSAMPROW batch[RowsPerCall];
        while (info_.output_scanline < info_.output_height) {
            const JDIMENSION first = info_.output_scanline;
            const JDIMENSION count = std::min(RowsPerCall, info_.output_height - first);
            for (JDIMENSION i = 0; i < count; ++i)
                batch[i] = rows.RowToDecode(int(first + i), int(i));
            jpeg_read_scanlines(&info_, batch, count);
            const JDIMENSION decoded = info_.output_scanline - first;
            if (IsCmyk())
                for (JDIMENSION i = 0; i < decoded; ++i)
                    ConvertCmyk(batch[i]);
            rows.Place(int(first), int(decoded));
        }
        jpeg_finish_decompress(&info_);
        return true;
    }

    // Called by libjpeg before each row: stops the decode when it costs too much.
    void CheckProgress()
    {
        if (info_.input_scan_number > watch_.MaxScans())
            Stop(TooManyScans);
        if (const DecodeWatch::Verdict verdict = watch_.Check(); verdict != DecodeWatch::Go)
            Stop(verdict == DecodeWatch::Cancelled ? Cancelled : OverBudget);
    }

    // libjpeg wants more input: the next chunk, or an end-of-image marker at the end of the
    // file (with libjpeg's own warning), as its memory source does.
    void FillInput()
    {
        if (ReadChunk())
            return;
        if (readError_ != 0)
            Stop(ReadFailed);
        static const JOCTET endOfImage[] = {0xFF, JPEG_EOI};
        WARNMS(&info_, JWRN_JPEG_EOF);
        source_.base.next_input_byte = endOfImage;
        source_.base.bytes_in_buffer = sizeof endOfImage;
    }

    // An APP1 segment: the first Exif one gives the orientation, the rest is skipped.
    void ReadApp1Segment()
    {
        const std::size_t length = (std::size_t(NextByte()) << 8 | NextByte());
        std::size_t remaining = length >= 2 ? length - 2 : 0;
        if (exifSeen_) {
            Skip(remaining);
            return;
        }
        for (std::size_t i = 0; i < remaining; ++i)
            segment_[i] = JOCTET(NextByte());
        orientation_ = ExifOrientation(segment_.data(), remaining);
        dateTaken_ = ExifDateTaken(segment_.data(), remaining);
        exifSeen_ = remaining >= 6 && std::memcmp(segment_.data(), "Exif\0\0", 6) == 0;
    }

    [[noreturn]] void RaiseFailure(const AnsiString& fileName)
    {
        switch (stopped_) {
        case TooManyScans:
            RaisePictureError(
                JpegFailure(), fileName,
                FillIn(Tr("JpegFile", "スキャンが多すぎます (上限は %1)"), {std::to_string(watch_.MaxScans())}));
        case OverBudget:
            RaiseDecodeStopped(watch_, DecodeWatch::OverBudget, JpegFailure(), fileName);
        case Cancelled:
            RaiseDecodeStopped(watch_, DecodeWatch::Cancelled, JpegFailure(), fileName);
        case ReadFailed:
            file_.RaiseReadError(readError_);
        case Running:
            break;
        }
        RaisePictureError(JpegFailure(), fileName, LastError());
    }

private:
    enum StopReason { Running, TooManyScans, OverBudget, Cancelled, ReadFailed };

    [[noreturn]] void Stop(StopReason reason)
    {
        stopped_ = reason;
        std::longjmp(errors_.jump, 1);
    }

    // The next chunk into the source's buffer; false at the end of the file (or of what we
    // agree to read) and on a read error, which leaves readError_ set.
    bool ReadChunk()
    {
        const std::int64_t room = std::min<std::int64_t>(ChunkSize, MaxPictureFileSize - offset_);
        const std::int64_t got = room > 0 ? file_.TryReadAt(chunk_.data(), std::size_t(room), offset_) : 0;
        if (got < 0)
            readError_ = errno;
        if (got <= 0)
            return false;
        offset_ += got;
        source_.base.next_input_byte = chunk_.data();
        source_.base.bytes_in_buffer = std::size_t(got);
        return true;
    }

    unsigned NextByte()
    {
        if (source_.base.bytes_in_buffer == 0)
            FillInput();
        --source_.base.bytes_in_buffer;
        return *source_.base.next_input_byte++;
    }

    void Skip(std::size_t count)
    {
        while (count > source_.base.bytes_in_buffer) {
            count -= source_.base.bytes_in_buffer;
            source_.base.bytes_in_buffer = 0;
            FillInput();
        }
        source_.base.next_input_byte += count;
        source_.base.bytes_in_buffer -= count;
    }

    void ConvertCmyk(JSAMPROW row) const
    {
        if (info_.saw_Adobe_marker)
            InvertedCmykToRgb32(row, info_.output_width);
        else
            PlainCmykToRgb32(row, info_.output_width);
    }

    std::string LastError()
    {
        char text[JMSG_LENGTH_MAX];
        errors_.base.format_message(reinterpret_cast<j_common_ptr>(&info_), text);
        return text;
    }

    const PictureFile& file_;
    const DecodeWatch& watch_;
    jpeg_decompress_struct info_{};
    JpegErrorManager errors_{};
    JpegProgress progress_{};
    FileSource source_{};
    std::vector<JOCTET> chunk_;
    std::vector<JOCTET> segment_;
    std::int64_t offset_ = 0;
    int readError_ = 0;
    TOrientation orientation_ = orUpright;
    std::string dateTaken_;
    bool exifSeen_ = false;
    JOCTET* profile_ = nullptr;  // libjpeg's malloc
    unsigned int profileSize_ = 0;
    StopReason stopped_ = Running;
};

JpegDecompressor& OwnerOf(j_decompress_ptr info)
{
    return *reinterpret_cast<FileSource*>(info->src)->owner;
}

void WatchProgress(j_common_ptr info)
{
    reinterpret_cast<JpegProgress*>(info->progress)->owner->CheckProgress();
}

boolean FillSource(j_decompress_ptr info)
{
    OwnerOf(info).FillInput();
    return TRUE;
}

void SkipSource(j_decompress_ptr info, long count)
{
    jpeg_source_mgr* source = info->src;
    while (count > long(source->bytes_in_buffer)) {
        count -= long(source->bytes_in_buffer);
        source->bytes_in_buffer = 0;
        OwnerOf(info).FillInput();
    }
    if (count > 0) {
        source->next_input_byte += count;
        source->bytes_in_buffer -= std::size_t(count);
    }
}

boolean ReadApp1(j_decompress_ptr info)
{
    OwnerOf(info).ReadApp1Segment();
    return TRUE;
}

std::string JpegFailure(const PictureFormat&) { return JpegFailure(); }

// libjpeg's own words for it, with the bytes the signature looks at, so that the file's kind
// can be guessed.
std::string NotJpeg(const PictureFormat&, std::string_view head)
{
    if (head.empty())
        return "Not a JPEG file: empty";
    std::string detail = "Not a JPEG file: starts with";
    char byte[8];
    for (unsigned char c : head) {
        std::snprintf(byte, sizeof byte, " 0x%02x", c);
        detail += byte;
    }
    return detail;
}

QImage AllocatePicture(const AnsiString& fileName, JDIMENSION width, JDIMENSION height)
{
    QImage image = NewPictureImage(int(width), int(height));
    if (image.isNull())
        RaiseOutOfPictureMemory(fileName, width, height);
    return image;
}

TSize Upright(JDIMENSION width, JDIMENSION height, TOrientation orientation)
{
    return SwapsAxes(orientation) ? TSize{int(height), int(width)} : TSize{int(width), int(height)};
}

DecodedPicture DecodeJpeg(const PictureFormat& format, const PictureFile& file, const DecodeLimits& limits,
                          const NeededSize& neededSize)
{
    const AnsiString& fileName = file.FileName();
    const DecodeWatch watch(limits);
    JpegDecompressor decompressor(file, watch);
    CheckSignature(format, fileName, decompressor.Head(format.signatureSize));
    file.CheckSize();
    if (!decompressor.Start())
        decompressor.RaiseFailure(fileName);
    CheckPictureSize(fileName, decompressor.Width(), decompressor.Height());

    const TOrientation orientation = decompressor.Orientation();
    const TSize full = Upright(decompressor.Width(), decompressor.Height(), orientation);
    TSize needed = neededSize ? neededSize(full.cx, full.cy) : full;
    needed = Upright(JDIMENSION(std::max(needed.cx, 0)), JDIMENSION(std::max(needed.cy, 0)), orientation);
    if (!decompressor.ScaleTo(JDIMENSION(needed.cx), JDIMENSION(needed.cy)))
        decompressor.RaiseFailure(fileName);

    const TSize size = Upright(decompressor.OutputWidth(), decompressor.OutputHeight(), orientation);
    QImage image = AllocatePicture(fileName, JDIMENSION(size.cx), JDIMENSION(size.cy));
    UprightRows rows(image, int(decompressor.OutputWidth()), int(decompressor.OutputHeight()), orientation,
                     int(RowsPerCall));
    if (!decompressor.Decode(rows))
        decompressor.RaiseFailure(fileName);
    if (const auto transform = SrgbTransformFor(decompressor.ColourProfile(), fileName))
        if (const DecodeWatch::Verdict verdict = ConvertToSrgb(*transform, image, watch); verdict != DecodeWatch::Go)
            RaiseDecodeStopped(watch, verdict, JpegFailure(), fileName);
    return {image, full, decompressor.DateTaken()};
}

}  // namespace

const PictureDecoder JpegDecoder{DecodeJpeg, JpegFailure, NotJpeg};
