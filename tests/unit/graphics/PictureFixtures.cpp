/*
 * Makes test pictures and turns them into JPEG and BMP files held as byte strings, and finds and
 * runs outside encoders. JPEGs go through libjpeg row by row, and two helpers then edit the
 * finished bytes. BMPs are put together by hand: a palette or masks first, then the packed rows,
 * and last the headers, whose offsets depend on the sizes of both. No state is kept between calls,
 * so each result depends only on its arguments, apart from the program helpers, which look at the
 * system.
 */
#include "PictureFixtures.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <fcntl.h>
#include <jpeglib.h>
#include <map>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

// Each pixel tells its place, so a test can see a shift or a flip: (300, 520) is red 44, green 8,
// blue 1 + 16 * 2 = 33. The colours stay distinct up to 4096 × 4096, and blue stays 0 below 256 ×
// 256.
QImage PatternImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, x / 256 + 16 * (y / 256)));
    return image;
}

namespace {

// One row in the layout the compressor was told to expect.
std::vector<JSAMPLE> JpegRow(const QImage& picture, int y, JpegKind kind)
{
    std::vector<JSAMPLE> row;
    for (int x = 0; x < picture.width(); ++x) {
        const QRgb pixel = picture.pixel(x, y);
        const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
        switch (kind) {
        case JpegKind::Greyscale:
            // Green alone stands for the grey level, with no weighting of the three channels;
            // tests must expect the same.
            row.push_back(JSAMPLE(g));
            break;
        case JpegKind::AdobeCmyk:
        case JpegKind::AdobeYcck: {
            // Inverted inks: C' = 255 - C and so on, which makes C' * K' / 255 = R.
            const int k = std::max({r, g, b});
            // (220, 20, 30) gives k = 220 and the inks 255, 23, 34; 23 * 220 / 255 leads back to
            // about 20. Black has k = 0 and is stored as zeros, which avoids the division.
            for (int channel : {r, g, b})
                row.push_back(JSAMPLE(k ? channel * 255 / k : 0));
            row.push_back(JSAMPLE(k));
            break;
        }
        default:
            for (int channel : {r, g, b})
                row.push_back(JSAMPLE(channel));
        }
    }
    return row;
}

// Tells libjpeg the layout that JpegRow delivers, so the two must change together. Both Adobe
// kinds hand in CMYK; for YCCK libjpeg converts it itself.
void DescribeInput(jpeg_compress_struct& info, JpegKind kind)
{
    switch (kind) {
    case JpegKind::Greyscale:
        info.input_components = 1;
        info.in_color_space = JCS_GRAYSCALE;
        break;
    case JpegKind::AdobeCmyk:
    case JpegKind::AdobeYcck:
        info.input_components = 4;
        info.in_color_space = JCS_CMYK;
        break;
    default:
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
    }
}

}  // namespace

std::string EncodeJpeg(const QImage& picture, JpegKind kind, int quality)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error manager has to be in place before jpeg_create_compress, which already reports
    // through it. The standard one prints the message and ends the process.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the buffer and may replace it as it grows; pointer and size are final only
    // after jpeg_finish_compress.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(picture.width());
    info.image_height = JDIMENSION(picture.height());
    DescribeInput(info, kind);
    // The defaults depend on the input colour space and overwrite earlier settings, so they come
    // after DescribeInput and before quality, colour space and progression.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (kind == JpegKind::AdobeCmyk)
        jpeg_set_colorspace(&info, JCS_CMYK);  // also writes the Adobe marker
    if (kind == JpegKind::AdobeYcck)
        jpeg_set_colorspace(&info, JCS_YCCK);
    // The scan script is built from the components and colour space chosen so far, so this comes
    // after them.
    if (kind == JpegKind::Progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    // As many rows must be written as image_height says, or jpeg_finish_compress reports an error.
    for (int y = 0; y < picture.height(); ++y) {
        std::vector<JSAMPLE> row = JpegRow(picture, y, kind);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    // The bytes are copied before the buffer goes. jpeg_destroy_compress does not release it, as
    // memory from jpeg_mem_dest belongs to the caller.
    std::string file(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return file;
}

// Rewrites only the size in the frame header and leaves the compressed data alone, so the file
// claims a size that its data does not match.
void SetJpegSize(std::string& jpeg, int width, int height)
{
    std::size_t at = 2;  // after SOI
    while (at + 4 <= jpeg.size()) {
        const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
        const std::size_t length =
            static_cast<unsigned char>(jpeg[at + 2]) << 8 | static_cast<unsigned char>(jpeg[at + 3]);
        // The frame headers of baseline, extended and progressive files. The size follows the
        // marker, the length and one precision byte, height first and high byte first: 60000 is
        // stored as 0xEA 0x60.
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            jpeg[at + 5] = char(height >> 8);
            jpeg[at + 6] = char(height & 0xFF);
            jpeg[at + 7] = char(width >> 8);
            jpeg[at + 8] = char(width & 0xFF);
            return;
        }
        // The length counts its own two bytes but not the marker: an APP0 of length 16 at 2 puts
        // the next segment at 20.
        at += 2 + length;
    }
    throw std::runtime_error("no frame header");
}

namespace {

// Collects the colours in the order they are first met, row by row; BmpRow looks up the same order
// to get its indices.
std::vector<QRgb> PaletteOf(const QImage& picture, int bits)
{
    std::vector<QRgb> palette;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (std::find(palette.begin(), palette.end(), picture.pixel(x, y)) == palette.end())
                palette.push_back(picture.pixel(x, y));
    if (palette.size() > (std::size_t(1) << bits))
        throw std::runtime_error("too many colours for the bit depth");
    // Filled up with black to the full table, 16 entries for 4 bits, because the headers written
    // here leave the number of colours used at 0, which means all of them.
    palette.resize(std::size_t(1) << bits, qRgb(0, 0, 0));
    return palette;
}

// Packs one row, most significant bits first, padded to four bytes.
std::string BmpRow(const QImage& picture, int y, int bits, const std::vector<QRgb>& palette)
{
    std::string row;
    unsigned accumulator = 0;
    int filled = 0;
    for (int x = 0; x < picture.width(); ++x) {
        const QRgb pixel = picture.pixel(x, y);
        // 24 and 32 bits hold the colour itself, blue first, and skip the bit packing; smaller
        // depths store palette indices.
        if (bits >= 24) {
            row += {char(qBlue(pixel)), char(qGreen(pixel)), char(qRed(pixel))};
            if (bits == 32)
                row += char(0);
            continue;
        }
        // The palette was made from this very picture, so the search finds every pixel.
        const auto index = unsigned(std::find(palette.begin(), palette.end(), pixel) - palette.begin());
        accumulator = accumulator << bits | index;
        filled += bits;
        // The depths used here divide 8, so a byte fills exactly: at 4 bits the indices 3 and 5
        // make 0x35.
        if (filled == 8) {
            row += char(accumulator);
            accumulator = 0;
            filled = 0;
        }
    }
    // The last bits move to the top of their byte: three 1-bit pixels 1, 0, 1 become 0xA0.
    if (filled > 0)
        row += char(accumulator << (8 - filled));
    row.resize((row.size() + 3) / 4 * 4, '\0');
    return row;
}

}  // namespace

// Writes the low `bytes` bytes of the value, lowest first as BMP wants them: 0x0106 in two bytes
// is 06 01. It overwrites and never lengthens, so the range must already exist in the file.
void Patch(std::string& file, std::size_t offset, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        file[offset + std::size_t(i)] = char(value >> (8 * i) & 0xFF);
}

namespace {

// The pixel value of `pixel` for the masks, each channel cut to the mask's width.
std::uint32_t PackByMasks(QRgb pixel, const BmpMasks& masks)
{
    std::uint32_t value = 0;
    const std::pair<int, std::uint32_t> channels[] = {
        {qRed(pixel), masks.red}, {qGreen(pixel), masks.green}, {qBlue(pixel), masks.blue}};
    for (const auto& [channel, mask] : channels) {
        // The mask's lowest set bit gives the position and its number of bits the width. For red
        // 0xF800 these are 11 and 5, so 220 becomes 27 and lands as 0xD800. A mask must be one
        // unbroken run of 1 to 8 bits.
        const int shift = std::countr_zero(mask);
        const int width = std::popcount(mask);
        value |= (std::uint32_t(channel) >> (8 - width)) << shift;
    }
    return value;
}

std::string MaskedRow(const QImage& picture, int y, int bits, const BmpMasks& masks)
{
    std::string row;
    for (int x = 0; x < picture.width(); ++x) {
        const std::uint32_t value = PackByMasks(picture.pixel(x, y), masks);
        for (int byte = 0; byte < bits / 8; ++byte)
            row += char(value >> (8 * byte) & 0xFF);
    }
    // Rows end on a multiple of four bytes: three 16-bit pixels take 6 bytes and get 2 more.
    row.resize((row.size() + 3) / 4 * 4, '\0');
    return row;
}

// File header, info header (40 bytes) or core header (12 bytes), `extra` (masks, palette),
// then the pixel rows bottom-up.
std::string AssembleBmp(const QImage& picture, int bits, BmpHeader header, std::uint32_t compression,
                        const std::string& extra, const std::string& pixels)
{
    const std::size_t infoSize = header == BmpHeader::Core ? 12 : 40;
    // The pixels start after everything else: an 8-bit picture with the 40-byte header and 256
    // entries of four bytes has them at 14 + 40 + 1024 = 1078.
    const std::size_t dataStart = 14 + infoSize + extra.size();
    // Only the headers are laid out here, filled with zeros, so fields that are not patched below
    // stay 0.
    std::string file(14 + infoSize, '\0');
    file[0] = 'B';
    file[1] = 'M';
    Patch(file, 2, std::uint32_t(dataStart + pixels.size()));
    Patch(file, 10, std::uint32_t(dataStart));
    Patch(file, 14, std::uint32_t(infoSize));
    // The core header has 16-bit sizes and no compression field, so `compression` has no effect
    // with it.
    if (header == BmpHeader::Core) {
        Patch(file, 18, std::uint32_t(picture.width()), 2);
        Patch(file, 20, std::uint32_t(picture.height()), 2);
        Patch(file, 22, 1, 2);
        Patch(file, 24, std::uint32_t(bits), 2);
    } else {
        Patch(file, 18, std::uint32_t(picture.width()));
        // A positive height means that the bottom row comes first, the order in which both callers
        // build their pixels.
        Patch(file, 22, std::uint32_t(picture.height()));
        Patch(file, 26, 1, 2);
        Patch(file, 28, std::uint32_t(bits), 2);
        Patch(file, 30, compression);
        Patch(file, 34, std::uint32_t(pixels.size()));
    }
    return file + extra + pixels;
}

}  // namespace

std::string EncodeBmp(const QImage& picture, int bits, BmpHeader header)
{
    const std::vector<QRgb> palette = bits <= 8 ? PaletteOf(picture, bits) : std::vector<QRgb>();
    std::string pixels;
    for (int y = picture.height() - 1; y >= 0; --y)
        pixels += BmpRow(picture, y, bits, palette);
    // Windows palettes have four bytes an entry, OS/2 1.x palettes three.
    std::string entries;
    for (QRgb colour : palette) {
        entries += {char(qBlue(colour)), char(qGreen(colour)), char(qRed(colour))};
        // The fourth byte of an entry is reserved and stays 0.
        if (header == BmpHeader::Info)
            entries += char(0);
    }
    return AssembleBmp(picture, bits, header, 0, entries, pixels);
}

std::string EncodeMaskedBmp(const QImage& picture, int bits, const BmpMasks& masks, bool storeMasks)
{
    std::string pixels;
    for (int y = picture.height() - 1; y >= 0; --y)
        pixels += MaskedRow(picture, y, bits, masks);
    std::string stored;
    // Stored masks follow the header as three words, and compression 3 announces them. Without
    // them the value is 0 and a reader has to assume the format's standard masks, so the rows fit
    // only if `masks` are those.
    if (storeMasks)
        for (std::uint32_t mask : {masks.red, masks.green, masks.blue}) {
            std::string word(4, '\0');
            Patch(word, 0, mask);
            stored += word;
        }
    return AssembleBmp(picture, bits, BmpHeader::Info, storeMasks ? 3 : 0, stored, pixels);
}

std::string WithIccProfile(const std::string& jpeg, const std::string& profile)
{
    // The explicit length keeps the zero byte inside the literal. The two ones say chunk 1 of 1,
    // so the whole profile must fit one segment: at most 65535 - 2 - 14 = 65519 bytes.
    const std::string content = std::string("ICC_PROFILE\0\1\1", 14) + profile;
    std::string segment("\xFF\xE2", 2);
    segment += char((content.size() + 2) >> 8);
    segment += char((content.size() + 2) & 0xFF);
    // The segment goes straight after the two bytes of the start marker, ahead of all others.
    return jpeg.substr(0, 2) + segment + content + jpeg.substr(2);
}

bool ProgramInstalled(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        // After the last folder find() gives npos, which min() turns into the string's end; start
        // then passes the end and the loop stops.
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Runs the program without a shell, so arguments need no quoting, and waits for it. Gives its exit
// code, or -1 if it did not start or was ended by a signal. The command needs at least the
// program's name.
int RunProgram(const std::vector<std::string>& command)
{
    std::vector<char*> arguments;
    // These pointers lead into the caller's strings, which stay unchanged until the child has
    // started.
    for (const std::string& argument : command)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // Looks the program up in PATH and returns an error number directly, 0 for success.
    const int failed = posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        return -1;
    int status = 0;
    // Waiting also means that the files the program writes are complete when the caller reads
    // them.
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
