// The settings file that the engine and the setup dialogs share: its name, section, keys
// and the defaults that a missing or unreadable key reads as.
#pragma once

class TIniFile;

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

// The advanced settings. Each is off (0) when missing, and 0 keeps the show as it always was.
inline constexpr const char* KeyFit = "Fit";
inline constexpr const char* KeyRecursive = "Recursive";
inline constexpr const char* KeyAllFormats = "AllFormats";
inline constexpr const char* KeyOrder = "Order";
inline constexpr const char* KeyHoldSeconds = "HoldSeconds";
inline constexpr const char* KeyCaption = "Caption";

// Fit: how a picture meets its monitor.
enum TFitMode { fmNone = 0, fmContain = 1, fmCover = 2 };
// Order: which picture comes next.
enum TShowOrder { soRandom = 0, soShuffle = 1, soByName = 2, soNewestFirst = 3 };
// HoldSeconds: 0 holds a picture for the classic 200 steps; otherwise that many seconds,
// at most an hour.
inline constexpr int MaxHoldSeconds = 3600;
// Caption: what is written at the lower left of a picture while it is held.
enum TCaptionMode { cmNone = 0, cmFileName = 1, cmDateTaken = 2, cmBoth = 3 };

// The advanced settings as the show takes them.
struct TAdvancedSettings {
    TFitMode Fit = fmNone;
    bool Recursive = false;
    bool AllFormats = false;
    TShowOrder Order = soRandom;
    int HoldSeconds = 0;
    TCaptionMode Caption = cmNone;
};

// Read from the settings file and made safe, the same for the show and the dialog that edits
// them: a value that means nothing reads as off, and the hold is brought into 0..MaxHoldSeconds.
TAdvancedSettings ReadAdvancedSettings(const TIniFile& ini);

// Where the shuffle remembers its place between runs, beside the settings file.
inline constexpr const char* ShuffleStateFileName = "shuffle.state";
