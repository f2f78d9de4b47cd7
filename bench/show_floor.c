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
 * Recording: per frame a uint64 time (CLOCK_REALTIME, nanoseconds) and a uint32 count, then
 * count records of five uint16 (kind, left, top, right, bottom; kind 0 put back, 1 drawn,
 * 2 a moving tile's whole old place, 3 a part of it put back), in the machine's byte order.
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

enum { CellShift = 5, FramePeriodNs = 16666667 };
enum { Drawn = 1, OldPlace = 2, OldPlacePart = 3 };  /* 0: put back */

/* Which of the two kinds of an old place is replayed; the other is skipped. */
static int oldPlaceKind = OldPlace;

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
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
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
        const int kind = spots[i].kind;
        if (left >= right || top >= bottom || ((kind == OldPlace || kind == OldPlacePart) && kind != oldPlaceKind))
            continue;
        size_t bytes = (size_t)(right - left) * 4;
        for (int y = top; y < bottom; ++y) {
            uint32_t* out = pixels + (size_t)y * stride + left;
            if (kind == Drawn)
                memcpy(out, picture + (size_t)y * width + left, bytes);
            else
                memset(out, 0, bytes);
        }
        const int firstColumn = left >> CellShift, columns = ((right - 1) >> CellShift) - firstColumn + 1;
        for (int row = top >> CellShift; row <= (bottom - 1) >> CellShift; ++row)
            memset(cells + (size_t)row * cellColumns + firstColumn, 1, (size_t)columns);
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

/* Processor ticks (user + system) of a process, as /proc gives them; -1 when unknown. */
static long Ticks(const char* pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%s/stat", pid);
    FILE* file = fopen(path, "r");
    if (!file)
        return -1;
    char line[1024];
    long user = -1, system = -1;
    if (fgets(line, sizeof line, file)) {
        const char* after = strrchr(line, ')'); /* the name may hold spaces */
        if (after)
            sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &user, &system);
    }
    fclose(file);
    return user < 0 || system < 0 ? -1 : user + system;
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

/* A picture with detail everywhere to copy from. */
static uint32_t* NoisyPicture(int width, int height)
{
    uint32_t* picture = malloc((size_t)width * height * 4);
    uint32_t state = 12345;
    for (size_t i = 0; i < (size_t)width * height; ++i)
        picture[i] = (state = state * 1664525u + 1013904223u) >> 8;
    return picture;
}

/* Replays the recording up to the frames recorded before TO, one frame per 1/60 s, and
 * reports on those recorded from FROM on (nanoseconds since the epoch). */
static void Replay(const Stage* s, const unsigned char* recording, size_t size, uint64_t from, uint64_t to,
                   const char* serverPid)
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
    size_t at = 0;
    while (!stopping && at + 12 <= size) {
        uint64_t stamp;
        uint32_t count;
        memcpy(&stamp, recording + at, 8);
        memcpy(&count, recording + at + 8, 4);
        if (stamp >= to || at + 12 + (size_t)count * sizeof(Spot) > size)
            break;
        at += 12;
        if (!measuring && stamp >= from) {
            measuring = 1;
            start = Now();
            selfTicks = Ticks("self");
            serverTicks = serverPid ? Ticks(serverPid) : 0;
        }
        if (pending)
            WaitForCompletion(s->display, completionType);
        DrawFrame((const Spot*)(recording + at), count, s->back, picture, s->width, s->height, cells, cellColumns);
        at += (size_t)count * sizeof(Spot);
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
    serverTicks = serverPid ? Ticks(serverPid) - serverTicks : 0;
    fprintf(stderr, "show_floor: %ld frames in %.3f s: %.2f per second; ticks %ld, X server %ld\n", frames, elapsed,
            (double)frames / elapsed, selfTicks, serverTicks);
    free(picture);
    free(cells);
}

int main(int argc, char** argv)
{
    if (argc > 1 && strcmp(argv[1], "--as-drawn") == 0) {
        oldPlaceKind = OldPlacePart;
        --argc;
        ++argv;
    }
    if (argc < 2) {
        fprintf(stderr, "usage: show_floor [--as-drawn] FRAMES [FROM TO [XPID]]\n");
        return 2;
    }
    size_t size = 0;
    unsigned char* recording = ReadAll(argv[1], &size);
    uint64_t from = argc > 3 ? (uint64_t)(strtod(argv[2], NULL) * 1e9) : 0;
    uint64_t to = argc > 3 ? (uint64_t)(strtod(argv[3], NULL) * 1e9) : UINT64_MAX;
    const char* serverPid = argc > 4 ? argv[4] : NULL;
    if (!recording || from >= to) {
        fprintf(stderr, "show_floor: cannot read %s, or FROM is not before TO\n", argv[1]);
        return 1;
    }
    Stage s;
    if (!OpenScreen(&s)) {
        fprintf(stderr, "show_floor: needs an X display with MIT-SHM\n");
        return 1;
    }
    signal(SIGTERM, Stop);
    signal(SIGINT, Stop);
    Replay(&s, recording, size, from, to, serverPid);
    XShmDetach(s.display, &s.segment);
    XCloseDisplay(s.display);
    shmdt(s.segment.shmaddr);
    free(recording);
    return 0;
}
