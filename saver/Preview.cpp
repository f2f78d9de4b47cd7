/*
 * Holds the preview's globals and works out, one axis at a time, which stretch of the host window
 * the view has to cover.
 */
#include "Preview.h"

#include <algorithm>

bool PreviewMode = false;
HWND PreviewParent = 0;
TRect PreviewRect(0, 0, 0, 0);

namespace {

struct Span {
    int start;
    int length;
};

Span VisibleSpan(int hostStart, int hostLength, int desktopStart, int desktopLength)
{
    hostLength = std::max(hostLength, 0);
    if (desktopLength <= 0)
        return {0, hostLength};
    const int length = std::min(hostLength, desktopLength);
    const long long onDesktop = static_cast<long long>(desktopStart) - hostStart;
    // A host from -500, 3000 long, on a desktop from 0, 1920 long, gives start 500 and length
    // 1920; the clamp keeps the span inside the host.
    return {static_cast<int>(std::clamp<long long>(onDesktop, 0, hostLength - length)), length};
}

}  // namespace

TRect PreviewViewBounds(const TRect& host, const TRect& desktop)
{
    const Span across = VisibleSpan(host.Left, host.Width(), desktop.Left, desktop.Width());
    const Span down = VisibleSpan(host.Top, host.Height(), desktop.Top, desktop.Height());
    return TRect(across.start, down.start, across.start + across.length, down.start + down.length);
}
