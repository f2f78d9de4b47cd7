#include "PanelEngine.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <vector>

#include "AsciiText.h"
#include "DirectoryListing.h"
#include "Forms.h"
#include "Graphics.h"
#include "IniFiles.h"
#include "Preview.h"
#include "SettingsFile.h"
#include "SmoothStretch.h"
#include "Translation.h"
#include "View.h"

namespace {

// The caption's text height is the view's height over this: 30 pixels on a 1080-line monitor.
constexpr int CaptionLinesPerView = 36;
constexpr TColor CaptionTextColour = 0xF0F0F0;
constexpr TColor CaptionBandColour = 0x202020;

// Truncation toward zero, kept inside the int range.
inline int Trunc(double value)
{
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    return static_cast<int>(std::min(std::max(value, lo), hi));
}

inline TRect TileRect(const TPanelTile& tile)
{
    return TRect(Trunc(tile.X), Trunc(tile.Y), Trunc(tile.X + tile.Width), Trunc(tile.Y + tile.Height));
}

bool IsHome(const TPanelTile& tile) { return tile.X == tile.TargetX && tile.Y == tile.TargetY; }

bool IsOffView(const TPanelTile& tile, int viewWidth, int viewHeight)
{
    return tile.X + tile.Width < 0 || tile.X > viewWidth || tile.Y + tile.Height < 0 || tile.Y > viewHeight;
}

// Every started engine with pictures, one per monitor: the application's one idle handler
// steps each of them in turn.
std::vector<TPanelEngine*> shows;

// Asks for more steps while any show does. A show that throws ends this call; the others
// step again in the next one.
void StepEveryShow(TObject* sender, bool& done)
{
    done = false;
    bool allDone = true;
    for (std::size_t i = 0; i < shows.size(); ++i) {
        bool showDone = false;
        shows[i]->IdleStep(sender, showDone);
        allDone = allDone && showDone;
    }
    done = allDone;
}

}  // namespace

bool IsPictureName(const char* name, const std::vector<std::string>& otherExtensions)
{
    char lower[256 + 1];
    std::size_t length = std::min<std::size_t>(std::strlen(name), sizeof lower - 1);
    for (std::size_t i = 0; i < length; ++i)
        lower[i] = AsciiLower(name[i]);
    lower[length] = '\0';
    if (std::strstr(lower, ".bmp") || std::strstr(lower, ".jpg") || std::strstr(lower, ".jpeg"))
        return true;
    for (const std::string& extension : otherExtensions)
        if (std::strstr(lower, extension.c_str()))
            return true;
    return false;
}

TPanelEngine::TPanelEngine(TViewForm* view, const TRect& screen, int showNumber)
    : View(view), ScreenRect(screen), ShowNumber(showNumber)
{
}

TPanelEngine::~TPanelEngine()
{
    if (std::erase(shows, this) > 0 && shows.empty() && Application)
        Application->OnIdle = nullptr;
    for (int i = 0; i < FileCount && !library_; ++i)
        delete[] FileNames[i];
    delete[] FileNames;
    delete[] Tiles;
    // The images go with the engine, since a monitor's show is made anew whenever its monitor
    // changes; they belong to the view, so that they never outlive it.
    delete BackImage;
    delete SourceImage;
}

void TPanelEngine::StartEngine()
{
    if (PreviewParent != 0)
        View->SetParentWindow(PreviewParent);
    bool directoryFits = ReadSettings();

    FileCount = 0;
    AllocateTiles();
    BackImage = new TImage(View);
    SourceImage = new TImage(View);
    State = esPrepare;
    Random.Seed(static_cast<std::uint32_t>(std::time(nullptr) + ShowNumber));

    if (directoryFits && Recursive) {
        library_ = TPictureLibrary::For({BitmapDir, otherExtensions_, Order});
        AdoptLibraryNews();
    } else if (directoryFits) {
        BuildCatalogue();
    }
    if (FileCount > 0 && Order != soRandom && !library_) {
        order_ = std::make_unique<TPictureOrder>(Order, BitmapDir, ShowNumber, Screen->MonitorCount());
        order_->Arrange(FileNames, FileCount);
    }
    if (FileCount > 0 || library_) {
        shows.push_back(this);
        Application->OnIdle = StepEveryShow;
    }
}

// Reads the five settings in their order, then the advanced ones, made safe. False when the
// folder setting does not fit the path buffer: such a folder is not listed at all, rather than
// a cut-off path that could name another folder.
bool TPanelEngine::ReadSettings()
{
    TIniFile ini(SettingsFileName);
    AnsiString directory = ini.ReadString(SettingsSection, KeyBitmapDir, DefaultBitmapDir);
    PanelDiv = ini.ReadInteger(SettingsSection, KeyPanelDiv, DefaultPanelDiv);
    Speed = ini.ReadInteger(SettingsSection, KeySpeed, DefaultSpeed);
    ImageSize = ini.ReadInteger(SettingsSection, KeyImageSize, DefaultImageSize);
    Resize = ini.ReadInteger(SettingsSection, KeyResize, DefaultResize);

    const TAdvancedSettings advanced = ReadAdvancedSettings(ini);
    Fit = advanced.Fit;
    Recursive = advanced.Recursive ? 1 : 0;
    AllFormats = advanced.AllFormats ? 1 : 0;
    Order = advanced.Order;
    HoldSeconds = advanced.HoldSeconds;
    Caption = advanced.Caption;
    HoldSteps = HoldSeconds > 0 ? static_cast<int>(std::lround(HoldSeconds * Screen->FrameRate()))
                                : DefaultHoldSteps;
    if (AllFormats)
        otherExtensions_ = OtherPictureExtensions();

    if (directory.size() >= sizeof BitmapDir) {
        BitmapDir[0] = '\0';
        return false;
    }
    std::memcpy(BitmapDir, directory.c_str(), directory.size() + 1);
    return true;
}

// PanelDiv × PanelDiv tiles, once. A negative setting gives no tile and one beyond
// MaxPanelDiv is reduced to it, so the square can neither overflow nor exhaust memory.
void TPanelEngine::AllocateTiles()
{
    PanelDiv = std::min(PanelDiv, MaxPanelDiv);
    int side = std::max(PanelDiv, 0);
    Cols = Rows = side;
    TileCount = side * side;
    tileCapacity_ = TileCount;
    Tiles = new TPanelTile[tileCapacity_];
    fixed_ = std::make_unique<bool[]>(tileCapacity_);
}

void TPanelEngine::BuildCatalogue()
{
    const char* listed = BitmapDir[0] ? BitmapDir : ".";
    DirectoryListing listing(opendir(listed));
    if (!listing)
        return;
    int count = CountPictures(listing.get());
    if (count == 0)
        return;
    rewinddir(listing.get());
    FileNames = new char*[count];
    FillCatalogue(listing.get(), count);
}

int TPanelEngine::CountPictures(DIR* listing) const
{
    int count = 0;
    while (dirent* entry = readdir(listing))
        if (IsCatalogued(entry->d_name) && count < std::numeric_limits<int>::max())
            ++count;
    return count;
}

bool TPanelEngine::IsCatalogued(const char* name) const { return IsPictureName(name, otherExtensions_); }

// The folder may have changed since the count: never more paths than slotCount, and
// FileCount counts only the slotCount that were filled. A path that does not fit the buffer
// is skipped. An empty folder setting lists the current folder, so its paths are the bare names.
void TPanelEngine::FillCatalogue(DIR* listing, int slotCount)
{
    while (FileCount < slotCount) {
        dirent* entry = readdir(listing);
        if (!entry)
            break;
        if (IsCatalogued(entry->d_name))
            StorePath(BitmapDir, entry->d_name);
    }
}

// The catalogue grows while the library's walk finds pictures, and is replaced when the library
// has arranged it or found the folders changed; the show goes on from the picture that was to
// come next. Paths too long for the path buffer are left out, as the flat catalogue leaves them.
void TPanelEngine::AdoptLibraryNews()
{
    if (!library_)
        return;
    TPictureLibrary::News news = library_->Take(libraryReader_);
    if (news.paths.empty() && !news.replaces && news.complete == libraryComplete_)
        return;
    const std::string upcoming = order_ && FileCount > 0 ? order_->Upcoming(FileNames, FileCount) : std::string();
    if (news.replaces)
        FileCount = 0;
    GrowCatalogue(std::size_t(FileCount) + news.paths.size());
    for (char* path : news.paths)
        if (std::strlen(path) < PathSize && FileCount < std::numeric_limits<int>::max())
            FileNames[FileCount++] = path;
    libraryPaths_ = std::move(news.storage);
    const bool arrange = news.complete && (news.replaces || !libraryComplete_);
    libraryComplete_ = news.complete;
    if (arrange && Order != soRandom && FileCount > 0)
        ArrangeLibrary(upcoming);
}

void TPanelEngine::GrowCatalogue(std::size_t count)
{
    if (count <= catalogueCapacity_)
        return;
    const std::size_t capacity = std::max(count, catalogueCapacity_ * 2);
    auto** grown = new char*[capacity];
    std::copy_n(FileNames, FileCount, grown);
    delete[] FileNames;
    FileNames = grown;
    catalogueCapacity_ = capacity;
}

// Until the whole library is known the show picks at random among what was found; then the
// order takes over. By name and newest first come arranged from the library.
void TPanelEngine::ArrangeLibrary(const std::string& upcoming)
{
    const bool arranged = Order == soByName || Order == soNewestFirst;
    if (order_) {
        order_->Rearrange(FileNames, FileCount, arranged, upcoming);
        return;
    }
    order_ = std::make_unique<TPictureOrder>(Order, BitmapDir, ShowNumber, Screen->MonitorCount());
    order_->Arrange(FileNames, FileCount, arranged);
}

// folder/name, or the bare name for the current folder (an empty folder setting).
void TPanelEngine::StorePath(const char* folder, const char* name)
{
    char path[PathSize];
    int length = folder[0] ? std::snprintf(path, sizeof path, "%s/%s", folder, name)
                           : std::snprintf(path, sizeof path, "%s", name);
    if (length < 0 || length >= PathSize)
        return;
    char* stored = new char[length + 1];
    std::memcpy(stored, path, length + 1);
    FileNames[FileCount++] = stored;
}

// The picture's own size decides the reduction, also when the decoder already made it smaller.
void TPanelEngine::PreparePicture()
{
    if (FileCount > 0)
        LoadNextPicture();
    else
        PaintCard();
    if (Fit != fmNone)
        FitPicture();
    else if (Scaling().Reduces(fullSize_))
        ReducePicture();
    LayOutTiles();
}

// A file that cannot be loaded is set aside: its error is reported once, by whoever catches
// it, and it is tried again later. A JPEG is decoded no larger than the show needs it.
void TPanelEngine::LoadNextPicture()
{
    const int index = NextFileIndex();
    SourceImage->SetStretch(false);
    SourceImage->SetAutoSize(true);
    PictureRequest request;
    request.otherFormats = AllFormats != 0;
    request.neededSize = [scaling = Scaling()](int width, int height) { return scaling.ScaledSize({width, height}); };
    // Input is honoured however long the decode takes: a key ends the saver at once.
    request.whileWaiting = [] { return Application->ProcessMessagesWhileWaiting(); };
    // The last picture has flown off: its memory goes before the next is decoded, which can
    // then take it instead of fresh memory, and the show never holds two photographs.
    SourceImage->Picture()->Assign(nullptr);
    try {
        TPicture picture;
        picture.LoadFromFile(FileNames[index], request);
        SourceImage->Picture()->Bitmap()->Assign(picture.Graphic());
        fullSize_ = picture.FullSize();
        captionText_ = CaptionText(Caption, FileNames[index], picture.DateTaken());
    } catch (const EAbort&) {
        throw;  // the program is ending; the file is not to blame
    } catch (...) {
        if (SetAside(index))
            throw EAbort("failed again");  // its error was said the first time
        throw;
    }
}

// A library's picture that is gone since its folders were listed is passed over without a
// word, as a listing made now would not have it.
// A picture set aside is passed over until its wait is over.
int TPanelEngine::NextFileIndex()
{
    for (int tries = 1;; ++tries) {
        const int index = order_ ? order_->Next(FileNames, FileCount) : RandomFileIndex();
        struct stat info {};
        if (library_ && stat(FileNames[index], &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
            RemoveFromCatalogue(index);
            if (FileCount == 0)
                throw EAbort("every picture is gone");
            continue;
        }
        if (!Waits(FileNames[index]))
            return index;
        if (tries >= FileCount)
            return FirstNotWaiting(index);
    }
}

// From index on, round the catalogue; index itself when every picture waits.
int TPanelEngine::FirstNotWaiting(int index) const
{
    for (int step = 1; step < FileCount; ++step)
        if (const int other = (index + step) % FileCount; !Waits(FileNames[other]))
            return other;
    return index;
}

namespace {

// A transient failure (a file being replaced, a network share's hiccup) must not lose a good
// picture for the whole run; one that keeps failing leaves the catalogue after its last try.
constexpr std::chrono::minutes RetryWaits[] = {std::chrono::minutes(1), std::chrono::minutes(5),
                                               std::chrono::minutes(15), std::chrono::minutes(60)};

}  // namespace

// True when the picture had failed before, so that its error was said then.
bool TPanelEngine::SetAside(int index)
{
    auto [entry, first] = failed_.try_emplace(FileNames[index]);
    TFailedPicture& failed = entry->second;
    if (failed.failures == int(std::size(RetryWaits))) {
        failed_.erase(entry);
        RemoveFromCatalogue(index);
    } else {
        failed.retryAt = Now() + RetryWaits[failed.failures++];
    }
    return !first;
}

bool TPanelEngine::Waits(const char* path) const
{
    if (failed_.empty())
        return false;
    const auto found = failed_.find(path);
    return found != failed_.end() && Now() < found->second.retryAt;
}

bool TPanelEngine::EveryPictureWaits() const
{
    if (failed_.size() < std::size_t(FileCount))
        return false;
    for (int i = 0; i < FileCount; ++i)
        if (!Waits(FileNames[i]))
            return false;
    return true;
}

int TPanelEngine::RandomFileIndex()
{
    constexpr int OneDrawRange = 32768;
    const int high = Random.Next();
    if (FileCount <= OneDrawRange)
        return high % FileCount;
    const int low = Random.Next();
    return (high << 15 | low) % FileCount;
}

// The others keep their order.
void TPanelEngine::RemoveFromCatalogue(int index)
{
    failed_.erase(FileNames[index]);
    if (!library_)
        delete[] FileNames[index];
    std::memmove(FileNames + index, FileNames + index + 1, sizeof *FileNames * (FileCount - index - 1));
    --FileCount;
    if (order_)
        order_->Removed(index);
}

// A plain card of a random light colour, for a catalogue without pictures.
void TPanelEngine::PaintCard()
{
    SourceImage->SetWidth(View->Width() / 4);
    SourceImage->SetHeight(View->Height() / 4);
    int blue = 128 + Random.Next() % 128;
    int green = 128 + Random.Next() % 128;
    int red = 128 + Random.Next() % 128;
    TCanvas* canvas = SourceImage->Canvas();
    canvas->Brush.Color = static_cast<TColor>(blue << 16 | green << 8 | red);
    canvas->FillRect(SourceImage->ClientRect());
    fullSize_ = {SourceImage->Width(), SourceImage->Height()};
    captionText_.clear();
}

TPictureScaling TPanelEngine::Scaling() const
{
    TPictureScaling scaling;
    scaling.Fit = Fit;
    scaling.Resize = Resize;
    scaling.ImageSize = ImageSize;
    scaling.Preview = PreviewParent != 0;
    scaling.View = {View->Width(), View->Height()};
    scaling.Screen = {ScreenRect.Width(), ScreenRect.Height()};
    return scaling;
}

// Shrinks into the ImageSize box when asked, then by the view's share of its monitor, rows and
// columns dropped. A result below zero (an ImageSize below 1) counts as an empty picture.
void TPanelEngine::ReducePicture()
{
    SourceImage->SetAutoSize(false);
    const TSize size = Scaling().ScaledSize(fullSize_);
    SourceImage->Canvas()->StretchDraw(TRect(0, 0, size.cx, size.cy), SourceImage->Picture()->Bitmap());
    SourceImage->SetWidth(size.cx);
    SourceImage->SetHeight(size.cy);
}

// Fitted to the monitor (in preview, to the view's share of it), smoothly, and cut to the
// monitor when it covers it. A picture that is shown as it was decoded stays as it is.
void TPanelEngine::FitPicture()
{
    const TPictureScaling scaling = Scaling();
    const TSize scaled = scaling.ScaledSize(fullSize_);
    const TRect shown = scaling.ShownPart(scaled);
    TBitmap* bitmap = SourceImage->Picture()->Bitmap();
    const int decodedWidth = bitmap->Width();
    const int decodedHeight = bitmap->Height();
    if (shown.Width() == decodedWidth && shown.Height() == decodedHeight && scaled.cx == decodedWidth &&
        scaled.cy == decodedHeight)
        return;
    SourceImage->SetAutoSize(false);
    if (scaled.cx > 0 && scaled.cy > 0)
        SmoothStretch(bitmap, scaling.DecodedPart({decodedWidth, decodedHeight}, scaled), shown.Width(),
                      shown.Height());
    SourceImage->SetWidth(std::max(shown.Width(), 0));
    SourceImage->SetHeight(std::max(shown.Height(), 0));
}

// Cuts the picture into the grid, draws its place in the middle half of the view, gives
// every tile a home and a start beyond a corner, and clears the background.
void TPanelEngine::LayOutTiles()
{
    const int viewWidth = View->Width();
    const int viewHeight = View->Height();
    const int pictureWidth = std::max(SourceImage->Width(), 0);
    const int pictureHeight = std::max(SourceImage->Height(), 0);

    Cols = std::clamp(std::min(PanelDiv, pictureWidth), 0, MaxPanelDiv);
    Rows = std::clamp(std::min(PanelDiv, pictureHeight), 0, MaxPanelDiv);
    TileCount = Cols * Rows;

    int centreX = viewWidth / 2;
    if (pictureWidth < viewWidth / 2)
        centreX = Random.Next() % (viewWidth / 2 - pictureWidth) + pictureWidth / 2 + viewWidth / 4;
    int centreY = viewHeight / 2;
    if (pictureHeight < viewHeight / 2)
        centreY = Random.Next() % (viewHeight / 2 - pictureHeight) + pictureHeight / 2 + viewHeight / 4;

    // Start positions are drawn modulo the view's size: an empty view gets no tiles.
    if (viewWidth <= 0 || viewHeight <= 0)
        TileCount = 0;
    for (int i = 0; i < TileCount; ++i)
        PlaceTile(i, centreX, centreY, viewWidth, viewHeight);

    BackImage->SetWidth(viewWidth);
    BackImage->SetHeight(viewHeight);
    TCanvas* background = BackImage->Canvas();
    background->Brush.Color = clBlack;
    background->FillRect(BackImage->ClientRect());
    std::fill_n(fixed_.get(), tileCapacity_, false);
}

void TPanelEngine::PlaceTile(int index, int centreX, int centreY, int viewWidth, int viewHeight)
{
    const int pictureWidth = SourceImage->Width();
    const int pictureHeight = SourceImage->Height();
    const int col = index % Cols;
    const int row = index / Cols;
    TPanelTile& tile = Tiles[index];

    tile.Source.Left = MulDivTrunc(col, pictureWidth, Cols);
    tile.Source.Top = MulDivTrunc(row, pictureHeight, Rows);
    tile.Source.Right = MulDivTrunc(col + 1, pictureWidth, Cols);
    tile.Source.Bottom = MulDivTrunc(row + 1, pictureHeight, Rows);

    int rx = Random.Next() % viewWidth;
    int ry = Random.Next() % viewHeight;
    tile.X = rx < viewWidth / 2 ? -rx : 2 * viewWidth - rx;
    tile.Y = ry < viewHeight / 2 ? -ry : 2 * viewHeight - ry;

    tile.Width = tile.Source.Right - tile.Source.Left;
    tile.Height = tile.Source.Bottom - tile.Source.Top;
    tile.TargetX = tile.Source.Left + centreX - pictureWidth / 2;
    tile.TargetY = tile.Source.Top + centreY - pictureHeight / 2;
}

void TPanelEngine::IdleStep(TObject*, bool& done)
{
    done = false;
    if (State == esPrepare) {
        AdoptLibraryNews();  // the catalogue is read only when a picture is picked
        // Every picture failed to load: the view stays black, and no step is asked for again;
        // while a library is still listing its folders, the show waits for its first picture,
        // and while pictures that failed wait to be tried again, for them.
        if (FileCount == 0) {
            done = !LibraryListing();
            return;
        }
        if (EveryPictureWaits()) {
            Sleep(1);
            return;
        }
        PreparePicture();
        State = esAssemble;
        Tick = 0;
    }
    ++Tick;
    if (State == esHold) {
        Sleep(1);
        if (Tick < HoldSteps)
            return;
        EraseCaption();
        State = esDisperse;
        Tick = 0;
    }

    TileCanvases canvases{View->Canvas(), BackImage->Canvas(), SourceImage->Canvas()};
    const int viewWidth = View->Width();
    const int viewHeight = View->Height();
    int activeCount = 0;
    for (int i = 0; i < TileCount; ++i)
        StepTile(Tiles[i], fixed_[i], canvases, activeCount, viewWidth, viewHeight);

    if (State == esDisperse && activeCount == 0) {
        State = esPrepare;
        Tick = 0;
    }
    if (State == esAssemble && activeCount == 0) {
        State = esHold;
        Tick = 0;
        DrawCaption();
    }
}

// One tile's turn: erase it from the view, move it, draw it, and fix it into the
// background when it is home.
void TPanelEngine::StepTile(TPanelTile& tile, bool& fixed, const TileCanvases& canvases, int& activeCount,
                            int viewWidth, int viewHeight)
{
    bool moves = true;
    double vx = 0;
    double vy = 0;
    if (State == esAssemble && IsHome(tile)) {
        moves = false;
    } else if (State == esDisperse && IsOffView(tile, viewWidth, viewHeight)) {
        canvases.view->CopyRect(TileRect(tile), canvases.picture, tile.Source);
        moves = false;
    } else {
        ++activeCount;
        if (State == esDisperse && IsHome(tile)) {
            int r = Random.Next();
            int m = Tick < 100 ? Tick : 199;
            if (r % (100 - m) != 0) {
                moves = false;
            } else {
                vx = Random.Next() % 10 - 5;
                vy = Random.Next() % 10 - 5;
                canvases.background->FillRect(TileRect(tile));
                fixed = false;
            }
        } else {
            MotionLaw(tile, vx, vy);
        }
    }

    TRect place = TileRect(tile);
    if (moves) {
        const TRect old = place;
        tile.X += vx;
        tile.Y += vy;
        place = TileRect(tile);
        // The old place put back from the background, then the tile drawn at the new one
        // (what the drawing covers is not put back first).
        canvases.view->RestoreThenDraw(old, canvases.background, place, canvases.picture, tile.Source);
    }
    if (IsHome(tile) && !fixed) {
        canvases.background->CopyRect(place, canvases.picture, tile.Source);
        fixed = true;
    }
}

// Straight at home by Speed pixels (measured along the axes) plus a sideways swirl that
// fades as the tile closes in; outward, mirrored, while dispersing. A Speed below 1 moves as 1.
void TPanelEngine::MotionLaw(const TPanelTile& tile, double& vx, double& vy) const
{
    double dx = tile.TargetX - tile.X;
    double dy = tile.TargetY - tile.Y;
    double distance = std::fabs(dx) + std::fabs(dy);
    double q = distance / std::max(Speed, 1);
    int k;
    if (q >= 32)
        k = 3;
    else if (q >= 8)
        k = 2;
    else if (q >= 2)
        k = 1;
    else {
        k = 0;
        if (q < 1)
            q = 1;
    }
    vx = (dx - k * dy) / q;
    vy = (dy + k * dx) / q;
    if (State == esDisperse) {
        vx = -vx;
        vy = -vy;
    }
}

// Once, when the picture is assembled: light text on a dark band at the lower left of the view,
// in the dialogs' face at a size that reads at the view's height (in preview, its share).
void TPanelEngine::DrawCaption()
{
    captionPlace_ = TRect();
    if (captionText_.empty() || View->Width() <= 0 || View->Height() <= 0)
        return;
    TCanvas* canvas = View->Canvas();
    const TBrush brush = canvas->Brush;
    canvas->Font.Height = std::max(View->Height() / CaptionLinesPerView, 1);
    canvas->Font.Color = CaptionTextColour;
    canvas->Brush.Color = CaptionBandColour;
    const int margin = (canvas->Font.Height + 1) / 2;
    const int width = canvas->TextWidth(captionText_) + 2 * margin;
    const int height = canvas->TextHeight(captionText_) + margin;
    captionPlace_ = TRect(0, std::max(View->Height() - height, 0), std::min(width, View->Width()), View->Height());
    canvas->FillRect(captionPlace_);
    canvas->TextOut(margin, captionPlace_.Top + margin / 2, captionText_);
    canvas->Brush = brush;
}

// When the first tile breaks away: the picture beneath put back.
void TPanelEngine::EraseCaption()
{
    if (captionPlace_.Width() <= 0 || captionPlace_.Height() <= 0)
        return;
    View->Canvas()->CopyRect(captionPlace_, BackImage->Canvas(), captionPlace_);
    captionPlace_ = TRect();
}

namespace {

// "YYYY:MM:DD ..." as Exif writes it, when the day is one.
bool ReadExifDay(const std::string& date, int& year, int& month, int& day)
{
    return std::sscanf(date.c_str(), "%4d:%2d:%2d", &year, &month, &day) == 3 && year > 0 && month >= 1 &&
        month <= 12 && day >= 1 && day <= 31;
}

std::string DayTaken(const std::string& path, const std::string& dateTaken)
{
    int year = 0;
    int month = 0;
    int day = 0;
    if (!ReadExifDay(dateTaken, year, month, day)) {
        struct stat status {};
        std::tm local{};
        if (stat(path.c_str(), &status) != 0 || !localtime_r(&status.st_mtime, &local))
            return {};
        year = local.tm_year + 1900;
        month = local.tm_mon + 1;
        day = local.tm_mday;
    }
    return LongDate(year, month, day);
}

}  // namespace

std::string CaptionText(TCaptionMode mode, const std::string& path, const std::string& dateTaken)
{
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    switch (mode) {
    case cmFileName:
        return name;
    case cmDateTaken:
        return DayTaken(path, dateTaken);
    case cmBoth: {
        const std::string day = DayTaken(path, dateTaken);
        return day.empty() ? name : name + "    " + day;
    }
    case cmNone:
        break;
    }
    return {};
}
