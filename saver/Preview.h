// The preview globals: set once by start-up in preview mode, before the saver window exists.
#pragma once

#include "Types.h"
#include "Windows.h"

extern bool PreviewMode;    // true only in preview mode
extern HWND PreviewParent;  // the preview host window, as given on the command line
extern TRect PreviewRect;   // the host's window rectangle in screen pixels
