/*
 * Chooses a decoder by the file's name and lets it run only if the first bytes agree.
 * PictureFormatOf looks the extension up in the table, and DecodePictureFile then opens the file,
 * checks its head and hands the open file to the entry's decoder. The table is built once and
 * stays unchanged, so pointers to its entries hold until the program ends. Whether a format can be
 * read depends on the caller's wish for other formats and, for Qt's formats, on the installed
 * readers.
 */
#include "PictureFormats.h"

#include "PictureFile.h"
#include "QtImageReading.h"

namespace {

bool HasAt(std::string_view head, std::size_t offset, std::string_view text)
{
    // The length is tested first because substr throws when offset lies beyond the end; a head
    // that is too short simply does not match.
    return head.size() >= offset + text.size() && head.substr(offset, text.size()) == text;
}
bool StartsWith(std::string_view head, std::string_view prefix) { return HasAt(head, 0, prefix); }

bool BmpSignature(std::string_view head) { return StartsWith(head, "BM"); }
// The start-of-image marker and the next marker's first byte.
bool JpegSignature(std::string_view head) { return StartsWith(head, "\xFF\xD8\xFF"); }
bool PngSignature(std::string_view head) { return StartsWith(head, "\x89PNG\r\n\x1A\n"); }
bool GifSignature(std::string_view head) { return StartsWith(head, "GIF87a") || StartsWith(head, "GIF89a"); }
// Bytes 4 to 7 hold the RIFF chunk's size, which differs from file to file, so they are skipped.
bool WebpSignature(std::string_view head) { return StartsWith(head, "RIFF") && HasAt(head, 8, "WEBP"); }
// The signatures contain zeros, hence the sv suffix: without it "MM\0*" would shrink to "MM" and
// match far too much.
bool TiffSignature(std::string_view head)
{
    using namespace std::string_view_literals;
    // Classic TIFF (42) and BigTIFF (43), in either byte order.
    return StartsWith(head, "II*\0"sv) || StartsWith(head, "MM\0*"sv) || StartsWith(head, "II+\0"sv) ||
        StartsWith(head, "MM\0+"sv);
}
// HEIF files (HEIC, AVIF) open with a box "ftyp" whose major brand is one of still pictures.
bool HeifSignature(std::string_view head)
{
    // Bytes 0 to 3 are the box's size and may vary. The brand ends at byte 12, which is why the
    // table asks for 12 bytes; compatible brands listed after it are not looked at.
    if (!HasAt(head, 4, "ftyp") || head.size() < 12)
        return false;
    const std::string_view brand = head.substr(8, 4);
    for (std::string_view known : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "avif", "avis"})
        if (brand == known)
            return true;
    return false;
}
// A bare JPEG XL code stream, or one in its ISO base media container.
bool JxlSignature(std::string_view head)
{
    using namespace std::string_view_literals;
    // The container's signature starts with zeros: without sv it would be an empty prefix, which
    // every file matches.
    return StartsWith(head, "\xFF\x0A"sv) || StartsWith(head, "\0\0\0\x0CJXL \r\n\x87\n"sv);
}

// Enough for every signature of the formats read through Qt.
constexpr std::size_t QtSignatureSize = 12;

// PictureFormatOf takes the first entry that lists an extension and can be read, so order matters
// if two entries share one. HEIF and AVIF share signature and decoder, so a HEIC picture named
// ".avif" still passes the check.
std::vector<PictureFormat> MakeTable()
{
    // name, extensions, other, Qt's reader, signature size, signature, decoder
    return {
        {"BMP", {"bmp"}, false, nullptr, 2, BmpSignature, &BmpDecoder},
        {"JPEG", {"jpg", "jpeg"}, false, nullptr, 3, JpegSignature, &JpegDecoder},
        {"PNG", {"png"}, true, "png", QtSignatureSize, PngSignature, &QtDecoder},
        {"GIF", {"gif"}, true, "gif", QtSignatureSize, GifSignature, &QtDecoder},
        {"WebP", {"webp"}, true, "webp", QtSignatureSize, WebpSignature, &QtDecoder},
        {"TIFF", {"tif", "tiff"}, true, "tiff", QtSignatureSize, TiffSignature, &QtDecoder},
        {"HEIF", {"heic", "heif"}, true, nullptr, 12, HeifSignature, &HeifDecoder},
        {"AVIF", {"avif"}, true, nullptr, 12, HeifSignature, &HeifDecoder},
        {"JPEG XL", {"jxl"}, true, nullptr, 12, JxlSignature, &JpegXlDecoder},
    };
}

bool Readable(const PictureFormat& format, bool otherFormats)
{
    // Qt is asked only about formats that are wanted and name a reader; a null qtReader means that
    // one of our decoders does the work.
    return (!format.other || otherFormats) && (!format.qtReader || QtReaderInstalled(format.qtReader));
}

}  // namespace

const std::vector<PictureFormat>& PictureFormats()
{
    static const std::vector<PictureFormat> formats = MakeTable();
    return formats;
}

const PictureFormat* PictureFormatOf(const AnsiString& fileName, bool otherFormats)
{
    const std::string extension = LastExtension(fileName);
    // The listed extensions are in lower case and without the dot, as LastExtension returns them.
    // A name without an extension gives an empty string, which no entry lists.
    for (const PictureFormat& format : PictureFormats())
        for (const std::string& listed : format.extensions)
            if (listed == extension && Readable(format, otherFormats))
                return &format;
    return nullptr;
}

const std::vector<std::string>& OtherPictureExtensions()
{
    // Worked out at the first call and then kept, whereas PictureFormatOf asks about Qt's readers
    // at each lookup. The dot is put in front here: "png" becomes ".png".
    static const std::vector<std::string> extensions = [] {
        std::vector<std::string> found;
        for (const PictureFormat& format : PictureFormats())
            if (format.other && Readable(format, true))
                for (const std::string& extension : format.extensions)
                    found.push_back("." + extension);
        return found;
    }();
    return extensions;
}

void CheckSignature(const PictureFormat& format, const AnsiString& fileName, std::string_view firstBytes)
{
    // Callers may pass more than the signature needs, even the whole file; the check and the
    // error's detail see signatureSize bytes at most. A shorter file gives a shorter head, which
    // the signature must cope with.
    const std::string_view head = firstBytes.substr(0, format.signatureSize);
    if (!format.signature(head))
        RaisePictureError(format.decoder->failure(format), fileName, format.decoder->notThisFormat(format, head));
}

DecodedPicture DecodePictureFile(const PictureFormat& format, const AnsiString& fileName, const DecodeLimits& limits,
                                 const NeededSize& neededSize)
{
    // The file is opened once, so the head checked and the data decoded come from the same file
    // even if its name is given to another meanwhile.
    const PictureFile file(fileName);
    CheckSignature(format, fileName, file.Head(format.signatureSize));
    return format.decoder->decode(format, file, limits, neededSize);
}
