/* The cost floor of the show on Wayland: the same rectangles the saver drew, done in the
 * simplest way, as show_floor does them on X11.
 *
 * Replays a recording of the saver's drawing (QELM_RECORD_FRAMES; its format is described
 * in floor_replay.h) on a surface of the kind the saver takes: a layer-shell overlay
 * over the whole output where the compositor has one, else a full-screen xdg_toplevel. Two
 * wl_shm buffers, the first one the compositor has let go of taking the next frame, as the
 * saver's presenter does: every recorded frame the buffer has missed is drawn into it (each
 * moving tile's old place cleared with memset, whole, as is every other spot the saver put
 * back; every spot it drew copied from a picture with memcpy, row by row), then the frame's
 * touched 32-pixel cells, joined along rows, are damaged and the buffer committed. One frame
 * per frame callback of the compositor. With --as-drawn, an old place is cleared only in the
 * parts that the saver put back.
 *
 * Usage: wayland_floor [--as-drawn] FRAMES [FROM TO [PID]]
 * Replays the recording from its start up to the frames recorded before TO (its end by
 * default) and measures those recorded from FROM on; FROM and TO in seconds since the epoch:
 * prints on standard error "N frames in T s: R per second; ticks P, compositor C", P and C
 * the processor ticks (user + system) of this program and of process PID over them.
 */
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include "floor_replay.h"

#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

enum { BufferCount = 2 };

/* ---- The compositor ---------------------------------------------------------------- */

static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct wl_output* output;
static struct zwlr_layer_shell_v1* layerShell;
static struct xdg_wm_base* wmBase;

static void Global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    (void)data;
    (void)version;
    if (strcmp(interface, wl_compositor_interface.name) == 0)
        compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 4);
    else if (strcmp(interface, wl_shm_interface.name) == 0)
        shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
    else if (strcmp(interface, wl_output_interface.name) == 0 && !output)
        output = wl_registry_bind(registry, name, &wl_output_interface, 1);
    else if (strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0)
        layerShell = wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1);
    else if (strcmp(interface, xdg_wm_base_interface.name) == 0)
        wmBase = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
}

static void GlobalRemove(void* data, struct wl_registry* registry, uint32_t name)
{
    (void)data, (void)registry, (void)name;
}

typedef struct {
    struct wl_buffer* buffer;
    uint32_t* pixels;
    int busy;
    size_t applied; /* recorded frames drawn into it */
} Buffer;

typedef struct {
    struct wl_display* display;
    struct wl_surface* surface;
    struct wl_callback* frame;
    Buffer buffers[BufferCount];
    int width, height; /* of the surface, as the compositor configured it */
    int configured, closed;
} Stage;

static void LayerConfigure(void* data, struct zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width,
                           uint32_t height)
{
    Stage* s = data;
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    s->width = (int)width;
    s->height = (int)height;
    s->configured = 1;
}

static void LayerClosed(void* data, struct zwlr_layer_surface_v1* layer)
{
    (void)layer;
    ((Stage*)data)->closed = 1;
}

static void Ping(void* data, struct xdg_wm_base* base, uint32_t serial)
{
    (void)data;
    xdg_wm_base_pong(base, serial);
}

static void XdgConfigure(void* data, struct xdg_surface* surface, uint32_t serial)
{
    xdg_surface_ack_configure(surface, serial);
    ((Stage*)data)->configured = 1;
}

static void ToplevelConfigure(void* data, struct xdg_toplevel* toplevel, int32_t width, int32_t height,
                              struct wl_array* states)
{
    (void)toplevel, (void)states;
    Stage* s = data;
    if (width > 0 && height > 0) {
        s->width = width;
        s->height = height;
    }
}

static void ToplevelClose(void* data, struct xdg_toplevel* toplevel)
{
    (void)toplevel;
    ((Stage*)data)->closed = 1;
}

/* Its output's mode: the size of a full-screen toplevel that the compositor does not tell. */
static void OutputGeometry(void* data, struct wl_output* o, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sub,
                           const char* make, const char* model, int32_t transform)
{
    (void)data, (void)o, (void)x, (void)y, (void)w, (void)h, (void)sub, (void)make, (void)model, (void)transform;
}

static int outputWidth, outputHeight;
static void OutputMode(void* data, struct wl_output* o, uint32_t flags, int32_t width, int32_t height, int32_t refresh)
{
    (void)data, (void)o, (void)refresh;
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        outputWidth = width;
        outputHeight = height;
    }
}

static void BufferRelease(void* data, struct wl_buffer* buffer)
{
    (void)buffer;
    ((Buffer*)data)->busy = 0;
}

static void FrameDone(void* data, struct wl_callback* callback, uint32_t time)
{
    (void)time;
    wl_callback_destroy(callback);
    ((Stage*)data)->frame = NULL;
}

/* The surface's role: a layer-shell overlay over the whole output, else a full-screen toplevel. */
static void GiveRole(Stage* s)
{
    if (layerShell) {
        static const struct zwlr_layer_surface_v1_listener listener = {LayerConfigure, LayerClosed};
        struct zwlr_layer_surface_v1* layer = zwlr_layer_shell_v1_get_layer_surface(
            layerShell, s->surface, output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "wayland_floor");
        zwlr_layer_surface_v1_add_listener(layer, &listener, s);
        zwlr_layer_surface_v1_set_anchor(layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                    ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                    ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        zwlr_layer_surface_v1_set_exclusive_zone(layer, -1);
        return;
    }
    static const struct xdg_wm_base_listener baseListener = {Ping};
    static const struct xdg_surface_listener surfaceListener = {XdgConfigure};
    static const struct xdg_toplevel_listener toplevelListener = {.configure = ToplevelConfigure,
                                                                  .close = ToplevelClose};
    xdg_wm_base_add_listener(wmBase, &baseListener, NULL);
    struct xdg_surface* xdgSurface = xdg_wm_base_get_xdg_surface(wmBase, s->surface);
    xdg_surface_add_listener(xdgSurface, &surfaceListener, s);
    struct xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdgSurface);
    xdg_toplevel_add_listener(toplevel, &toplevelListener, s);
    xdg_toplevel_set_fullscreen(toplevel, output);
}

/* Two buffers of the surface's size in one shared memory pool, black. */
static int MakeBuffers(Stage* s)
{
    static const struct wl_buffer_listener bufferListener = {BufferRelease};
    const int stride = s->width * 4;
    const size_t bytes = (size_t)stride * s->height;
    int fd = memfd_create("wayland_floor", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, (off_t)(bytes * BufferCount)) != 0)
        return 0;
    unsigned char* mapping = mmap(NULL, bytes * BufferCount, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapping == MAP_FAILED)
        return 0;
    struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, (int32_t)(bytes * BufferCount));
    for (int i = 0; i < BufferCount; ++i) {
        Buffer* b = &s->buffers[i];
        b->pixels = (uint32_t*)(mapping + (size_t)i * bytes);
        b->buffer = wl_shm_pool_create_buffer(pool, (int32_t)((size_t)i * bytes), s->width, s->height, stride,
                                              WL_SHM_FORMAT_XRGB8888);
        wl_buffer_add_listener(b->buffer, &bufferListener, b);
    }
    wl_shm_pool_destroy(pool);
    close(fd);
    return 1;
}

/* A surface over the whole output, configured, and two buffers of its size. */
static int OpenStage(Stage* s)
{
    static const struct wl_registry_listener registryListener = {Global, GlobalRemove};
    static const struct wl_output_listener outputListener = {.geometry = OutputGeometry, .mode = OutputMode};
    *s = (Stage){0};
    s->display = wl_display_connect(NULL);
    if (!s->display)
        return 0;
    wl_registry_add_listener(wl_display_get_registry(s->display), &registryListener, NULL);
    wl_display_roundtrip(s->display);
    if (!compositor || !shm || !output || (!layerShell && !wmBase))
        return 0;
    wl_output_add_listener(output, &outputListener, NULL);
    s->surface = wl_compositor_create_surface(compositor);
    GiveRole(s);
    wl_surface_commit(s->surface);
    while (!s->configured && !s->closed)
        if (wl_display_dispatch(s->display) < 0)
            return 0;
    if (s->width <= 0 || s->height <= 0) {
        s->width = outputWidth;
        s->height = outputHeight;
    }
    return !s->closed && s->width > 0 && s->height > 0 && MakeBuffers(s);
}

/* ---- The replay ------------------------------------------------------------------------ */

/* The touched cells as damage, joined along each row of cells, clipped to the surface. */
static void DamageCells(struct wl_surface* surface, unsigned char* cells, int cellColumns, int cellRows, int width,
                        int height)
{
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
            int x = column << CellShift, top = row << CellShift;
            int right = end << CellShift, bottom = (row + 1) << CellShift;
            wl_surface_damage_buffer(surface, x, top, (right < width ? right : width) - x,
                                     (bottom < height ? bottom : height) - top);
            column = end;
        }
    }
}

static void Commit(Stage* s, Buffer* b)
{
    static const struct wl_callback_listener frameListener = {FrameDone};
    wl_surface_attach(s->surface, b->buffer, 0, 0);
    s->frame = wl_surface_frame(s->surface);
    wl_callback_add_listener(s->frame, &frameListener, s);
    wl_surface_commit(s->surface);
    b->busy = 1;
    wl_display_flush(s->display);
}

/* The compositor has asked for the next frame and let go of a buffer: that buffer, or NULL
 * when it went away. */
static Buffer* NextBuffer(Stage* s)
{
    for (;;) {
        if (!s->frame)
            for (int i = 0; i < BufferCount; ++i)
                if (!s->buffers[i].busy)
                    return &s->buffers[i];
        if (stopping || s->closed || wl_display_dispatch(s->display) < 0)
            return NULL;
    }
}

/* Replays the frames, one per frame callback, and reports on those recorded from FROM on
 * (nanoseconds since the epoch). */
static int Replay(Stage* s, const FloorRun* run)
{
    uint32_t* picture = NoisyPicture(s->width, s->height);
    int cellColumns = (s->width >> CellShift) + 1, cellRows = (s->height >> CellShift) + 1;
    unsigned char* cells = calloc((size_t)cellColumns * cellRows, 1);
    if (!picture || !cells)
        return 0;
    /* The buffers start black and whole. */
    wl_surface_damage_buffer(s->surface, 0, 0, s->width, s->height);
    Commit(s, &s->buffers[0]);

    double start = 0;
    long measured = 0, selfTicks = 0, compositorTicks = 0;
    int measuring = 0;
    for (size_t i = 0; i < run->count; ++i) {
        Buffer* b = NextBuffer(s);
        if (!b)
            break;
        if (!measuring && run->frames[i].stamp >= run->from) {
            measuring = 1;
            start = Now();
            selfTicks = Ticks("self");
            compositorTicks = run->pid ? Ticks(run->pid) : 0;
        }
        for (; b->applied < i; ++b->applied)
            DrawSpots(&run->frames[b->applied], run->oldPlaceKind, b->pixels, (size_t)s->width, picture, s->width,
                      s->height, NULL, 0);
        DrawSpots(&run->frames[i], run->oldPlaceKind, b->pixels, (size_t)s->width, picture, s->width, s->height,
                  cells, cellColumns);
        b->applied = i + 1;
        DamageCells(s->surface, cells, cellColumns, cellRows, s->width, s->height);
        Commit(s, b);
        measured += measuring;
    }
    /* The last frame is the compositor's work too. */
    while (s->frame && !stopping && !s->closed && wl_display_dispatch(s->display) >= 0) {
    }
    double elapsed = Now() - start;
    selfTicks = Ticks("self") - selfTicks;
    compositorTicks = run->pid ? Ticks(run->pid) - compositorTicks : 0;
    fprintf(stderr, "wayland_floor: %ld frames in %.3f s: %.2f per second; ticks %ld, compositor %ld\n", measured,
            elapsed, elapsed > 0 ? (double)measured / elapsed : 0.0, selfTicks, compositorTicks);
    free(picture);
    free(cells);
    return measuring;
}

int main(int argc, char** argv)
{
    FloorRun run;
    const int status = ReadFloorRun(argc, argv, "wayland_floor", "PID", &run);
    if (status != 0)
        return status;
    Stage s;
    if (!OpenStage(&s)) {
        fprintf(stderr, "wayland_floor: needs a Wayland compositor with wl_shm and a surface over an output\n");
        FreeFloorRun(&run);
        return 1;
    }
    StopOnSignals();
    int measured = Replay(&s, &run);
    wl_display_disconnect(s.display);
    FreeFloorRun(&run);
    if (!measured) {
        fprintf(stderr, "wayland_floor: no frame recorded from FROM on\n");
        return 1;
    }
    return 0;
}
