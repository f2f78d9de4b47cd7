// The panel animation engine: cuts pictures into tiles that spiral in, hold, and spiral off.
#pragma once

#include <chrono>
#include <dirent.h>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Classes.h"
#include "CrtRandom.h"
#include "ExtCtrls.h"
#include "PictureLibrary.h"
#include "PictureOrder.h"
#include "PictureScaling.h"
#include "SettingsFile.h"
#include "Types.h"

class TViewForm;

enum TEngineState { esPrepare = 0, esAssemble = 1, esHold = 2, esDisperse = 3 };

struct TPanelTile {
    double X;  // current left edge on the view
    double Y;  // current top edge on the view
    int Width;
    int Height;
    int TargetX;  // home position on the view
    int TargetY;
    TRect Source;  // the tile's part of SourceImage
};

class TPanelEngine {
public:
    static constexpr int PathSize = 520;
    // The largest grid the engine allocates; larger settings are reduced to it.
    static constexpr int MaxPanelDiv = 1024;
    static constexpr int DefaultHoldSteps = 200;

    // The engine draws on view, whose Width and Height are the view's size; screen is the
    // monitor that the view's share is measured against. Shows made together seed their
    // generators apart by their number, so that monitors do not show the same sequence.
    TPanelEngine(TViewForm* view, const TRect& screen, int showNumber = 0);
    ~TPanelEngine();
    TPanelEngine(const TPanelEngine&) = delete;
    TPanelEngine& operator=(const TPanelEngine&) = delete;

    void StartEngine();
    void PreparePicture();
    void IdleStep(TObject* sender, bool& done);
    // With Recursive=1, the catalogue comes from the library that lists the folders beside the
    // show: its news are taken before each picture is picked, and by tests.
    void AdoptLibraryNews();
    bool LibraryListing() const { return library_ && library_->Listing(); }

    char BitmapDir[PathSize] = {};
    int PanelDiv = 0;
    int Speed = 0;
    int ImageSize = 0;
    int Resize = 0;
    // The advanced settings (SettingsFile.h), made safe as ReadAdvancedSettings reads them.
    TFitMode Fit = fmNone;
    int Recursive = 0;
    int AllFormats = 0;
    TShowOrder Order = soRandom;
    int HoldSeconds = 0;
    TCaptionMode Caption = cmNone;
    // Steps of the hold: the classic 200, or HoldSeconds at the rate the idle calls come.
    int HoldSteps = DefaultHoldSteps;
    char** FileNames = nullptr;
    int FileCount = 0;
    TEngineState State = esPrepare;
    int Tick = 0;
    int Cols = 0;
    int Rows = 0;
    int TileCount = 0;
    TImage* SourceImage = nullptr;
    TImage* BackImage = nullptr;
    TPanelTile* Tiles = nullptr;

    CrtRandom Random;  // the one generator behind every random draw of the show
    // The clock that says when a picture that failed is tried again; tests set their own.
    std::function<std::chrono::steady_clock::time_point()> Now = std::chrono::steady_clock::now;

    TViewForm* const View;
    const TRect ScreenRect;
    const int ShowNumber;

protected:
    // The two passes of the catalogue, open to tests that change the folder between them.
    int CountPictures(DIR* listing) const;
    void FillCatalogue(DIR* listing, int slotCount);
    // The catalogue index of the next picture: one draw modulo FileCount while every file can
    // be reached that way, two draws (high bits first) above 32768 files.
    int RandomFileIndex();

private:
    bool ReadSettings();
    void AllocateTiles();
    void BuildCatalogue();

    void LoadNextPicture();
    int NextFileIndex();
    void RemoveFromCatalogue(int index);
    bool SetAside(int index);
    bool Waits(const char* path) const;
    bool EveryPictureWaits() const;
    int FirstNotWaiting(int index) const;
    void GrowCatalogue(std::size_t count);
    void ArrangeLibrary(const std::string& upcoming);
    void PaintCard();
    TPictureScaling Scaling() const;
    void ReducePicture();
    void FitPicture();
    bool IsCatalogued(const char* name) const;
    void StorePath(const char* folder, const char* name);
    void LayOutTiles();
    void PlaceTile(int index, int centreX, int centreY, int viewWidth, int viewHeight);

    struct TileCanvases {
        TCanvas* view;
        TCanvas* background;
        TCanvas* picture;
    };
    void StepTile(TPanelTile& tile, bool& fixed, const TileCanvases& canvases, int& activeCount, int viewWidth,
                  int viewHeight);
    void MotionLaw(const TPanelTile& tile, double& vx, double& vy) const;
    void DrawCaption();
    void EraseCaption();

    int tileCapacity_ = 0;
    // Per tile: BackImage holds its pixels at its home. A home tile is fixed there in every
    // step, and copying it again changes nothing, so the copy is made only while this is
    // false: after a new layout and after the tile's break-away fill.
    std::unique_ptr<bool[]> fixed_;
    std::vector<std::string> otherExtensions_;  // with AllFormats: the other names that are pictures
    std::unique_ptr<TPictureOrder> order_;      // unless the order is random
    // With Recursive=1: the library, where this show stands with it, and the storage of the
    // paths it handed over, which the catalogue points into rather than owning them.
    std::shared_ptr<TPictureLibrary> library_;
    TPictureLibrary::Reader libraryReader_;
    std::shared_ptr<const void> libraryPaths_;
    bool libraryComplete_ = false;
    std::size_t catalogueCapacity_ = 0;
    TSize fullSize_{0, 0};  // the current picture's own size, upright, however it was decoded
    // The pictures that failed, by path: when each may be tried again, and how often it failed.
    struct TFailedPicture {
        std::chrono::steady_clock::time_point retryAt;
        int failures = 0;
    };
    std::unordered_map<std::string, TFailedPicture> failed_;
    std::string captionText_;  // of the current picture; empty without a caption
    TRect captionPlace_;       // on the view while the caption is shown, else empty
};

// True when the name holds ".bmp", ".jpg" or ".jpeg", or one of the other extensions, ASCII
// letter case ignored.
bool IsPictureName(const char* name, const std::vector<std::string>& otherExtensions = {});

// The caption of the picture at path: its file name, the day it was taken (dateTaken, as Exif
// writes it, else the file's modification day), or both; empty for cmNone.
std::string CaptionText(TCaptionMode mode, const std::string& path, const std::string& dateTaken);
