#include "Preview.h"

bool PreviewMode = false;
HWND PreviewParent = 0;
TRect PreviewRect(0, 0, 0, 0);
