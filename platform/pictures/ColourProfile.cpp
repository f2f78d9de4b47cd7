// Profiles are few (a camera writes the same one into every photograph), so each one's
// conversion is made once and kept; a photograph without a profile, or with sRGB's, costs a
// look-up at most. The conversions are made without Little CMS's one-pixel cache, which would
// make sharing them between threads unsafe.
#include "ColourProfile.h"

#include <QColorSpace>
#include <algorithm>
#include <array>
#include <cstring>
#include <lcms2.h>
#include <mutex>
#include <vector>

#include "Log.h"
#include "Translation.h"

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "Format_RGB32 pixels are taken as the bytes B, G, R, A");

class SrgbTransform {
public:
    explicit SrgbTransform(cmsHTRANSFORM transform) : transform_(transform) {}
    ~SrgbTransform() { cmsDeleteTransform(transform_); }
    SrgbTransform(const SrgbTransform&) = delete;
    SrgbTransform& operator=(const SrgbTransform&) = delete;

    void Convert(unsigned char* pixels, int count) const
    {
        cmsDoTransform(transform_, pixels, pixels, cmsUInt32Number(count));
    }

private:
    cmsHTRANSFORM transform_;
};

namespace {

// Far above any camera's or monitor's profile (a few kilobytes; printers' a few megabytes):
// a larger one is taken as damaged rather than parsed.
constexpr std::size_t MaxProfileSize = std::size_t(8) << 20;
// The profiles remembered; a show meets one or two.
constexpr std::size_t RememberedProfiles = 8;
constexpr int RowsPerCheck = 64;

struct Profile {
    cmsHPROFILE handle;
    explicit Profile(cmsHPROFILE profile) : handle(profile) {}
    ~Profile()
    {
        if (handle)
            cmsCloseProfile(handle);
    }
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;
};

struct Remembered {
    std::string bytes;
    std::shared_ptr<const SrgbTransform> transform;
    std::string damage;  // why the profile is ignored; empty when it is not
};

std::mutex cacheMutex;
std::vector<Remembered> cache;  // the most recent last

// True when the conversion changes no colour of a grid through the cube by more than one step:
// an sRGB profile under another name, not worth a pass over every pixel.
bool ChangesNothing(const SrgbTransform& transform)
{
    constexpr int Steps = 17;
    std::vector<unsigned char> pixels;
    for (int r = 0; r < Steps; ++r)
        for (int g = 0; g < Steps; ++g)
            for (int b = 0; b < Steps; ++b)
                for (int value : {b, g, r, Steps - 1})
                    pixels.push_back(static_cast<unsigned char>(std::min(255, value * 16)));
    std::vector<unsigned char> converted = pixels;
    transform.Convert(converted.data(), int(converted.size() / 4));
    for (std::size_t i = 0; i < pixels.size(); ++i)
        if (std::abs(int(converted[i]) - int(pixels[i])) > 1)
            return false;
    return true;
}

Remembered MakeTransform(std::span<const unsigned char> bytes)
{
    Remembered made{std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), nullptr, {}};
    if (bytes.size() > MaxProfileSize) {
        made.damage = Tr("ColourProfile", "大きすぎます");
        return made;
    }
    const Profile profile(cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size())));
    if (!profile.handle) {
        made.damage = Tr("ColourProfile", "読めません");
        return made;
    }
    if (cmsGetColorSpace(profile.handle) != cmsSigRgbData)
        return made;
    const Profile srgb(cmsCreate_sRGBProfile());
    cmsHTRANSFORM transform = cmsCreateTransform(profile.handle, TYPE_BGRA_8, srgb.handle, TYPE_BGRA_8,
                                                 INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE | cmsFLAGS_COPY_ALPHA);
    if (!transform) {
        made.damage = Tr("ColourProfile", "sRGB に変換できません");
        return made;
    }
    auto converter = std::make_shared<const SrgbTransform>(transform);
    if (!ChangesNothing(*converter))
        made.transform = std::move(converter);
    return made;
}

const Remembered& Remember(std::span<const unsigned char> bytes)
{
    const std::string_view key(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (auto known = cache.begin(); known != cache.end(); ++known)
        if (known->bytes == key) {
            std::rotate(known, known + 1, cache.end());
            return cache.back();
        }
    if (cache.size() >= RememberedProfiles)
        cache.erase(cache.begin());
    cache.push_back(MakeTransform(bytes));
    return cache.back();
}

struct Chromaticities {
    int code;
    cmsCIExyY white;
    cmsCIExyYTRIPLE primaries;
};

constexpr cmsCIExyY D65{0.3127, 0.3290, 1.0};
constexpr cmsCIExyY IlluminantC{0.310, 0.316, 1.0};

// ISO/IEC 23091-2's colour primaries other than sRGB's (1).
constexpr std::array<Chromaticities, 9> KnownPrimaries{{
    {4, IlluminantC, {{0.67, 0.33, 1}, {0.21, 0.71, 1}, {0.14, 0.08, 1}}},               // BT.470 M
    {5, D65, {{0.64, 0.33, 1}, {0.29, 0.60, 1}, {0.15, 0.06, 1}}},                       // BT.470 B/G
    {6, D65, {{0.630, 0.340, 1}, {0.310, 0.595, 1}, {0.155, 0.070, 1}}},                 // BT.601
    {7, D65, {{0.630, 0.340, 1}, {0.310, 0.595, 1}, {0.155, 0.070, 1}}},                 // SMPTE 240M
    {8, IlluminantC, {{0.681, 0.319, 1}, {0.243, 0.692, 1}, {0.145, 0.049, 1}}},         // film
    {9, D65, {{0.708, 0.292, 1}, {0.170, 0.797, 1}, {0.131, 0.046, 1}}},                 // BT.2020
    {11, {0.314, 0.351, 1}, {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}},  // DCI-P3
    {12, D65, {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}},                // Display P3
    {22, D65, {{0.630, 0.340, 1}, {0.295, 0.605, 1}, {0.155, 0.077, 1}}},                // EBU 3213
}};

// The transfer as a parametric curve of Little CMS (type 1: a gamma; type 4: a gamma with a
// straight part near black). What no curve describes (PQ, HLG, unspecified) is taken as sRGB's.
cmsToneCurve* TransferCurve(int transferCharacteristics)
{
    const double bt709[] = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
    const double srgb[] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    switch (transferCharacteristics) {
    case 1:
    case 6:
    case 14:
    case 15:
        return cmsBuildParametricToneCurve(nullptr, 4, bt709);
    case 4:
    case 5:
    case 8: {
        const double gamma[] = {transferCharacteristics == 4 ? 2.2 : transferCharacteristics == 5 ? 2.8 : 1.0};
        return cmsBuildParametricToneCurve(nullptr, 1, gamma);
    }
    default:
        return cmsBuildParametricToneCurve(nullptr, 4, srgb);
    }
}

}  // namespace

std::shared_ptr<const SrgbTransform> SrgbTransformFor(std::span<const unsigned char> profile,
                                                      const AnsiString& fileName)
{
    if (profile.empty())
        return nullptr;
    std::string damage;
    std::shared_ptr<const SrgbTransform> transform;
    {
        const std::lock_guard<std::mutex> lock(cacheMutex);
        const Remembered& known = Remember(profile);
        damage = known.damage;
        transform = known.transform;
    }
    if (!damage.empty())
        LogLine(FillIn(Tr("ColourProfile", "色プロファイルを無視します (%1): %2"), {damage, fileName}));
    return transform;
}

std::string ProfileOfPrimaries(int colourPrimaries, int transferCharacteristics)
{
    const auto known = std::find_if(KnownPrimaries.begin(), KnownPrimaries.end(),
                                    [&](const Chromaticities& c) { return c.code == colourPrimaries; });
    if (known == KnownPrimaries.end())
        return {};
    cmsToneCurve* curve = TransferCurve(transferCharacteristics);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const Profile profile(cmsCreateRGBProfile(&known->white, &known->primaries, curves));
    cmsFreeToneCurve(curve);
    cmsUInt32Number size = 0;
    if (!profile.handle || !cmsSaveProfileToMem(profile.handle, nullptr, &size))
        return {};
    std::string bytes(size, '\0');
    if (!cmsSaveProfileToMem(profile.handle, bytes.data(), &size))
        return {};
    return bytes;
}

DecodeWatch::Verdict ConvertToSrgb(const SrgbTransform& transform, QImage& image, const DecodeWatch& watch)
{
    for (int y = 0; y < image.height(); ++y) {
        if (y % RowsPerCheck == 0)
            if (const DecodeWatch::Verdict verdict = watch.Check(); verdict != DecodeWatch::Go)
                return verdict;
        transform.Convert(image.scanLine(y), image.width());
    }
    return DecodeWatch::Go;
}

DecodeWatch::Verdict ConvertQtPictureToSrgb(QImage& picture, const AnsiString& fileName, const DecodeWatch& watch)
{
    const QColorSpace space = picture.colorSpace();
    if (!space.isValid() || space == QColorSpace(QColorSpace::SRgb))
        return DecodeWatch::Go;
    const QByteArray profile = space.iccProfile();
    const auto transform = SrgbTransformFor(
        std::span(reinterpret_cast<const unsigned char*>(profile.constData()), std::size_t(profile.size())), fileName);
    if (!transform)
        return DecodeWatch::Go;
    picture = picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (picture.isNull())
        return DecodeWatch::Go;
    return ConvertToSrgb(*transform, picture, watch);
}
