// Starts a program and times, from its start, when its first window is mapped and when the
// first pixel that is not black reaches the screen (with the show: the first tile of the first
// picture). Prints "visible MS first MS" and ends the program with SIGTERM; prints "-" for a
// moment that did not come within the time allowed.
// Usage: start_probe SECONDS PROGRAM [ARGUMENTS...]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Now(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec * 1e3 + (double)now.tv_nsec / 1e6;
}

static int AnyLight(Display* display, Window root, int width, int height)
{
    XImage* image = XGetImage(display, root, 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    int found = 0;
    for (int y = 0; y < height && !found; y += 2)
        for (int x = 0; x < width; x += 2)
            if (XGetPixel(image, x, y) & 0xFFFFFF) {
                found = 1;
                break;
            }
    XDestroyImage(image);
    return found;
}

static void Print(double moment)
{
    if (moment < 0)
        printf(" -");
    else
        printf(" %.1f", moment);
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: start_probe SECONDS PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "start_probe: cannot open the display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    if (AnyLight(display, root, attributes.width, attributes.height)) {
        fprintf(stderr, "start_probe: the screen is not black before the start\n");
        return 2;
    }

    const double limit = atof(argv[1]) * 1e3;
    const double start = Now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    double visible = -1, first = -1;
    while (first < 0 && Now() - start < limit && waitpid(child, NULL, WNOHANG) == 0) {
        while (visible < 0 && XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify)
                visible = Now() - start;
        }
        if (visible >= 0 && AnyLight(display, root, attributes.width, attributes.height))
            first = Now() - start;
        else
            usleep(1000);
    }
    kill(child, SIGTERM);
    waitpid(child, NULL, 0);
    printf("visible");
    Print(visible);
    printf(" first");
    Print(first);
    printf("\n");
    XCloseDisplay(display);
    return 0;
}
