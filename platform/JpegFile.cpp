// JPEG pictures through libjpeg, decoded at full size straight into a Format_RGB32 QImage.
//
// libjpeg reports errors through error_exit, which must not return; ours longjmps back into
// the stage that called libjpeg. Each stage (JpegDecompressor's methods) sets its own jump
// point and keeps no C++ object with a destructor alive across it; the decompressor is
// destroyed afterwards by its owner, whose frame the jump never leaves.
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
#include <csetjmp>
#include <cstdio>  // before jpeglib.h, which uses FILE
#include <string_view>
#include <jpeglib.h>

#include "Graphics.h"
#include "PictureFile.h"
#include "PictureMemory.h"
#include "Translation.h"

namespace {

std::string JpegFailure() { return Tr("JpegFile", "JPEG の読み込みに失敗しました"); }
// Every JPEG starts with the start-of-image marker and the next marker's first byte.
constexpr std::string_view JpegSignature = "\xFF\xD8\xFF";

struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

class JpegDecompressor;

struct JpegProgress {
    jpeg_progress_mgr base;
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

class JpegDecompressor {
public:
    explicit JpegDecompressor(const DecodeWatch& watch) : watch_(watch)
    {
        info_.err = jpeg_std_error(&errors_.base);
        errors_.base.error_exit = JumpOut;
        errors_.base.output_message = KeepQuiet;
        progress_.base.progress_monitor = WatchProgress;
        progress_.owner = this;
    }
    ~JpegDecompressor() { jpeg_destroy_decompress(&info_); }
    JpegDecompressor(const JpegDecompressor&) = delete;
    JpegDecompressor& operator=(const JpegDecompressor&) = delete;

    bool Start(const unsigned char* data, std::size_t size)
    {
        if (setjmp(errors_.jump))
            return false;
        jpeg_create_decompress(&info_);
        info_.progress = &progress_.base;  // after the create, which clears the struct
        jpeg_mem_src(&info_, data, static_cast<unsigned long>(size));
        jpeg_read_header(&info_, TRUE);
        return true;
    }

    JDIMENSION Width() const { return info_.image_width; }
    JDIMENSION Height() const { return info_.image_height; }
    bool IsCmyk() const { return info_.jpeg_color_space == JCS_CMYK || info_.jpeg_color_space == JCS_YCCK; }

    // Fills rows of 4 bytes per pixel, bytesPerLine apart: BGRA order, or CMYK for IsCmyk().
    bool Decode(uchar* bits, qsizetype bytesPerLine)
    {
        // BGRA rather than BGRX: the same decoder, but the fourth byte is guaranteed 0xFF, as
        // Format_RGB32 requires.
        info_.out_color_space = IsCmyk() ? JCS_CMYK : JCS_EXT_BGRA;
        if (setjmp(errors_.jump))
            return false;
        jpeg_start_decompress(&info_);
        constexpr JDIMENSION RowsPerCall = 16;
        JSAMPROW rows[RowsPerCall];
        while (info_.output_scanline < info_.output_height) {
            JDIMENSION first = info_.output_scanline;
            JDIMENSION count = std::min(RowsPerCall, info_.output_height - first);
            for (JDIMENSION i = 0; i < count; ++i)
                rows[i] = bits + qsizetype(first + i) * bytesPerLine;
            jpeg_read_scanlines(&info_, rows, count);
        }
        jpeg_finish_decompress(&info_);
        return true;
    }

    bool AdobeInverted() const { return info_.saw_Adobe_marker; }

    // Called by libjpeg before each row: stops the decode when it costs too much.
    void CheckProgress()
    {
        if (info_.input_scan_number > watch_.MaxScans())
            Stop(TooManyScans);
        if (const DecodeWatch::Verdict verdict = watch_.Check(); verdict != DecodeWatch::Go)
            Stop(verdict == DecodeWatch::Cancelled ? Cancelled : OverBudget);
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
        case Running:
            break;
        }
        RaisePictureError(JpegFailure(), fileName, LastError());
    }

private:
    enum StopReason { Running, TooManyScans, OverBudget, Cancelled };

    [[noreturn]] void Stop(StopReason reason)
    {
        stopped_ = reason;
        std::longjmp(errors_.jump, 1);
    }

    std::string LastError()
    {
        char text[JMSG_LENGTH_MAX];
        errors_.base.format_message(reinterpret_cast<j_common_ptr>(&info_), text);
        return text;
    }

    const DecodeWatch& watch_;
    jpeg_decompress_struct info_{};
    JpegErrorManager errors_{};
    JpegProgress progress_{};
    StopReason stopped_ = Running;
};

void WatchProgress(j_common_ptr info)
{
    reinterpret_cast<JpegProgress*>(info->progress)->owner->CheckProgress();
}

// libjpeg's own words for it, with up to three bytes, so that the file's kind can be guessed.
std::string NotJpegDetail(std::string_view head)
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
    CheckPictureSize(fileName, width, height);
    QImage image = NewPictureImage(int(width), int(height));
    if (image.isNull())
        RaiseOutOfPictureMemory(fileName, width, height);
    return image;
}

void ConvertCmykRows(QImage& image, bool adobeInverted)
{
    for (int y = 0; y < image.height(); ++y) {
        if (adobeInverted)
            InvertedCmykToRgb32(image.scanLine(y), JDIMENSION(image.width()));
        else
            PlainCmykToRgb32(image.scanLine(y), JDIMENSION(image.width()));
    }
}

}  // namespace

QImage LoadJpegFile(const AnsiString& fileName, const DecodeLimits& limits)
{
    const PictureFile file(fileName);
    if (const std::string head = file.Head(JpegSignature.size()); head != JpegSignature)
        RaisePictureError(JpegFailure(), fileName, NotJpegDetail(head));
    const std::vector<unsigned char> data = file.ReadAll();
    const DecodeWatch watch(limits);
    JpegDecompressor decompressor(watch);
    if (!decompressor.Start(data.data(), data.size()))
        decompressor.RaiseFailure(fileName);
    QImage image = AllocatePicture(fileName, decompressor.Width(), decompressor.Height());
    if (!decompressor.Decode(image.bits(), image.bytesPerLine()))
        decompressor.RaiseFailure(fileName);
    if (decompressor.IsCmyk())
        ConvertCmykRows(image, decompressor.AdobeInverted());
    return image;
}
