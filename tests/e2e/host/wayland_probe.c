/* The tests' Wayland client. "keys SECONDS": a window of its own that prints "ready" once it
 * is shown and then a line "key CODE" for every key pressed on it, for that many seconds
 * ("focus": it has the keyboard). "move DX DY": moves the seat's pointer by that many
 * pixels, through a virtual pointer. "click": presses and releases the left button. */
#include <linux/input-event-codes.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

/* Talks to the compositor in one of two modes: a small window that reports keyboard events as text
   lines, or one virtual pointer action. The registry round trip in main fills the globals below
   through Global, and Keys and Pointer use them afterwards, so that round trip has to come first.
   Callbacks run only while a dispatch or round trip call is in progress, on the one thread, so the
   shared state needs no locking. Each output line is flushed at once, so that a reader on a pipe
   sees it without delay. */
static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct wl_seat* seat;
static struct xdg_wm_base* wmBase;
static struct zwlr_virtual_pointer_manager_v1* pointerManager;

/* The first seat is kept. The versions asked for decide which requests and events exist: version 3
   of the seat is the lowest that has the keyboard release Capabilities uses. Raising a version can
   bring events for which the listener tables need an entry. */
static void Global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    (void)data;
    (void)version;
    if (strcmp(interface, wl_compositor_interface.name) == 0)
        compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 4);
    else if (strcmp(interface, wl_shm_interface.name) == 0)
        shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
    else if (strcmp(interface, wl_seat_interface.name) == 0 && !seat)
        seat = wl_registry_bind(registry, name, &wl_seat_interface, 3);
    else if (strcmp(interface, xdg_wm_base_interface.name) == 0)
        wmBase = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
    else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        pointerManager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
}

/* Does nothing but has to exist: libwayland aborts when an event meets an empty listener entry.
   The other empty handlers are here for the same reason. */
static void GlobalRemove(void* data, struct wl_registry* registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static void Ping(void* data, struct xdg_wm_base* base, uint32_t serial)
{
    (void)data;
    /* The answer must carry the ping's serial; a client that stays silent may be treated as hung. */
    xdg_wm_base_pong(base, serial);
}

/* Set by Configure and awaited in Keys: xdg-shell forbids attaching a buffer before the first
   configure is acknowledged. */
static int configured;
static void Configure(void* data, struct xdg_surface* surface, uint32_t serial)
{
    (void)data;
    xdg_surface_ack_configure(surface, serial);
    configured = 1;
}

/* The suggested size is ignored; the window keeps the size of its buffer. */
static void ToplevelConfigure(void* d, struct xdg_toplevel* t, int32_t w, int32_t h, struct wl_array* s)
{
    (void)d, (void)t, (void)w, (void)h, (void)s;
}
/* A request to close is ignored too: the window lives until its time is up. */
static void ToplevelClose(void* d, struct xdg_toplevel* t) { (void)d, (void)t; }
static void ToplevelBounds(void* d, struct xdg_toplevel* t, int32_t w, int32_t h) { (void)d, (void)t, (void)w, (void)h; }
static void ToplevelCapabilities(void* d, struct xdg_toplevel* t, struct wl_array* a) { (void)d, (void)t, (void)a; }

static void Keymap(void* d, struct wl_keyboard* k, uint32_t f, int fd, uint32_t s)
{
    (void)d, (void)k, (void)f, (void)s;
    /* The descriptor belongs to the client once received, so it is closed even though the keymap
       is not used; otherwise each new keymap would leak one. */
    close(fd);
}
static void Enter(void* d, struct wl_keyboard* k, uint32_t s, struct wl_surface* w, struct wl_array* a)
{
    (void)d, (void)k, (void)s, (void)w, (void)a;
    printf("focus\n");
    fflush(stdout);
}
static void Leave(void* d, struct wl_keyboard* k, uint32_t s, struct wl_surface* w) { (void)d, (void)k, (void)s, (void)w; }
/* Prints the raw key code, without applying a keymap. Releases are dropped, so one press and
   release gives one line. */
static void Key(void* d, struct wl_keyboard* k, uint32_t s, uint32_t t, uint32_t key, uint32_t state)
{
    (void)d, (void)k, (void)s, (void)t;
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED) {
        printf("key %u\n", key);
        fflush(stdout);
    }
}
static void Modifiers(void* d, struct wl_keyboard* k, uint32_t s, uint32_t a, uint32_t b, uint32_t c, uint32_t g)
{
    (void)d, (void)k, (void)s, (void)a, (void)b, (void)c, (void)g;
}
static void Repeat(void* d, struct wl_keyboard* k, int32_t r, int32_t delay) { (void)d, (void)k, (void)r, (void)delay; }

/* The seat has a keyboard only while a virtual one (wtype) exists: ours is asked for when it
 * comes and let go when it goes. */
static struct wl_keyboard* keyboard;
/* The event carries the full set of capabilities, not a change, so it is compared with the
   keyboard already held: a repeated event neither asks for a second keyboard nor releases one
   twice. */
static void Capabilities(void* d, struct wl_seat* s, uint32_t capabilities)
{
    /* Static because libwayland keeps the pointer to the table rather than a copy; it must outlive
       this call. */
    static const struct wl_keyboard_listener keyboardListener = {Keymap, Enter, Leave, Key, Modifiers, Repeat};
    (void)d;
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !keyboard) {
        keyboard = wl_seat_get_keyboard(s);
        wl_keyboard_add_listener(keyboard, &keyboardListener, NULL);
    } else if (!(capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && keyboard) {
        wl_keyboard_release(keyboard);
        /* Cleared so that the next keyboard to appear is asked for again. */
        keyboard = NULL;
    }
}
static void SeatName(void* d, struct wl_seat* s, const char* name) { (void)d, (void)s, (void)name; }

static struct wl_buffer* GreyBuffer(int width, int height)
{
    /* Four bytes per pixel: 200 x 200 gives a stride of 800 and a size of 160000 bytes. */
    int stride = width * 4, size = stride * height;
    int fd = memfd_create("probe", MFD_CLOEXEC);
    /* The new file is empty; it needs its full length before the mapping is written, or the write
       would raise SIGBUS. */
    if (fd < 0 || ftruncate(fd, size) != 0)
        exit(1);
    unsigned char* pixels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    /* The same value in each byte gives grey 0x808080; the fourth byte is ignored in XRGB. */
    memset(pixels, 0x80, size);
    struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
    struct wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    /* The buffer keeps the pool's memory alive on the server, and libwayland duplicated the
       descriptor when the request was queued, so both can go now. */
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

static int Keys(struct wl_display* display, int seconds)
{
    static const struct xdg_wm_base_listener baseListener = {Ping};
    static const struct xdg_surface_listener surfaceListener = {Configure};
    static const struct xdg_toplevel_listener toplevelListener = {ToplevelConfigure, ToplevelClose, ToplevelBounds,
                                                                         ToplevelCapabilities};
    static const struct wl_seat_listener seatListener = {Capabilities, SeatName};
    /* Listeners are added before anything more is dispatched: events for an object without one are
       dropped, and the seat reports its capabilities again only when they change. */
    xdg_wm_base_add_listener(wmBase, &baseListener, NULL);
    wl_seat_add_listener(seat, &seatListener, NULL);
    struct wl_surface* surface = wl_compositor_create_surface(compositor);
    struct xdg_surface* xdgSurface = xdg_wm_base_get_xdg_surface(wmBase, surface);
    xdg_surface_add_listener(xdgSurface, &surfaceListener, NULL);
    struct xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdgSurface);
    xdg_toplevel_add_listener(toplevel, &toplevelListener, NULL);
    xdg_toplevel_set_title(toplevel, "probe");
    /* This first commit has no buffer on purpose: it asks the compositor for the initial
       configure. */
    wl_surface_commit(surface);
    while (!configured)
        if (wl_display_dispatch(display) < 0)
            return 1;
    wl_surface_attach(surface, GreyBuffer(200, 200), 0, 0);
    wl_surface_commit(surface);
    /* Waits until the compositor has handled the commit, so that "ready" is not printed ahead of
       it. */
    wl_display_roundtrip(display);
    printf("ready\n");
    fflush(stdout);
    /* Whole seconds: started at 10.9 with 5 seconds, the loop ends at 15.0, after 4.1. */
    time_t end = time(NULL) + seconds;
    struct pollfd watched = {wl_display_get_fd(display), POLLIN, 0};
    while (time(NULL) < end) {
        /* poll sends nothing itself, so queued requests such as a pong or the request for a
           keyboard go out here. */
        wl_display_flush(display);
        /* The 100 ms limit lets the loop check the clock when no events come; dispatch is called
           only with input waiting, as it could block otherwise. */
        if (poll(&watched, 1, 100) > 0 && wl_display_dispatch(display) < 0)
            return 1;
    }
    return 0;
}

static int Pointer(struct wl_display* display, int argc, char** argv)
{
    if (!pointerManager)
        return 1;
    struct zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointerManager, seat);
    /* The seat has a pointer only while a device gives it one: the clients ask for theirs
     * when it comes, and need a moment before they hear of its movements. */
    wl_display_roundtrip(display);
    usleep(300 * 1000);
    if (strcmp(argv[1], "move") == 0 && argc == 4) {
        /* The motion is relative, in 24.8 fixed point: 5 pixels are sent as 1280. */
        zwlr_virtual_pointer_v1_motion(pointer, 0, wl_fixed_from_int(atoi(argv[2])), wl_fixed_from_int(atoi(argv[3])));
    } else {
        zwlr_virtual_pointer_v1_button(pointer, 0, BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
        /* Press and release go in separate frames, so that they count as two successive events,
           with times 0 and 1 ms. */
        zwlr_virtual_pointer_v1_frame(pointer);
        zwlr_virtual_pointer_v1_button(pointer, 1, BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
    }
    zwlr_virtual_pointer_v1_frame(pointer);
    int failed = wl_display_roundtrip(display) < 0;
    /* The device stays a moment longer, so that clients can handle the event before the seat may
       lose its pointer. */
    usleep(300 * 1000);
    zwlr_virtual_pointer_v1_destroy(pointer);
    /* The last round trip makes sure the removal is handled before the process exits. */
    return failed || wl_display_roundtrip(display) < 0;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: wayland_probe keys SECONDS | move DX DY | click\n");
        return 2;
    }
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "wayland_probe: no compositor\n");
        return 1;
    }
    static const struct wl_registry_listener registryListener = {Global, GlobalRemove};
    wl_registry_add_listener(wl_display_get_registry(display), &registryListener, NULL);
    /* Returns once the globals announced so far have gone through Global. */
    wl_display_roundtrip(display);
    if (strcmp(argv[1], "keys") == 0 && argc == 3)
        return Keys(display, atoi(argv[2]));
    return Pointer(display, argc, argv);
}
