// JPEG XL pictures through libjxl: the first frame (an animation shows its first), turned upright
// by the file's orientation (libjxl does it), 8 bits a sample, transparency over black, in sRGB
// colours: libjxl renders a picture coded in its own colours (XYB) straight into sRGB, and a
// picture kept in its original colours is converted from its ICC profile.
//
// Input: the file is read into memory once and given to libjxl whole.
//
// Cost: libjxl hands its work to our runner in tasks (a group of 256 × 256 pixels, or a pass
// over them), which runs them on libjxl's threads, each task first asking whether the decode was
// cancelled or has spent its processor time (of every thread that worked on it): the decode
// stops within a task.
//
// Size: libjxl 0.7 decodes at full size only; the show reduces the picture afterwards.
#include <atomic>
#include <cstring>
#include <ctime>
#include <jxl/decode.h>
#include <jxl/encode.h>  // JxlColorEncodingSetToSRGB
#include <jxl/thread_parallel_runner.h>
#include <memory>
#include <span>
#include <vector>

#include "ColourProfile.h"
#include "PictureFile.h"
#include "PictureFormats.h"
#include "PictureMemory.h"
#include "Translation.h"

namespace {

struct DecoderDestroy {
    void operator()(JxlDecoder* decoder) const { JxlDecoderDestroy(decoder); }
};
struct RunnerDestroy {
    void operator()(void* runner) const { JxlThreadParallelRunnerDestroy(runner); }
};

constexpr int RowsPerCheck = 16;

std::string Failure(const PictureFormat& format)
{
    return FillIn(Tr("JxlFile", "%1 の読み込みに失敗しました"), {format.name});
}

std::string NotThisFormat(const PictureFormat& format, std::string_view)
{
    return FillIn(Tr("JxlFile", "%1 ファイルではありません"), {format.name});
}

std::chrono::nanoseconds ThisThreadsTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// libjxl's thread pool, every task of it watched: what a task costs is added up over the
// threads, and once the decode is cancelled or over its budget the remaining tasks do nothing
// and the runner reports an error, which ends the decode.
class WatchedRunner {
public:
    WatchedRunner(const DecodeLimits& limits, const DecodeWatch& watch)
        : limits_(limits),
          watch_(watch),
          threads_(JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads()))
    {
    }

    static JxlParallelRetCode Run(void* runner, void* opaque, JxlParallelRunInit init, JxlParallelRunFunction function,
                                  uint32_t start, uint32_t end)
    {
        auto& self = *static_cast<WatchedRunner*>(runner);
        if (self.StopNow())
            return -1;
        Stage stage{&self, opaque, init, function};
        const JxlParallelRetCode result = self.threads_
            ? JxlThreadParallelRunner(self.threads_.get(), &stage, InitStage, RunTask, start, end)
            : RunHere(stage, start, end);
        return result != 0 || self.StopNow() ? -1 : 0;
    }

    DecodeWatch::Verdict Stopped() const { return stopped_; }

    // On the decoding thread: the watch's verdict, the tasks' processor time counted too.
    bool StopNow()
    {
        if (stopped_ == DecodeWatch::Go)
            stopped_ = watch_.Check();
        if (stopped_ == DecodeWatch::Go && std::chrono::nanoseconds(taskTime_.load()) > watch_.Budget())
            stopped_ = DecodeWatch::OverBudget;
        if (stopped_ != DecodeWatch::Go)
            halt_ = true;
        return stopped_ != DecodeWatch::Go;
    }

private:
    struct Stage {
        WatchedRunner* runner;
        void* opaque;
        JxlParallelRunInit init;
        JxlParallelRunFunction function;
    };

    static JxlParallelRetCode InitStage(void* stage, size_t threads)
    {
        const auto& s = *static_cast<Stage*>(stage);
        return s.init(s.opaque, threads);
    }

    static void RunTask(void* stage, uint32_t value, size_t thread)
    {
        const auto& s = *static_cast<Stage*>(stage);
        WatchedRunner& self = *s.runner;
        if (self.halt_ || (self.limits_.cancelled && self.limits_.cancelled->load(std::memory_order_relaxed)) ||
            std::chrono::nanoseconds(self.taskTime_.load()) > self.watch_.Budget()) {
            self.halt_ = true;
            return;
        }
        const std::chrono::nanoseconds start = ThisThreadsTime();
        s.function(s.opaque, value, thread);
        self.taskTime_ += (ThisThreadsTime() - start).count();
    }

    // Without a thread pool (none could be made), on this thread.
    static JxlParallelRetCode RunHere(Stage& stage, uint32_t start, uint32_t end)
    {
        if (const JxlParallelRetCode result = InitStage(&stage, 1); result != 0)
            return result;
        for (uint32_t value = start; value < end; ++value)
            RunTask(&stage, value, 0);
        return 0;
    }

    const DecodeLimits& limits_;
    const DecodeWatch& watch_;
    std::unique_ptr<void, RunnerDestroy> threads_;
    std::atomic<bool> halt_{false};
    std::atomic<std::int64_t> taskTime_{0};  // nanoseconds
    DecodeWatch::Verdict stopped_ = DecodeWatch::Go;
};

class JxlDecode {
public:
    JxlDecode(const PictureFormat& format, const PictureFile& file, const DecodeLimits& limits)
        : format_(format), fileName_(file.FileName()), bytes_(file.ReadAll(limits)), watch_(limits), runner_(limits, watch_)
    {
        CheckSignature(format, fileName_,
                       std::string_view(reinterpret_cast<const char*>(bytes_.data()), bytes_.size()));
    }

    DecodedPicture Run()
    {
        if (!decoder_)
            Fail("libjxl");
        Check(JxlDecoderSubscribeEvents(decoder_.get(),
                                        JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE));
        Check(JxlDecoderSetParallelRunner(decoder_.get(), WatchedRunner::Run, &runner_));
        Check(JxlDecoderSetInput(decoder_.get(), bytes_.data(), bytes_.size()));
        JxlDecoderCloseInput(decoder_.get());
        for (;;) {
            const JxlDecoderStatus status = JxlDecoderProcessInput(decoder_.get());
            if (runner_.StopNow())
                RaiseDecodeStopped(watch_, runner_.Stopped(), Failure(format_), fileName_);
            switch (status) {
            case JXL_DEC_BASIC_INFO:
                ReadBasicInfo();
                break;
            case JXL_DEC_COLOR_ENCODING:
                ChooseColours();
                break;
            case JXL_DEC_NEED_IMAGE_OUT_BUFFER:
                GiveImageBuffer();
                break;
            case JXL_DEC_FULL_IMAGE:
            case JXL_DEC_SUCCESS:
                return Finish();
            case JXL_DEC_NEED_MORE_INPUT:
                Fail(Tr("JxlFile", "ファイルが途中で切れています"));
            default:
                Fail(Tr("JxlFile", "壊れているか、対応していない内容です"));
            }
        }
    }

private:
    [[noreturn]] void Fail(const std::string& detail) const { RaisePictureError(Failure(format_), fileName_, detail); }

    void Check(JxlDecoderStatus status) const
    {
        if (status != JXL_DEC_SUCCESS)
            Fail(Tr("JxlFile", "壊れているか、対応していない内容です"));
    }

    // The size, upright: libjxl turns the picture by its orientation.
    void ReadBasicInfo()
    {
        Check(JxlDecoderGetBasicInfo(decoder_.get(), &info_));
        CheckPictureSize(fileName_, info_.xsize, info_.ysize);
    }

    // Pictures in libjxl's own colours are rendered in sRGB; the others keep their profile,
    // which is then converted.
    void ChooseColours()
    {
        if (!info_.uses_original_profile) {
            JxlColorEncoding srgb{};
            JxlColorEncodingSetToSRGB(&srgb, info_.num_color_channels == 1);
            JxlDecoderSetPreferredColorProfile(decoder_.get(), &srgb);
        }
        size_t size = 0;
        if (JxlDecoderGetICCProfileSize(decoder_.get(), &PixelFormat, JXL_COLOR_PROFILE_TARGET_DATA, &size) !=
            JXL_DEC_SUCCESS)
            return;
        std::vector<unsigned char> profile(size);
        if (JxlDecoderGetColorAsICCProfile(decoder_.get(), &PixelFormat, JXL_COLOR_PROFILE_TARGET_DATA, profile.data(),
                                           size) == JXL_DEC_SUCCESS)
            transform_ = SrgbTransformFor(profile, fileName_);
    }

    // Our picture's own memory, four bytes a pixel (R, G, B, A as libjxl writes them).
    void GiveImageBuffer()
    {
        image_ = NewPictureImage(int(info_.xsize), int(info_.ysize));
        if (image_.isNull())
            RaiseOutOfPictureMemory(fileName_, info_.xsize, info_.ysize);
        JxlPixelFormat format = PixelFormat;
        format.align = std::size_t(image_.bytesPerLine());
        size_t needed = 0;
        Check(JxlDecoderImageOutBufferSize(decoder_.get(), &format, &needed));
        if (needed > std::size_t(image_.sizeInBytes()))
            Fail(Tr("JxlFile", "壊れているか、対応していない内容です"));
        Check(JxlDecoderSetImageOutBuffer(decoder_.get(), &format, image_.bits(), std::size_t(image_.sizeInBytes())));
    }

    // R, G, B, A into Format_RGB32's B, G, R, 0xFF, transparency over black; then sRGB.
    DecodedPicture Finish()
    {
        if (image_.isNull())
            Fail(Tr("JxlFile", "画素がありません"));
        for (int y = 0; y < image_.height(); ++y) {
            if (y % RowsPerCheck == 0 && runner_.StopNow())
                RaiseDecodeStopped(watch_, runner_.Stopped(), Failure(format_), fileName_);
            auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
            for (int x = 0; x < image_.width(); ++x) {
                const auto* rgba = reinterpret_cast<const unsigned char*>(row + x);
                const unsigned a = rgba[3];
                row[x] = qRgb(int((rgba[0] * a + 127) / 255), int((rgba[1] * a + 127) / 255),
                              int((rgba[2] * a + 127) / 255));
            }
        }
        if (transform_)
            if (const DecodeWatch::Verdict verdict = ConvertToSrgb(*transform_, image_, watch_);
                verdict != DecodeWatch::Go)
                RaiseDecodeStopped(watch_, verdict, Failure(format_), fileName_);
        return WholePicture(std::move(image_));
    }

    static constexpr JxlPixelFormat PixelFormat{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};

    const PictureFormat& format_;
    const AnsiString& fileName_;
    const std::vector<unsigned char> bytes_;
    const DecodeWatch watch_;
    WatchedRunner runner_;
    const std::unique_ptr<JxlDecoder, DecoderDestroy> decoder_{JxlDecoderCreate(nullptr)};
    JxlBasicInfo info_{};
    std::shared_ptr<const SrgbTransform> transform_;
    QImage image_;
};

DecodedPicture DecodeJxl(const PictureFormat& format, const PictureFile& file, const DecodeLimits& limits,
                         const NeededSize&)
{
    JxlDecode decode(format, file, limits);
    return decode.Run();
}

}  // namespace

const PictureDecoder JpegXlDecoder{DecodeJxl, Failure, NotThisFormat};
