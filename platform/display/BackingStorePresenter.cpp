#include "BackingStorePresenter.h"

#include <QPainter>
#include <QWidget>

// Joined one by one: runs of one row of cells need not share a top and bottom, which
// QRegion::setRects takes for granted.
void BackingStorePresenter::Present(const std::vector<TRect>& areas)
{
    QRegion region;
    for (const TRect& area : areas)
        region += QRect(area.Left, area.Top, area.Width(), area.Height());
    window_.update(region);
}

void BackingStorePresenter::Expose(const QImage& pixels, const QRegion& region)
{
    QPainter painter(&window_);
    for (const QRect& rect : region)
        painter.drawImage(rect, pixels, rect);
}
