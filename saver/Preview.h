// The preview globals: set once by start-up in preview mode, before the saver window exists.
#pragma once

#include "Types.h"
#include "Windows.h"

extern bool PreviewMode;    // true only in preview mode
extern HWND PreviewParent;  // the preview host window, as given on the command line
extern TRect PreviewRect;   // the host's window rectangle in screen pixels

// Where the preview's view lies in its host, in the host's coordinates: all of the host,
// except that along a side longer than the desktop's it is the desktop's length, over the part
// of the host on the desktop. A host far larger than the screen costs no more than the screen
// then, since nothing beyond it can be seen. A desktop without monitors bounds nothing.
TRect PreviewViewBounds(const TRect& host, const TRect& desktop);
