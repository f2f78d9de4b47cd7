#include "ExtCtrls.h"

TImage::TImage(TComponent* owner) : TComponent(owner)
{
    picture_.OnChange = [this] { PictureChanged(); };
}

void TImage::SetAutoSize(bool on)
{
    autoSize_ = on;
    PictureChanged();
}

// An empty picture leaves the size alone: there is nothing to take it from.
void TImage::PictureChanged()
{
    const TGraphic* graphic = picture_.Graphic();
    if (!autoSize_ || !graphic || graphic->Width() <= 0 || graphic->Height() <= 0)
        return;
    width_ = graphic->Width();
    height_ = graphic->Height();
}

TCanvas* TImage::Canvas()
{
    TBitmap* bitmap = picture_.Bitmap();
    if (bitmap->Empty())
        bitmap->SetSize(width_, height_);
    return bitmap->Canvas();
}
