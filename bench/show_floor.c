/* The cost floor of the show: the same rectangles the saver drew, done in the simplest way.
 *
 * Replays a recording of the saver's drawing (QELM_RECORD_FRAMES) on a full-screen window:
 * a back buffer in shared memory with the X server; per frame every recorded spot that the
 * saver restored is cleared with memset and every spot it drew is copied from a picture
 * with memcpy, row by row; then the touched 32-pixel cells, joined along rows, are put with
 * XShmPutImage. One frame per 1/60 s; before a frame draws, the server has read the last one.
 *
 * Recording: per frame a uint32 count, then count records of five uint16 (kind, left, top,
 * right, bottom; kind 0 restored, 1 drawn), in the machine's byte order.
 *
 * Usage: show_floor FRAMES [SECONDS]   (runs for SECONDS, or until SIGTERM/SIGINT, from the
 * start of the recording again whenever it ends; prints "N frames in T s: R per second" on
 * standard error)
 */
#define _GNU_SOURCE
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

enum { CellShift = 5, FramePeriodNs = 16666667 };

typedef struct {
    uint16_t kind, left, top, right, bottom;
} Spot;

static volatile sig_atomic_t stopping;
static void Stop(int signal_number) { (void)signal_number; stopping = 1; }

static unsigned char* ReadAll(const char* path, size_t* size)
{
    FILE* file = fopen(path, "rb");
    if (!file)
        return NULL;
    size_t capacity = 1 << 20, used = 0;
    unsigned char* data = malloc(capacity);
    size_t got;
    while (data && (got = fread(data + used, 1, capacity - used, file)) > 0) {
        used += got;
        if (used == capacity)
            data = realloc(data, capacity *= 2);
    }
    fclose(file);
    *size = used;
    return data;
}

static double Now(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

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

/* The recorded spots of one frame, clipped to the window, cleared or copied; marks cells. */
static void DrawFrame(const Spot* spots, uint32_t count, XImage* back, const uint32_t* picture, int width,
                      int height, unsigned char* cells, int cellColumns)
{
    const int stride = back->bytes_per_line / 4;
    uint32_t* pixels = (uint32_t*)back->data;
    for (uint32_t i = 0; i < count; ++i) {
        int left = spots[i].left, top = spots[i].top;
        int right = spots[i].right < width ? spots[i].right : width;
        int bottom = spots[i].bottom < height ? spots[i].bottom : height;
        if (left >= right || top >= bottom)
            continue;
        size_t bytes = (size_t)(right - left) * 4;
        for (int y = top; y < bottom; ++y) {
            uint32_t* out = pixels + (size_t)y * stride + left;
            if (spots[i].kind == 0)
                memset(out, 0, bytes);
            else
                memcpy(out, picture + (size_t)y * width + left, bytes);
        }
        for (int row = top >> CellShift; row <= (bottom - 1) >> CellShift; ++row)
            memset(cells + (size_t)row * cellColumns + (left >> CellShift), 1,
                   (size_t)(((right - 1) >> CellShift) - (left >> CellShift) + 1));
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

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s FRAMES [SECONDS]\n", argv[0]);
        return 2;
    }
    double seconds = argc > 2 ? atof(argv[2]) : 1e9;
    size_t size = 0;
    unsigned char* recording = ReadAll(argv[1], &size);
    if (!recording) {
        fprintf(stderr, "show_floor: cannot read %s\n", argv[1]);
        return 1;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display || !XShmQueryExtension(display)) {
        fprintf(stderr, "show_floor: needs an X display with MIT-SHM\n");
        return 1;
    }
    int screen = DefaultScreen(display);
    int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);

    XSetWindowAttributes attributes = {.override_redirect = True, .background_pixel = 0};
    Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0, (unsigned)width, (unsigned)height, 0,
                                  CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
                                  &attributes);
    XSelectInput(display, window, ExposureMask);
    XMapRaised(display, window);
    GC gc = XCreateGC(display, window, 0, NULL);

    XShmSegmentInfo segment = {0};
    XImage* back = XShmCreateImage(display, DefaultVisual(display, screen), (unsigned)DefaultDepth(display, screen),
                                   ZPixmap, NULL, &segment, (unsigned)width, (unsigned)height);
    segment.shmid = shmget(IPC_PRIVATE, (size_t)back->bytes_per_line * height, IPC_CREAT | 0600);
    segment.shmaddr = back->data = shmat(segment.shmid, NULL, 0);
    segment.readOnly = False;
    XShmAttach(display, &segment);
    XSync(display, False);
    shmctl(segment.shmid, IPC_RMID, NULL);
    memset(back->data, 0, (size_t)back->bytes_per_line * height);

    /* A picture with detail everywhere to copy from. */
    uint32_t* picture = malloc((size_t)width * height * 4);
    uint32_t state = 12345;
    for (size_t i = 0; i < (size_t)width * height; ++i)
        picture[i] = (state = state * 1664525u + 1013904223u) >> 8;

    int cellColumns = (width >> CellShift) + 1, cellRows = (height >> CellShift) + 1;
    unsigned char* cells = calloc((size_t)cellColumns * cellRows, 1);
    int completionType = XShmGetEventBase(display) + ShmCompletion;

    XEvent event;
    XWindowEvent(display, window, ExposureMask, &event);
    signal(SIGTERM, Stop);
    signal(SIGINT, Stop);

    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    double start = Now();
    long frames = 0;
    int pending = 0;
    size_t at = 0;
    while (!stopping && Now() - start < seconds) {
        if (at + 4 > size) {
            if (frames == 0)
                break;
            at = 0; /* a show slower than 60 steps per second recorded fewer frames: again */
        }
        uint32_t count;
        memcpy(&count, recording + at, 4);
        at += 4;
        if (at + (size_t)count * sizeof(Spot) > size)
            break;
        if (pending)
            WaitForCompletion(display, completionType);
        DrawFrame((const Spot*)(recording + at), count, back, picture, width, height, cells, cellColumns);
        at += (size_t)count * sizeof(Spot);
        pending = PutCells(display, window, gc, back, cells, cellColumns, cellRows, width, height) > 0;
        XFlush(display);
        ++frames;
        SleepUntil(&deadline);
    }
    double elapsed = Now() - start;
    fprintf(stderr, "show_floor: %ld frames in %.2f s: %.2f per second\n", frames, elapsed, frames / elapsed);
    XShmDetach(display, &segment);
    XCloseDisplay(display);
    shmdt(segment.shmaddr);
    free(picture);
    free(cells);
    free(recording);
    return 0;
}
