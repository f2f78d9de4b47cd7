// TImage: a picture with a size of its own, used by the engine as an off-screen bitmap.
#pragma once

#include "Classes.h"
#include "Graphics.h"

class TImage : public TComponent {
public:
    explicit TImage(TComponent* owner);

    // The image's size can differ from its bitmap's: only the top-left Width × Height part counts.
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetWidth(int width) { width_ = width; }
    void SetHeight(int height) { height_ = height; }

    // On: the image takes its picture's size whenever the picture changes, and at once; an
    // empty picture leaves the size as it is.
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool on);
    // Kept because the engine sets it off before each load; an image that is never drawn as a
    // control has nothing to stretch, so it changes nothing.
    bool Stretch() const { return stretch_; }
    void SetStretch(bool on) { stretch_ = on; }

    TPicture* Picture() { return &picture_; }
    // The picture's bitmap canvas; when the picture is empty, a bitmap of the image's size is made first.
    TCanvas* Canvas();
    TRect ClientRect() const { return TRect(0, 0, width_, height_); }

private:
    void PictureChanged();

    int width_ = 105;  // the form library's default image size
    int height_ = 105;
    bool autoSize_ = false;
    bool stretch_ = false;
    TPicture picture_;
};
