/*
 * Turns the advanced keys of an open settings file into typed values, checking each key by itself
 * so that one bad value leaves the others as read.
 */
#include "SettingsFile.h"

#include <algorithm>

#include "IniFiles.h"

namespace {

bool ReadSwitch(const TIniFile& ini, const char* key) { return ini.ReadInteger(SettingsSection, key, 0) != 0; }

TFitMode ReadFit(const TIniFile& ini)
{
    const int value = ini.ReadInteger(SettingsSection, KeyFit, fmNone);
    // Checked before the cast, so the enum holds only named values: 2 gives fmCover, 7 gives
    // fmNone.
    return value == fmContain || value == fmCover ? static_cast<TFitMode>(value) : fmNone;
}

TShowOrder ReadOrder(const TIniFile& ini)
{
    const int value = ini.ReadInteger(SettingsSection, KeyOrder, soRandom);
    return value >= soRandom && value <= soNewestFirst ? static_cast<TShowOrder>(value) : soRandom;
}

TCaptionMode ReadCaption(const TIniFile& ini)
{
    const int value = ini.ReadInteger(SettingsSection, KeyCaption, cmNone);
    return value >= cmNone && value <= cmBoth ? static_cast<TCaptionMode>(value) : cmNone;
}

}  // namespace

TAdvancedSettings ReadAdvancedSettings(const TIniFile& ini)
{
    TAdvancedSettings settings;
    settings.Fit = ReadFit(ini);
    settings.Recursive = ReadSwitch(ini, KeyRecursive);
    settings.AllFormats = ReadSwitch(ini, KeyAllFormats);
    settings.Order = ReadOrder(ini);
    // A hold out of range goes to the nearest end, not always to off: 5000 reads as 3600, -5 as 0.
    settings.HoldSeconds = std::clamp(ini.ReadInteger(SettingsSection, KeyHoldSeconds, 0), 0, MaxHoldSeconds);
    settings.Caption = ReadCaption(ini);
    return settings;
}
