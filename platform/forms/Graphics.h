// TBitmap, TCanvas and TPicture: 32-bit pixels in a QImage, every blit clipped here.
#pragma once

#include <QImage>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BlackCells.h"
#include "ChangedCells.h"
#include "DrawLog.h"
#include "PictureLoading.h"
#include "SysUtils.h"
#include "Types.h"

// 0x00BBGGRR, as the form library keeps colours.
using TColor = unsigned int;
constexpr TColor clBlack = 0x000000;

struct TBrush {
    TColor Color = 0xFFFFFF;  // white, the form library's default brush
};

struct TFont {
    AnsiString Name = "ＭＳ Ｐゴシック";  // the dialogs' face; Japanese sans-serif faces stand in
    int Height = 12;                      // in pixels
    TColor Color = clBlack;
};

// Draws on a QImage it does not own. Rectangles may lie partly or wholly outside the
// target or the source: only the part inside both takes effect. A copy between rectangles
// of different sizes scales by nearest neighbour (rows and columns dropped, no smoothing).
// The canvas writes straight into its image's pixels: keep a snapshot with QImage::copy(),
// since a shallow copy of the image would see later drawing.
class TCanvas {
public:
    explicit TCanvas(QImage* target = nullptr) : target_(target) {}
    // For an owner that calls ImageReplaced whenever its image gets new pixel data; the
    // canvas then skips checking the image on every operation (the animation's hot path).
    enum OwnerNotifies { ownerNotifies };
    TCanvas(QImage* target, OwnerNotifies) : target_(target), ownerNotifies_(true) {}
    void ImageReplaced()
    {
        surface_ = {};
        blackCells_.Forget();
    }

    TBrush Brush;
    TFont Font;

    void FillRect(const TRect& rect);
    // The text in Font on a box of Brush colour, its top left at (x, y). Bytes that are not
    // UTF-8 are shown as the dialogs show such file names.
    void TextOut(int x, int y, const AnsiString& text);
    int TextWidth(const AnsiString& text) const;
    int TextHeight(const AnsiString& text) const;
    void CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect);
    void StretchDraw(const TRect& dest, class TGraphic* graphic);
    // What CopyRect(spot, beneath, spot) and then CopyRect(dest, source, sourceRect) do, but
    // the part of spot that the second copy overwrites anyway is not copied first: a moving
    // tile's old place put back from the background, and the tile drawn at its new place.
    void RestoreThenDraw(const TRect& spot, TCanvas* beneath, const TRect& dest, TCanvas* source,
                         const TRect& sourceRect);

    QImage* Target() const { return target_; }

    // While on, the canvas keeps what was drawn on it since the last take; the view uses it
    // to present only what changed.
    void SetTrackChanges(bool on) { tracking_ = on; }
    // Off for a canvas that nothing copies from (a form's): it spares noting which parts of
    // it are black, which only makes copies from it cheaper.
    void SetNoteBlack(bool on) { blackCells_.SetNoting(on); }
    // The bounding rectangle of the changes. False when nothing was drawn since the last take.
    bool TakeChanged(TRect& changed) { return changes_.TakeBounds(changed); }
    // The changes as a handful of rectangles around the touched cells of a 32-pixel grid, cut
    // to what was drawn in them (ChangedCells::TakeAreas tells how).
    bool TakeChangedAreas(std::vector<TRect>& areas) { return changes_.TakeAreas(areas); }

    // While set, every drawn rectangle is also appended here (clipped, with change tracking
    // on), with how it came to be drawn. For recording what a view draws, so that a measuring
    // program can do the same work in the simplest way; null costs one test per operation.
    using DrawnKind = ::DrawnKind;
    using DrawnRect = ::DrawnRect;
    void SetDrawLog(std::vector<DrawnRect>* log) { drawLog_ = log; }

private:
    // The target's pixels as last seen; looked up again whenever the image changed data
    // (QImage::cacheKey names the pixel data and changes with every detach).
    struct Surface {
        qint64 key = 0;
        QRgb* pixels = nullptr;
        qsizetype stride = 0;  // in pixels
        int width = 0;
        int height = 0;
        bool writable = false;
    };
    const Surface* Pixels(bool forWriting)
    {
        if (ownerNotifies_ && surface_.key != 0 && (surface_.writable || !forWriting))
            return &surface_;
        return LookUpPixels(forWriting);
    }
    const Surface* LookUpPixels(bool forWriting);
    TRect SurelyOverwritten(const TRect& dest, TCanvas* source, const TRect& sourceRect);
    // What was drawn: inside the image, which was just looked up; it may be empty.
    void Changed(const TRect& drawn, bool restores);
    std::size_t LogOldPlace(const TRect& spot);

    QImage* target_;
    Surface surface_;
    bool ownerNotifies_ = false;
    bool tracking_ = false;
    ChangedCells changes_;
    std::vector<DrawnRect>* drawLog_ = nullptr;
    // Of the image as last looked up; forgotten whenever it is looked up anew.
    BlackCells blackCells_;
};

class TGraphic {
public:
    virtual ~TGraphic() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual const QImage& Image() const = 0;
};

class TBitmap : public TGraphic {
public:
    TBitmap();
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int Width() const override { return image_.width(); }
    int Height() const override { return image_.height(); }
    const QImage& Image() const override { return image_; }

    // Changes the size, keeping the top-left content; the new area is black.
    void SetSize(int width, int height);
    // Takes the pixels of another graphic (shared until either side draws).
    void Assign(const TGraphic* source);
    // Takes a decoded picture without a copy.
    void Assign(QImage image);

    TCanvas* Canvas() { return &canvas_; }
    bool Empty() const { return image_.isNull(); }

    // Called after Assign and SetSize, so that an image with AutoSize can follow.
    std::function<void()> OnChange;

private:
    QImage image_;
    TCanvas canvas_;
};

// A picture file loaded by its last extension, letter case ignored: "bmp", "jpg" or "jpeg",
// and those of the other formats when the request asks for them (PictureRequest::otherFormats).
class TPicture {
public:
    TPicture();
    ~TPicture();
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    // Raises Exception, whose text names the file, for a missing, unreadable, damaged or
    // too large file and for an extension that it does not load.
    void LoadFromFile(const AnsiString& fileName);
    void LoadFromFile(const AnsiString& fileName, const PictureRequest& request);

    TGraphic* Graphic() const { return bitmap_.get(); }
    // The picture's upright size in its file; the graphic is smaller when it was decoded at a
    // reduced scale.
    TSize FullSize() const { return fullSize_; }
    // When the photo was taken, as its file says ("YYYY:MM:DD HH:MM:SS"); empty when it does not.
    const std::string& DateTaken() const { return dateTaken_; }
    // The picture as a bitmap; made empty on first use.
    TBitmap* Bitmap();
    void Assign(TPicture* source);

    std::function<void()> OnChange;

private:
    std::unique_ptr<TBitmap> bitmap_;
    TSize fullSize_{0, 0};
    std::string dateTaken_;
};
