// The seat's keyboard and pointer on our Wayland connection, turned into what Qt's events
// carry (keys with their text through the seat's own keymap, device pixels of a surface), for
// a sink that hands them on to the windows.
#pragma once

#include <QString>
#include <Qt>
#include <cstdint>
#include <memory>

struct wl_keyboard;
struct wl_pointer;
struct wl_seat;
struct wl_surface;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

class WaylandInputSink {
public:
    virtual ~WaylandInputSink() = default;
    // The pointer is at (x, y) of the surface, in its own units; entered: it has just come in.
    virtual void PointerAt(wl_surface* surface, double x, double y, bool entered) = 0;
    virtual void PointerButton(Qt::MouseButton button, bool pressed) = 0;
    virtual void Key(int key, Qt::KeyboardModifiers modifiers, const QString& text, bool pressed) = 0;
};

class WaylandInput {
public:
    WaylandInput(wl_seat* seat, WaylandInputSink& sink);
    ~WaylandInput();
    WaylandInput(const WaylandInput&) = delete;
    WaylandInput& operator=(const WaylandInput&) = delete;

private:
    static void Capabilities(void* data, wl_seat* seat, std::uint32_t capabilities);
    static void Keymap(void* data, wl_keyboard* keyboard, std::uint32_t format, int fd, std::uint32_t size);
    static void KeyEvent(void* data, wl_keyboard* keyboard, std::uint32_t serial, std::uint32_t time, std::uint32_t key,
                         std::uint32_t state);
    static void Modifiers(void* data, wl_keyboard* keyboard, std::uint32_t serial, std::uint32_t depressed,
                          std::uint32_t latched, std::uint32_t locked, std::uint32_t group);
    Qt::KeyboardModifiers ActiveModifiers() const;
    void ReleaseDevices();

    friend struct WaylandInputAccess;
    WaylandInputSink& sink_;
    wl_seat* seat_;
    wl_keyboard* keyboard_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    wl_surface* pointerFocus_ = nullptr;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
};
