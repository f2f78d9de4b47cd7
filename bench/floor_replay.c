/*
 * Replays recorded drawing with plain memset and memcpy. ReadFloorRun loads the whole recording
 * into one buffer and indexes it as frames whose spots point into that buffer, so both live until
 * FreeFloorRun. DrawSpots then takes one indexed frame at a time and needs no parsing. The signal
 * flag, clock and tick helpers stand apart and share no state with the replay.
 */
#include "floor_replay.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

volatile sig_atomic_t stopping;

static void Stop(int signal_number)
{
    (void)signal_number;
    stopping = 1;
}

void StopOnSignals(void)
{
    signal(SIGTERM, Stop);
    signal(SIGINT, Stop);
}

static unsigned char* ReadAll(const char* path, size_t* size)
{
    FILE* file = fopen(path, "rb");
    if (!file)
        return NULL;
    size_t capacity = 1 << 20, used = 0;
    unsigned char* data = malloc(capacity);
    size_t got;
    /* Doubling a full buffer at once leaves room for the next fread, so a return of 0 means end of
       file or a read error, not a lack of space. */
    while (data && (got = fread(data + used, 1, capacity - used, file)) > 0) {
        used += got;
        if (used == capacity)
            data = realloc(data, capacity *= 2);
    }
    fclose(file);
    *size = used;
    return data;
}

/* The recorded frames before TO. */
static Frame* IndexFrames(const unsigned char* recording, size_t size, uint64_t to, size_t* count)
{
    size_t capacity = 1024, used = 0, at = 0;
    Frame* frames = malloc(capacity * sizeof *frames);
    while (frames && at + 12 <= size) {
        uint64_t stamp;
        uint32_t spots;
        /* Copied rather than read through a pointer: a frame of 3 spots takes 12 + 3 * 10 = 42
           bytes, so the next stamp can start at an offset that is not a multiple of 8. */
        memcpy(&stamp, recording + at, 8);
        memcpy(&spots, recording + at + 8, 4);
        /* Ends at the first stamp not before TO, which relies on frames being in time order, and
           also at a last frame cut short. */
        if (stamp >= to || at + 12 + (size_t)spots * sizeof(Spot) > size)
            break;
        if (used == capacity)
            frames = realloc(frames, (capacity *= 2) * sizeof *frames);
        if (frames)
            frames[used++] = (Frame){(const Spot*)(recording + at + 12), spots, stamp};
        at += 12 + (size_t)spots * sizeof(Spot);
    }
    *count = used;
    return frames;
}

int ReadFloorRun(int argc, char** argv, const char* name, const char* pidName, FloorRun* run)
{
    *run = (FloorRun){NULL, NULL, 0, 0, NULL, OldPlace};
    if (argc > 1 && strcmp(argv[1], "--as-drawn") == 0) {
        run->oldPlaceKind = OldPlacePart;
        --argc;
        ++argv;
    }
    if (argc < 2) {
        fprintf(stderr, "usage: %s [--as-drawn] FRAMES [FROM TO [%s]]\n", name, pidName);
        return 2;
    }
    size_t size = 0;
    run->recording = ReadAll(argv[1], &size);
    /* FROM counts only when TO follows it; "1.5" becomes 1500000000. Frames before FROM stay in
       the index, so the caller has to compare stamps with run->from. */
    run->from = argc > 3 ? (uint64_t)(strtod(argv[2], NULL) * 1e9) : 0;
    const uint64_t to = argc > 3 ? (uint64_t)(strtod(argv[3], NULL) * 1e9) : UINT64_MAX;
    run->pid = argc > 4 ? argv[4] : NULL;
    run->frames = run->recording ? IndexFrames(run->recording, size, to, &run->count) : NULL;
    if (!run->frames || run->from >= to) {
        fprintf(stderr, "%s: cannot read %s, or FROM is not before TO\n", name, argv[1]);
        FreeFloorRun(run);
        return 1;
    }
    return 0;
}

void FreeFloorRun(FloorRun* run)
{
    free(run->frames);
    free(run->recording);
    run->frames = NULL;
    run->recording = NULL;
}

void DrawSpots(const Frame* frame, int oldPlaceKind, uint32_t* pixels, size_t stride, const uint32_t* picture,
               int width, int height, unsigned char* cells, int cellColumns)
{
    for (uint32_t i = 0; i < frame->count; ++i) {
        const Spot* spot = &frame->spots[i];
        int left = spot->left, top = spot->top;
        int right = spot->right < width ? spot->right : width;
        int bottom = spot->bottom < height ? spot->bottom : height;
        const int kind = spot->kind;
        /* Coordinates are unsigned, so only the right and bottom edges need clipping; a spot
           wholly outside ends up with left >= right or top >= bottom. */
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
        if (!cells)
            continue;
        /* Right and bottom are exclusive, hence the - 1: left 30 and right 64 touch columns 0 and
           1, while right 65 adds column 2. */
        const int firstColumn = left >> CellShift, columns = ((right - 1) >> CellShift) - firstColumn + 1;
        for (int row = top >> CellShift; row <= (bottom - 1) >> CellShift; ++row)
            memset(cells + (size_t)row * cellColumns + firstColumn, 1, (size_t)columns);
    }
}

uint32_t* NoisyPicture(int width, int height)
{
    uint32_t* picture = malloc((size_t)width * height * 4);
    uint32_t state = 12345;
    /* The fixed start value gives the same picture on every run; the shift leaves the top byte of
       each pixel zero. */
    for (size_t i = 0; picture && i < (size_t)width * height; ++i)
        picture[i] = (state = state * 1664525u + 1013904223u) >> 8;
    return picture;
}

double Now(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

long Ticks(const char* pid)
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
        /* Skips ") " to reach the state field, then passes over 11 fields to utime and stime. If
           either fails to parse it stays -1, and so does the result. */
        if (after)
            sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &user, &system);
    }
    fclose(file);
    return user < 0 || system < 0 ? -1 : user + system;
}
