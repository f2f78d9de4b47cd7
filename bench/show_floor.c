/* The cost floor of the show: the same rectangles the saver drew, done in the simplest way.
 *
 * Replays a recording of the saver's drawing (QELM_RECORD_FRAMES) on a full-screen window:
 * a back buffer in shared memory with the X server; per frame every moving tile's old place
 * is cleared with memset, whole, as is every other spot that the saver put back, and every
 * spot it drew is copied from a picture with memcpy, row by row; then the touched 32-pixel
 * cells, joined along rows, are put with XShmPutImage. One frame per 1/60 s; before a frame
 * draws, the server has read the last one. With --as-drawn, an old place is cleared only in
 * the parts that the saver put back (it leaves out what the tile's new drawing covers).
 *
 * The recording's format is described in floor_replay.h.
 *
 * Usage: show_floor [--as-drawn] FRAMES [FROM TO [XPID]]
 * Replays the recording from its start up to the frames recorded before TO (its end by
 * default) and measures those recorded from FROM on; FROM and TO in seconds since the epoch:
 * prints on standard error "N frames in T s: R per second; ticks P, X server X", P and X
 * the processor ticks (user + system) of this program and of process XPID over them.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include "floor_replay.h"

enum { FramePeriodNs = 16666667 };

static void SleepUntil(struct timespec* deadline)
{
    deadline->tv_nsec += FramePeriodNs;
    if (deadline->tv_nsec >= 1000000000) {
        deadline->tv_nsec -= 1000000000;
        deadline->tv_sec += 1;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, deadline, NULL) != 0 && !stopping) {
    }
}

typedef struct {
    int row, column, end;
} Run;

/* One run of cells of one row, clipped to the window. */
static void PutRun(Display* display, Window window, GC gc, XImage* back, Run run, int width, int height,
                   Bool completion)
{
    int x = run.column << CellShift, top = run.row << CellShift;
    int right = run.end << CellShift, bottom = (run.row + 1) << CellShift;
    if (right > width)
        right = width;
    if (bottom > height)
        bottom = height;
    XShmPutImage(display, window, gc, back, x, top, x, top, (unsigned)(right - x), (unsigned)(bottom - top),
                 completion);
}

/* The touched cells, joined along each row of cells; the last put asks for completion. */
static int PutCells(Display* display, Window window, GC gc, XImage* back, unsigned char* cells, int cellColumns,
                    int cellRows, int width, int height)
{
    Run last = {-1, 0, 0};
    int puts = 0;
    for (int row = 0; row < cellRows; ++row) {
        unsigned char* marks = cells + (size_t)row * cellColumns;
        for (int column = 0; column < cellColumns;) {
            if (!marks[column]) {
                ++column;
                continue;
            }
            int end = column;
            while (end < cellColumns && marks[end])
                marks[end++] = 0;
            if (last.row >= 0)
                PutRun(display, window, gc, back, last, width, height, False), ++puts;
            last = (Run){row, column, end};
            column = end;
        }
    }
    if (last.row >= 0)
        PutRun(display, window, gc, back, last, width, height, True), ++puts;
    return puts;
}

static void WaitForCompletion(Display* display, int completionType)
{
    XEvent event;
    do
        XNextEvent(display, &event);
    while (event.type != completionType);
}

typedef struct {
    Display* display;
    Window window;
    GC gc;
    XImage* back;
    XShmSegmentInfo segment;
    int width, height;
} Stage;

/* A full-screen window, mapped and exposed, and a back buffer the server shares. */
static int OpenScreen(Stage* out)
{
    Display* display = XOpenDisplay(NULL);
    if (!display || !XShmQueryExtension(display))
        return 0;
    int screen = DefaultScreen(display);
    int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
    XSetWindowAttributes attributes = {.override_redirect = True, .background_pixel = 0};
    Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0, (unsigned)width, (unsigned)height, 0,
                                  CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
                                  &attributes);
    XSelectInput(display, window, ExposureMask);
    XMapRaised(display, window);

    *out = (Stage){display, window, XCreateGC(display, window, 0, NULL), NULL, {0}, width, height};
    out->back = XShmCreateImage(display, DefaultVisual(display, screen), (unsigned)DefaultDepth(display, screen),
                                ZPixmap, NULL, &out->segment, (unsigned)width, (unsigned)height);
    out->segment.shmid = shmget(IPC_PRIVATE, (size_t)out->back->bytes_per_line * height, IPC_CREAT | 0600);
    out->segment.shmaddr = out->back->data = shmat(out->segment.shmid, NULL, 0);
    out->segment.readOnly = False;
    XShmAttach(display, &out->segment);
    XSync(display, False);
    shmctl(out->segment.shmid, IPC_RMID, NULL);
    memset(out->back->data, 0, (size_t)out->back->bytes_per_line * height);

    XEvent event;
    XWindowEvent(display, window, ExposureMask, &event);
    return 1;
}

/* Replays the recorded frames, one per 1/60 s, and reports on those recorded from FROM on. */
static void Replay(const Stage* s, const FloorRun* run)
{
    uint32_t* picture = NoisyPicture(s->width, s->height);
    int cellColumns = (s->width >> CellShift) + 1, cellRows = (s->height >> CellShift) + 1;
    unsigned char* cells = calloc((size_t)cellColumns * cellRows, 1);
    int completionType = XShmGetEventBase(s->display) + ShmCompletion;
    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    double start = 0;
    long frames = 0, selfTicks = 0, serverTicks = 0;
    int pending = 0, measuring = 0;
    for (size_t i = 0; i < run->count && !stopping; ++i) {
        if (!measuring && run->frames[i].stamp >= run->from) {
            measuring = 1;
            start = Now();
            selfTicks = Ticks("self");
            serverTicks = run->pid ? Ticks(run->pid) : 0;
        }
        if (pending)
            WaitForCompletion(s->display, completionType);
        DrawSpots(&run->frames[i], run->oldPlaceKind, (uint32_t*)s->back->data, (size_t)s->back->bytes_per_line / 4,
                  picture, s->width, s->height, cells, cellColumns);
        pending = PutCells(s->display, s->window, s->gc, s->back, cells, cellColumns, cellRows, s->width,
                           s->height) > 0;
        XFlush(s->display);
        frames += measuring;
        SleepUntil(&deadline);
    }
    if (pending)
        WaitForCompletion(s->display, completionType);
    double elapsed = Now() - start;
    selfTicks = Ticks("self") - selfTicks;
    serverTicks = run->pid ? Ticks(run->pid) - serverTicks : 0;
    fprintf(stderr, "show_floor: %ld frames in %.3f s: %.2f per second; ticks %ld, X server %ld\n", frames, elapsed,
            (double)frames / elapsed, selfTicks, serverTicks);
    free(picture);
    free(cells);
}

int main(int argc, char** argv)
{
    FloorRun run;
    const int status = ReadFloorRun(argc, argv, "show_floor", "XPID", &run);
    if (status != 0)
        return status;
    Stage s;
    if (!OpenScreen(&s)) {
        fprintf(stderr, "show_floor: needs an X display with MIT-SHM\n");
        FreeFloorRun(&run);
        return 1;
    }
    StopOnSignals();
    Replay(&s, &run);
    XShmDetach(s.display, &s.segment);
    XCloseDisplay(s.display);
    shmdt(s.segment.shmaddr);
    FreeFloorRun(&run);
    return 0;
}
