// The file side of picture loading, shared by every decoder: opening with a clear error and
// the wording of every loading error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "DecodeLimits.h"
#include "RegularFile.h"
#include "SysUtils.h"

// "<failure>: <file> (<detail>)"; the path is always in it, since the message box is all the
// user gets.
[[noreturn]] void RaisePictureError(const std::string& failure, const AnsiString& fileName,
                                    const std::string& detail);
// Raises "画像が大きすぎます: <file> (<w> × <h> 画素、上限は …)" above MaxPicturePixels.
void CheckPictureSize(const AnsiString& fileName, std::int64_t width, std::int64_t height);
// Raises "画像のメモリを確保できません: <file> (<w> × <h> 画素)".
[[noreturn]] void RaiseOutOfPictureMemory(const AnsiString& fileName, std::int64_t width, std::int64_t height);
// A decode that its watch stopped: EAbort when it was cancelled, else failure naming the file
// and the time budget.
[[noreturn]] void RaiseDecodeStopped(const DecodeWatch& watch, DecodeWatch::Verdict verdict,
                                     const std::string& failure, const AnsiString& fileName);

// The last extension of a file name in ASCII lower case: "bmp" of "/a/b.c.BMP"; empty when
// the file's name has no dot.
std::string LastExtension(const AnsiString& fileName);

// A regular file open for reading. Raises "画像ファイルを開けません: <file> (<reason>)" for a
// missing, unreadable or special file and for a folder.
class PictureFile {
public:
    explicit PictureFile(const AnsiString& fileName);

    const AnsiString& FileName() const { return fileName_; }

    // Reads up to count bytes at offset without moving the file position; fewer only at the
    // end of the file. Raises on a read error.
    std::size_t ReadAt(void* buffer, std::size_t count, std::int64_t offset) const;
    // The same without raising, for callers inside a C library: -1 with errno set on an error.
    std::int64_t TryReadAt(void* buffer, std::size_t count, std::int64_t offset) const noexcept;
    // The first count bytes, fewer when the file is shorter: enough to tell its kind before
    // reading all of it.
    std::string Head(std::size_t count) const;
    // Raises "画像ファイルを開けません: <file> (ファイルが大きすぎます)" above MaxPictureFileSize.
    void CheckSize() const;
    // The whole file, read once: checks and decoder then see the same bytes, even when the
    // file changes meanwhile. Raises as CheckSize does, and EAbort when the limits' load is
    // cancelled, which is asked between pieces of a few megabytes (a file of hundreds of
    // megabytes takes long to read). The time it takes is no part of the decode's budget.
    std::vector<unsigned char> ReadAll(const DecodeLimits& limits) const;

    [[noreturn]] void RaiseReadError(int error) const;

private:
    AnsiString fileName_;
    FileDescriptor file_;
    std::int64_t size_ = 0;
};
