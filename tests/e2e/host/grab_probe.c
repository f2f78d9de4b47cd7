/* Tries to take the keyboard as another client would. Exit 0: the grab was had (and
 * released again); 1: another client holds the keyboard; 2: no display. */
#include <X11/Xlib.h>
#include <stdio.h>

int main(void)
{
    Display* display = XOpenDisplay(NULL);
    if (!display)
        return 2;
    int status = XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (status == GrabSuccess)
        XUngrabKeyboard(display, CurrentTime);
    XCloseDisplay(display);
    printf("%s\n", status == GrabSuccess ? "grabbed" : "refused");
    return status == GrabSuccess ? 0 : 1;
}
