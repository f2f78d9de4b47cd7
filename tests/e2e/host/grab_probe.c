/* Tries to take the keyboard as another client would. Exit 0: the grab was had (and
 * released again); 1: another client holds the keyboard; 2: no display. With the argument
 * "hold SECONDS" it keeps the grab that long (printing "grabbed" once it has it). */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    Display* display = XOpenDisplay(NULL);
    if (!display)
        return 2;
    int status = XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    printf("%s\n", status == GrabSuccess ? "grabbed" : "refused");
    fflush(stdout);
    if (status == GrabSuccess && argc > 2 && strcmp(argv[1], "hold") == 0) {
        XSync(display, False);
        sleep((unsigned)atoi(argv[2]));
    }
    if (status == GrabSuccess)
        XUngrabKeyboard(display, CurrentTime);
    XCloseDisplay(display);
    return status == GrabSuccess ? 0 : 1;
}
