/*
 * Opens a picture file, reads it by position and words the errors of loading. The constructor
 * opens the file and notes its size once; CheckSize and ReadAll go by that size from then on.
 * Reads pass through TryReadAt, which reports failure through errno, and ReadAt turns that into an
 * exception. Failures end in RaisePictureError, except a cancelled load, which raises EAbort so
 * that callers can tell it from a real error.
 */
#include "PictureFile.h"

#include "AsciiText.h"
#include "Translation.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

void RaisePictureError(const std::string& failure, const AnsiString& fileName, const std::string& detail)
{
    throw Exception(failure + ": " + fileName + " (" + detail + ")");
}

std::string LastExtension(const AnsiString& fileName)
{
    const std::size_t slash = fileName.find_last_of('/');
    const std::size_t dot = fileName.find_last_of('.');
    // A dot before the last slash belongs to a folder: "/a.b/c" has no extension.
    if (dot == AnsiString::npos || (slash != AnsiString::npos && dot < slash))
        return {};
    return AsciiLowerCase(std::string_view(fileName).substr(dot + 1));
}

void CheckPictureSize(const AnsiString& fileName, std::int64_t width, std::int64_t height)
{
    // The product is taken in 64 bits: 100000 × 100000 gives 10000000000, which would not fit an
    // int. A picture of exactly the limit passes.
    if (width * height > MaxPicturePixels)
        RaisePictureError(Tr("PictureFile", "画像が大きすぎます"), fileName,
                          FillIn(Tr("PictureFile", "%1 × %2 画素、上限は %3 画素"),
                                 {std::to_string(width), std::to_string(height), std::to_string(MaxPicturePixels)}));
}

void RaiseOutOfPictureMemory(const AnsiString& fileName, std::int64_t width, std::int64_t height)
{
    RaisePictureError(Tr("PictureFile", "画像のメモリを確保できません"), fileName,
                      FillIn(Tr("PictureFile", "%1 × %2 画素"), {std::to_string(width), std::to_string(height)}));
}

// failure is used only when the verdict is not Cancelled, so ReadAll can pass an empty one.
void RaiseDecodeStopped(const DecodeWatch& watch, DecodeWatch::Verdict verdict, const std::string& failure,
                        const AnsiString& fileName)
{
    if (verdict == DecodeWatch::Cancelled)
        throw EAbort(FillIn(Tr("PictureFile", "画像の読み込みを中止しました: %1"), {fileName}));
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(watch.Budget()).count();
    char seconds[32];
    // %g drops needless zeros: 30000 ms reads "30", 1500 ms "1.5".
    std::snprintf(seconds, sizeof seconds, "%g", double(milliseconds) / 1000);
    RaisePictureError(failure, fileName,
                      FillIn(Tr("PictureFile", "時間がかかりすぎます (処理時間の上限は %1 秒)"), {seconds}));
}

namespace {

std::string CannotOpen() { return Tr("PictureFile", "画像ファイルを開けません"); }

}  // namespace

PictureFile::PictureFile(const AnsiString& fileName) : fileName_(fileName), file_(OpenRegularFile(fileName))
{
    if (!file_.Valid())
        RaisePictureError(CannotOpen(), fileName_, FileErrorText(errno));
    struct stat info {};
    // Asks the open descriptor, not the path, so the size is that of the file opened even if the
    // name now leads to another.
    if (fstat(file_.Get(), &info) != 0)
        RaisePictureError(CannotOpen(), fileName_, FileErrorText(errno));
    size_ = info.st_size;
}

// pread may return less than asked before the end, so the loop goes on until count is reached or
// it returns 0. Asking for 100 bytes at 950 of a 1000-byte file gives 50. An error after some
// bytes still returns -1, and the buffer may then be partly filled.
std::int64_t PictureFile::TryReadAt(void* buffer, std::size_t count, std::int64_t offset) const noexcept
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        ssize_t got = pread(file_.Get(), bytes + done, count - done, offset + static_cast<std::int64_t>(done));
        // A signal interrupted the call before it read anything; the same piece is asked for
        // again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

std::size_t PictureFile::ReadAt(void* buffer, std::size_t count, std::int64_t offset) const
{
    const std::int64_t done = TryReadAt(buffer, count, offset);
    if (done < 0)
        RaiseReadError(errno);
    return static_cast<std::size_t>(done);
}

std::string PictureFile::Head(std::size_t count) const
{
    std::string head(count, '\0');
    // Cut to what was read, so that a short file does not show padding zeros to the signature
    // checks.
    head.resize(ReadAt(head.data(), count, 0));
    return head;
}

void PictureFile::CheckSize() const
{
    if (size_ > MaxPictureFileSize)
        RaisePictureError(CannotOpen(), fileName_, Tr("PictureFile", "ファイルが大きすぎます"));
}

std::vector<unsigned char> PictureFile::ReadAll(const DecodeLimits& limits) const
{
    CheckSize();
    constexpr std::size_t PieceSize = std::size_t(4) << 20;
    const auto size = static_cast<std::size_t>(size_);
    const DecodeWatch watch(limits);
    std::vector<unsigned char> content;
    // Room for the whole file at once keeps the resizes below from moving what is already read.
    content.reserve(size);
    while (content.size() < size) {
        // Other verdicts are passed over, since a slow disk must not use up the decoding time. A
        // 10 MB file is asked about three times, before pieces of 4, 4 and 2 MB.
        if (watch.Check() == DecodeWatch::Cancelled)
            RaiseDecodeStopped(watch, DecodeWatch::Cancelled, {}, fileName_);
        const std::size_t at = content.size();
        const std::size_t count = std::min(PieceSize, size - at);
        content.resize(at + count);
        const std::size_t got = ReadAt(content.data() + at, count, static_cast<std::int64_t>(at));
        // Drops the zeros that resize added beyond the bytes really read.
        content.resize(at + got);
        if (got < count)
            break;  // the file became shorter
    }
    return content;
}

// Takes the error number as an argument because the calls that build the message may change errno.
void PictureFile::RaiseReadError(int error) const
{
    RaisePictureError(Tr("PictureFile", "画像ファイルを読めません"), fileName_, std::strerror(error));
}
