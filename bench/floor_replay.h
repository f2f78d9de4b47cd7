/* What the two cost floors (show_floor on X11, wayland_floor on Wayland) share: the
 * recording of the saver's drawing, its command line, the drawing of a recorded frame with
 * memset/memcpy, a picture to copy from, and the processor ticks of a process.
 *
 * Recording (QELM_RECORD_FRAMES): per frame a uint64 time (CLOCK_REALTIME, nanoseconds) and
 * a uint32 count, then count records of five uint16 (kind, left, top, right, bottom; kind 0
 * put back, 1 drawn, 2 a moving tile's whole old place, 3 a part of it put back), in the
 * machine's byte order.
 */
#pragma once

#include <signal.h>
#include <stddef.h>
#include <stdint.h>

enum { CellShift = 5 };
enum { Drawn = 1, OldPlace = 2, OldPlacePart = 3 }; /* 0: put back */

typedef struct {
    uint16_t kind, left, top, right, bottom;
} Spot;

typedef struct {
    const Spot* spots;
    uint32_t count;
    uint64_t stamp;
} Frame;

/* The command line [--as-drawn] FRAMES [FROM TO [PID]], read: the frames recorded before TO
 * (nanoseconds since the epoch), FROM, PID (NULL when not given), and which kind of an old
 * place is replayed (with --as-drawn only the parts the saver put back). */
typedef struct {
    unsigned char* recording;
    Frame* frames;
    size_t count;
    uint64_t from;
    const char* pid;
    int oldPlaceKind;
} FloorRun;

/* Set by SIGTERM and SIGINT once StopOnSignals has been called. */
extern volatile sig_atomic_t stopping;
void StopOnSignals(void);

/* Reads the command line and the recording: 0 when read, else the exit status (2 for a
 * command line without FRAMES, 1 for a recording that cannot be read), said on standard
 * error with the program's name first and pidName in the usage. */
int ReadFloorRun(int argc, char** argv, const char* name, const char* pidName, FloorRun* run);
void FreeFloorRun(FloorRun* run);

/* The spots of one frame, clipped to width × height, each old place cleared or drawn spot
 * copied from the picture (width × height), into pixels of `stride` pixels a row; marks the
 * touched cells (1 << CellShift pixels square) when given them. */
void DrawSpots(const Frame* frame, int oldPlaceKind, uint32_t* pixels, size_t stride, const uint32_t* picture,
               int width, int height, unsigned char* cells, int cellColumns);

/* A picture with detail everywhere to copy from; free it. */
uint32_t* NoisyPicture(int width, int height);
/* Seconds on the monotonic clock. */
double Now(void);
/* Processor ticks (user + system) of a process ("self" for this one); -1 when unknown. */
long Ticks(const char* pid);
