/*
 * Turns the events of one Wayland seat into calls on a WaylandInputSink. The seat's capabilities
 * event creates and releases the keyboard and the pointer, whose listeners get the WaylandInput as
 * their user data. A keymap event builds the xkb state, modifier events keep it current and key
 * events are read through it, so what a key means depends on the events before it. Pointer motion
 * names no surface, so the one given on entering is remembered until the pointer leaves or its
 * device goes.
 */
#include "WaylandInput.h"

#include <QChar>
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

namespace {

WaylandInput& InputOf(void* data) { return *static_cast<WaylandInput*>(data); }

// Qt's key for a key symbol: the keys of editing and moving by name, a character by itself
// (letters as capitals, as Qt names them), anything else unknown (it still dismisses the show).
int QtKey(xkb_keysym_t symbol)
{
    // Searched before the conversion to a character, because xkb gives some of these symbols a
    // code too: Delete converts to 0x7F and would pass the range test below as a character.
    static const std::pair<xkb_keysym_t, int> named[] = {
        {XKB_KEY_Return, Qt::Key_Return},     {XKB_KEY_KP_Enter, Qt::Key_Enter},
        {XKB_KEY_Escape, Qt::Key_Escape},     {XKB_KEY_BackSpace, Qt::Key_Backspace},
        {XKB_KEY_Tab, Qt::Key_Tab},           {XKB_KEY_ISO_Left_Tab, Qt::Key_Backtab},
        {XKB_KEY_Delete, Qt::Key_Delete},     {XKB_KEY_Left, Qt::Key_Left},
        {XKB_KEY_Right, Qt::Key_Right},       {XKB_KEY_Up, Qt::Key_Up},
        {XKB_KEY_Down, Qt::Key_Down},         {XKB_KEY_Home, Qt::Key_Home},
        {XKB_KEY_End, Qt::Key_End},           {XKB_KEY_space, Qt::Key_Space},
        {XKB_KEY_Shift_L, Qt::Key_Shift},     {XKB_KEY_Shift_R, Qt::Key_Shift},
        {XKB_KEY_Control_L, Qt::Key_Control}, {XKB_KEY_Control_R, Qt::Key_Control},
        {XKB_KEY_Alt_L, Qt::Key_Alt},         {XKB_KEY_Alt_R, Qt::Key_Alt},
        {XKB_KEY_Super_L, Qt::Key_Meta},      {XKB_KEY_Super_R, Qt::Key_Meta},
    };
    for (const auto& [sym, key] : named)
        if (sym == symbol)
            return key;
    // The symbol of a small a converts to 0x61 and is raised to 0x41, which is Qt::Key_A. A symbol
    // without a character converts to 0 and ends as unknown.
    const std::uint32_t code = xkb_keysym_to_utf32(symbol);
    if (code > 0x20 && code < 0x110000)
        return static_cast<int>(QChar::toUpper(static_cast<char32_t>(code)));
    return Qt::Key_unknown;
}

// Side buttons and codes not listed all become ExtraButton1, so a press of an unusual button still
// reaches the sink.
Qt::MouseButton QtButton(std::uint32_t button)
{
    switch (button) {
    case BTN_LEFT:
        return Qt::LeftButton;
    case BTN_RIGHT:
        return Qt::RightButton;
    case BTN_MIDDLE:
        return Qt::MiddleButton;
    default:
        return Qt::ExtraButton1;
    }
}

// The pointer is hidden over the show, as the saver hides it on X11.
void PointerEnter(void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface* surface, wl_fixed_t x,
                  wl_fixed_t y);
// Declared ahead because the bodies need WaylandInputAccess, which has to stand outside the
// unnamed namespace to be the friend that WaylandInput names.
void PointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface*);
void PointerMotion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y);
void PointerButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button, std::uint32_t state);
// libwayland aborts when an event arrives for a null listener entry, so events of no interest
// still need an empty function.
void PointerAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void PointerFrame(void*, wl_pointer*) {}
void PointerAxisSource(void*, wl_pointer*, std::uint32_t) {}
void PointerAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void PointerAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
void PointerAxisValue120(void*, wl_pointer*, std::uint32_t, std::int32_t) {}

void KeyboardEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void KeyboardLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
// Wayland leaves the repeating of a held key to the client; the rate and delay are dropped here,
// and no repeats are made in their place.
void KeyboardRepeat(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

}  // namespace

// The sink is reached through the input's user data; the listeners are file-static friends
// in all but name, so they go through these two.
struct WaylandInputAccess {
    static WaylandInputSink& Sink(void* data) { return InputOf(data).sink_; }
    // A reference to the pointer itself, so that entering can set it and leaving can clear it.
    static wl_surface*& Focus(void* data) { return InputOf(data).pointerFocus_; }
};

namespace {

void PointerEnter(void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface* surface, wl_fixed_t x,
                  wl_fixed_t y)
{
    // The compositor takes a cursor only with the serial of the latest enter event, so it is
    // hidden anew on each entry; a null surface means no cursor.
    wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
    WaylandInputAccess::Focus(data) = surface;
    WaylandInputAccess::Sink(data).PointerAt(surface, wl_fixed_to_double(x), wl_fixed_to_double(y), true);
}

// The sink is not told; with the focus cleared, a motion that comes without a new enter is
// dropped.
void PointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface*) { WaylandInputAccess::Focus(data) = nullptr; }

void PointerMotion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y)
{
    if (wl_surface* surface = WaylandInputAccess::Focus(data))
        WaylandInputAccess::Sink(data).PointerAt(surface, wl_fixed_to_double(x), wl_fixed_to_double(y), false);
}

void PointerButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button, std::uint32_t state)
{
    WaylandInputAccess::Sink(data).PointerButton(QtButton(button), state == WL_POINTER_BUTTON_STATE_PRESSED);
}

}  // namespace

// No device is asked for here: the seat's first capabilities event does that. With a null seat the
// object stays silent. The sink is kept by reference and must outlive this object.
WaylandInput::WaylandInput(wl_seat* seat, WaylandInputSink& sink) : sink_(sink), seat_(seat)
{
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    static const wl_seat_listener listener{Capabilities, [](void*, wl_seat*, const char*) {}};
    if (seat_)
        wl_seat_add_listener(seat_, &listener, this);
}

WaylandInput::~WaylandInput()
{
    // The devices go first, so that none of their events can reach an object whose xkb state is
    // gone. The seat is not released here.
    ReleaseDevices();
    xkb_state_unref(state_);
    xkb_keymap_unref(keymap_);
    xkb_context_unref(context_);
}

void WaylandInput::ReleaseDevices()
{
    if (keyboard_)
        wl_keyboard_release(keyboard_);
    if (pointer_)
        wl_pointer_release(pointer_);
    keyboard_ = nullptr;
    pointer_ = nullptr;
    pointerFocus_ = nullptr;
}

// Devices come and go (a virtual keyboard or pointer, a mouse plugged in): a seat that lost
// one makes our object of it inert, and a new one is asked for when it comes back.
void WaylandInput::Capabilities(void* data, wl_seat* seat, std::uint32_t capabilities)
{
    // The event carries the whole set and not a change. With a keyboard already held, a set of
    // keyboard and pointer creates just the pointer.
    WaylandInput& input = InputOf(data);
    if (!(capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && input.keyboard_) {
        wl_keyboard_release(input.keyboard_);
        input.keyboard_ = nullptr;
    }
    if (!(capabilities & WL_SEAT_CAPABILITY_POINTER) && input.pointer_) {
        wl_pointer_release(input.pointer_);
        input.pointer_ = nullptr;
        input.pointerFocus_ = nullptr;
    }
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !input.keyboard_) {
        // Static because libwayland keeps the address of the table and not a copy of it.
        static const wl_keyboard_listener listener{Keymap,   KeyboardEnter, KeyboardLeave,
                                                   KeyEvent, Modifiers,     KeyboardRepeat};
        input.keyboard_ = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(input.keyboard_, &listener, &input);
    }
    if ((capabilities & WL_SEAT_CAPABILITY_POINTER) && !input.pointer_) {
        static const wl_pointer_listener listener{
            PointerEnter, PointerLeave,      PointerMotion,   PointerButton,       PointerAxis,
            PointerFrame, PointerAxisSource, PointerAxisStop, PointerAxisDiscrete, PointerAxisValue120};
        input.pointer_ = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(input.pointer_, &listener, &input);
    }
}

void WaylandInput::Keymap(void* data, wl_keyboard*, std::uint32_t format, int fd, std::uint32_t size)
{
    WaylandInput& input = InputOf(data);
    // Mapped private, as the protocol lets a compositor refuse a shared mapping. A format other
    // than xkb's takes the same way out as a failed mapping.
    void* text =
        format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
    // The descriptor is ours to close on every path; a mapping stays valid without it.
    close(fd);
    if (text == MAP_FAILED)
        return;
    xkb_keymap* keymap = xkb_keymap_new_from_string(input.context_, static_cast<const char*>(text),
                                                    XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(text, size);
    // A keymap that does not compile leaves the former one and its state in use.
    if (!keymap)
        return;
    xkb_state_unref(input.state_);
    xkb_keymap_unref(input.keymap_);
    input.keymap_ = keymap;
    // The state holds its own reference to the keymap and starts with no modifier active, until
    // the next modifiers event.
    input.state_ = xkb_state_new(keymap);
}

// Without a keymap a key still counts: it dismisses the show.
void WaylandInput::KeyEvent(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
                            std::uint32_t state)
{
    WaylandInput& input = InputOf(data);
    const bool pressed = state == WL_KEYBOARD_KEY_STATE_PRESSED;
    if (!input.state_) {
        input.sink_.Key(Qt::Key_unknown, Qt::NoModifier, QString(), pressed);
        return;
    }
    const xkb_keycode_t code = key + 8;  // evdev codes, as xkb counts them
    char utf8[16] = {};
    xkb_state_key_get_utf8(input.state_, code, utf8, sizeof utf8);
    // The symbol follows the modifiers: in usual keymaps Shift with Tab gives ISO_Left_Tab, hence
    // Key_Backtab. A key that yields several symbols gives none here and becomes unknown, though
    // its text is still passed on.
    input.sink_.Key(QtKey(xkb_state_key_get_one_sym(input.state_, code)), input.ActiveModifiers(),
                    QString::fromUtf8(utf8), pressed);
}

void WaylandInput::Modifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
                             std::uint32_t locked, std::uint32_t group)
{
    WaylandInput& input = InputOf(data);
    // The masks sent by the compositor are the one source of the modifier state; key events are
    // not fed into it as well. The group goes in as the locked layout.
    if (input.state_)
        xkb_state_update_mask(input.state_, depressed, latched, locked, 0, 0, group);
}

// Needs a state_, which KeyEvent has checked before it calls this.
Qt::KeyboardModifiers WaylandInput::ActiveModifiers() const
{
    Qt::KeyboardModifiers modifiers;
    const std::pair<const char*, Qt::KeyboardModifier> names[] = {{XKB_MOD_NAME_SHIFT, Qt::ShiftModifier},
                                                                  {XKB_MOD_NAME_CTRL, Qt::ControlModifier},
                                                                  {XKB_MOD_NAME_ALT, Qt::AltModifier},
                                                                  {XKB_MOD_NAME_LOGO, Qt::MetaModifier}};
    // The answer is 1 for active, 0 for inactive and -1 for a name the keymap lacks, so a plain
    // truth test would take an absent modifier for a held one.
    for (const auto& [name, modifier] : names)
        if (xkb_state_mod_name_is_active(state_, name, XKB_STATE_MODS_EFFECTIVE) > 0)
            modifiers |= modifier;
    return modifiers;
}
