// The colours of a photograph that carries a colour profile (a camera's Display P3 or Adobe RGB),
// turned into the sRGB colours the screen shows: without this a wide-gamut photograph looks dull
// and shifted. Little CMS does the work, on the decoding thread.
#pragma once

#include <QImage>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "DecodeLimits.h"
#include "SysUtils.h"

class SrgbTransform;

// The conversion from the profile's colours to sRGB, made once per profile and shared by every
// thread. Null when there is nothing to do: no profile, one that is sRGB (or that changes no
// 8-bit colour), or one that is not of RGB colours. A profile that cannot be read is ignored
// with one line on standard error that names the file: the photograph is still shown.
std::shared_ptr<const SrgbTransform> SrgbTransformFor(std::span<const unsigned char> profile,
                                                      const AnsiString& fileName);

// The primaries and the transfer of an ISO/IEC 23091-2 colour description (HEIF's and AVIF's
// "nclx"), as an ICC profile for SrgbTransformFor; empty for sRGB's own primaries, for
// unspecified ones and for those we do not know.
std::string ProfileOfPrimaries(int colourPrimaries, int transferCharacteristics);

// Turns the image's pixels (32 bits each, the fourth byte kept) into sRGB, rows at a time,
// asking the watch between them: Go once all are done, else what the watch said.
DecodeWatch::Verdict ConvertToSrgb(const SrgbTransform& transform, QImage& image, const DecodeWatch& watch);

// The same for the pixels of a Qt reader's picture that carries its colour space: Go and the
// picture unchanged when it has none or sRGB's. Raises nothing.
DecodeWatch::Verdict ConvertQtPictureToSrgb(QImage& picture, const AnsiString& fileName, const DecodeWatch& watch);
