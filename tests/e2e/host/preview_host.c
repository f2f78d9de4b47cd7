/* A preview host for the end-to-end tests: a grey window of the given size at the given
 * place. Prints its id ("DECIMAL 0xHEX") and lives until killed; with a fifth argument it
 * destroys its window after that many seconds and lives on without it. Every key that
 * reaches the window is reported as a line "key". */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 5) {
        fprintf(stderr, "usage: %s X Y WIDTH HEIGHT [DESTROY_AFTER_SECONDS]\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display)
        return 1;
    int screen = DefaultScreen(display);
    XSetWindowAttributes attributes;
    attributes.background_pixel = 0x808080;
    attributes.override_redirect = True;
    Window window = XCreateWindow(display, RootWindow(display, screen), atoi(argv[1]), atoi(argv[2]),
                                  (unsigned)atoi(argv[3]), (unsigned)atoi(argv[4]), 0, CopyFromParent, InputOutput,
                                  CopyFromParent, CWBackPixel | CWOverrideRedirect, &attributes);
    XStoreName(display, window, "qelm-preview-host");
    XSelectInput(display, window, KeyPressMask);
    XMapWindow(display, window);
    XSync(display, False);
    printf("%lu 0x%lx\n", window, window);
    fflush(stdout);
    int destroyAfter = argc > 5 ? atoi(argv[5]) : -1;
    for (int tenths = 0;; ++tenths) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == KeyPress) {
                printf("key\n");
                fflush(stdout);
            }
        }
        if (destroyAfter >= 0 && tenths == destroyAfter * 10) {
            XDestroyWindow(display, window);
            XSync(display, False);
        }
        usleep(100000);
    }
}
