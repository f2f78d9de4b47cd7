// The settings file that the engine and the setup dialog share: its name, section, keys
// and the defaults that a missing or unreadable key reads as.
#pragma once

inline constexpr const char* SettingsFileName = "Qelm.ini";
inline constexpr const char* SettingsSection = "Qelm";

inline constexpr const char* KeyBitmapDir = "BitmapDir";
inline constexpr const char* KeyPanelDiv = "PanelDiv";
inline constexpr const char* KeySpeed = "Speed";
inline constexpr const char* KeyImageSize = "ImageSize";
inline constexpr const char* KeyResize = "Resize";

inline constexpr const char* DefaultBitmapDir = ".";
inline constexpr int DefaultPanelDiv = 30;
inline constexpr int DefaultSpeed = 4;
inline constexpr int DefaultImageSize = 320;
inline constexpr int DefaultResize = 0;
