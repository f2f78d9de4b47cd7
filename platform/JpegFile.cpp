// JPEG pictures through libjpeg, decoded at full size straight into a Format_RGB32 QImage.
//
// libjpeg reports errors through error_exit, which must not return; ours longjmps back into
// the stage that called libjpeg. Each stage (JpegDecompressor's methods) sets its own jump
// point and keeps no C++ object with a destructor alive across it; the decompressor is
// destroyed afterwards by its owner, whose frame the jump never leaves.
//
// Warnings: a file that decodes only with warnings (a truncated file: "Premature end of JPEG
// file"; damaged entropy data: "Corrupt JPEG data ...") is accepted as libjpeg returns it,
// the missing part grey, as picture viewers show it. Refusing it would bring the error box
// back each time the file is chosen, for a picture that is mostly there.
#include <QImage>
#include <algorithm>
#include <csetjmp>
#include <cstdio>  // before jpeglib.h, which uses FILE
#include <jpeglib.h>

#include "Graphics.h"
#include "PictureFile.h"
#include "PictureMemory.h"

namespace {

const char* const JpegFailure = "JPEG の読み込みに失敗しました";
// Far above any photograph; keeps a mislabelled huge file from being read into memory.
constexpr std::int64_t MaxJpegFileSize = std::int64_t(1) << 30;

struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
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

class JpegDecompressor {
public:
    JpegDecompressor()
    {
        info_.err = jpeg_std_error(&errors_.base);
        errors_.base.error_exit = JumpOut;
        errors_.base.output_message = KeepQuiet;
    }
    ~JpegDecompressor() { jpeg_destroy_decompress(&info_); }
    JpegDecompressor(const JpegDecompressor&) = delete;
    JpegDecompressor& operator=(const JpegDecompressor&) = delete;

    bool Start(const unsigned char* data, std::size_t size)
    {
        if (setjmp(errors_.jump))
            return false;
        jpeg_create_decompress(&info_);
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

    std::string LastError()
    {
        char text[JMSG_LENGTH_MAX];
        errors_.base.format_message(reinterpret_cast<j_common_ptr>(&info_), text);
        return text;
    }

private:
    jpeg_decompress_struct info_{};
    JpegErrorManager errors_{};
};

QImage AllocatePicture(const AnsiString& fileName, JDIMENSION width, JDIMENSION height)
{
    CheckPictureSize(fileName, width, height);
    QImage image = NewPictureImage(int(width), int(height));
    if (image.isNull())
        RaisePictureError("画像のメモリを確保できません", fileName,
                          std::to_string(width) + " × " + std::to_string(height) + " 画素");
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

QImage LoadJpegFile(const AnsiString& fileName)
{
    const std::vector<unsigned char> data = PictureFile(fileName).ReadAll(MaxJpegFileSize);
    JpegDecompressor decompressor;
    if (!decompressor.Start(data.data(), data.size()))
        RaisePictureError(JpegFailure, fileName, decompressor.LastError());
    QImage image = AllocatePicture(fileName, decompressor.Width(), decompressor.Height());
    if (!decompressor.Decode(image.bits(), image.bytesPerLine()))
        RaisePictureError(JpegFailure, fileName, decompressor.LastError());
    if (decompressor.IsCmyk())
        ConvertCmykRows(image, decompressor.AdobeInverted());
    return image;
}
