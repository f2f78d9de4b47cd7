/*
 * Makes X11 requests over two connections: a private Xlib one, opened once by Connection, and Qt's
 * xcb one, used for grabs and for waiting on Qt's requests. Xlib calls that name a window run
 * inside Checked, which turns the server's asynchronous errors into a plain result. Those errors
 * land in lastError, which all callers share, so a Checked within another would wipe the outer
 * one's error. DestroyWatcher listens on the private connection through Qt's event loop.
 */
#include "X11Support.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QSocketNotifier>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <xcb/xcb.h>

#include "X11Connection.h"

namespace x11 {
namespace {

// Code of the latest X error, 0 for none; the protocol's error codes start at 1.
int lastError = 0;

// Xlib ignores the value returned; that the handler returns at all is what lets the process go on.
int RecordError(Display*, XErrorEvent* event)
{
    lastError = event->error_code;
    return 0;
}

}  // namespace

// The static is set once, so a null sticks as well: a failed opening is not tried again. The error
// handler belongs to the whole process, not to this display.
Display* Connection()
{
    static Display* display = [] {
        if (!std::getenv("DISPLAY"))
            return static_cast<Display*>(nullptr);
        Display* opened = XOpenDisplay(nullptr);
        // Xlib's own handler ends the process; errors that come late, such as a put to a
        // window its host has just destroyed, are recorded instead.
        if (opened)
            XSetErrorHandler(RecordError);
        return opened;
    }();
    return display;
}

bool Checked(Display* display, const std::function<void()>& requests)
{
    // Errors of earlier requests may still be on their way. This brings them in before lastError
    // is cleared, so that they are not blamed on the requests below.
    XSync(display, False);
    lastError = 0;
    auto previous = XSetErrorHandler(RecordError);
    requests();
    // Xlib buffers requests, and errors arrive later. Without this round trip a failed XMapWindow,
    // which has no reply, would show up only after true had been returned.
    XSync(display, False);
    XSetErrorHandler(previous);
    return lastError == 0;
}

namespace {

// WM_CLASS holds two strings, and only the second, the class, is compared. Xlib allocates both, so
// both are freed, after the comparison.
bool HasClass(Display* display, Window window, const char* className)
{
    XClassHint hint{};
    if (!XGetClassHint(display, window, &hint))
        return false;
    bool match = hint.res_class && std::strcmp(hint.res_class, className) == 0;
    XFree(hint.res_name);
    XFree(hint.res_class);
    return match;
}

// Direct children only, copied so that Xlib's array can be freed here. Empty when the query fails
// or the window has no children.
std::vector<Window> Children(Display* display, Window window)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<Window> result;
    if (XQueryTree(display, window, &root, &parent, &children, &count) && children) {
        result.assign(children, children + count);
        XFree(children);
    }
    return result;
}

// The atoms of an ATOM list property; empty when it is not set.
std::vector<Atom> AtomList(Display* display, Window window, Atom property)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> atoms;
    // The length of 1024 counts 32-bit units, so at most 1024 atoms are read. For format 32 Xlib
    // returns an array of longs even where a long has 64 bits, which is why the data can be read
    // as Atom.
    if (XGetWindowProperty(display, window, property, 0, 1024, False, XA_ATOM, &type, &format, &count, &after,
                           &data) == Success &&
        data && type == XA_ATOM && format == 32) {
        auto* list = reinterpret_cast<Atom*>(data);
        atoms.assign(list, list + count);
    }
    // Xlib can hand back a buffer even when the type is wrong or the list is empty, so it is freed
    // whether or not it was used.
    if (data)
        XFree(data);
    return atoms;
}

}  // namespace

bool Available() { return Connection() != nullptr; }

bool WindowExists(WindowId window)
{
    Display* display = Connection();
    if (!display || window == 0)
        return false;
    XWindowAttributes attributes;
    Status status = 0;
    // An id that names no window raises BadWindow as well as giving status 0; Checked keeps that
    // error from reaching Xlib's default handler.
    bool clean = Checked(display, [&] { status = XGetWindowAttributes(display, window, &attributes); });
    return clean && status != 0;
}

bool WindowRect(WindowId window, TRect& rect)
{
    Display* display = Connection();
    if (!display || window == 0)
        return false;
    XWindowAttributes attributes{};
    Window child = 0;
    int x = 0, y = 0;
    Status status = 0;
    Bool translated = False;
    bool clean = Checked(display, [&] {
        status = XGetWindowAttributes(display, window, &attributes);
        // Translating against the window's own root keeps both windows on one screen, without
        // which the call returns False.
        if (status)
            translated = XTranslateCoordinates(display, window, attributes.root, 0, 0, &x, &y, &child);
    });
    if (!clean || !status || !translated)
        return false;
    // The translated point is the corner inside the border, and width and height leave the border
    // out. With x 100, width 300 and border 2 the rectangle runs from 98 to 402.
    int border = attributes.border_width;
    rect = TRect(x - border, y - border, x + attributes.width + border, y + attributes.height + border);
    return true;
}

bool MapWindow(WindowId window)
{
    Display* display = Connection();
    return display && window != 0 && Checked(display, [&] { XMapWindow(display, window); });
}

bool PointerPosition(TPoint& point)
{
    Display* display = Connection();
    if (!display)
        return false;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned mask = 0;
    // False when the pointer is on another screen than this root; point is then left untouched.
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &winX, &winY, &mask))
        return false;
    point = TPoint{rootX, rootY};
    return true;
}

WindowId FindClientByClass(const char* className)
{
    Display* display = Connection();
    if (!display)
        return 0;
    WindowId found = 0;
    // The result of Checked is dropped on purpose: a window may vanish between the tree query and
    // the class query, and that error must not spoil a match found elsewhere.
    Checked(display, [&] {
        for (Window top : Children(display, DefaultRootWindow(display))) {
            if (HasClass(display, top, className)) {
                found = top;
                return;
            }
            // Window managers put clients into frames: look one level down.
            for (Window client : Children(display, top))
                if (HasClass(display, client, className)) {
                    found = client;
                    return;
                }
        }
    });
    return found;
}

void SetClassHint(WindowId window, const char* name, const char* className)
{
    Display* display = Connection();
    if (!display || window == 0)
        return;
    XClassHint hint{const_cast<char*>(name), const_cast<char*>(className)};
    Checked(display, [&] { XSetClassHint(display, window, &hint); });
}

void SetSkipTaskbar(WindowId window)
{
    Display* display = Connection();
    if (!display || window == 0)
        return;
    // False makes the server create an atom it does not know yet, so the names work even before a
    // window manager has used them.
    Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    Atom skipTaskbar = XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False);
    Atom skipPager = XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False);
    Checked(display, [&] {
        // A window manager takes the request; without one the property itself is what counts.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = state;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1;  // add
        event.xclient.data.l[1] = static_cast<long>(skipTaskbar);
        event.xclient.data.l[2] = static_cast<long>(skipPager);
        // Source indication of the window manager specification: 1 means a normal application.
        event.xclient.data.l[3] = 1;
        // These masks deliver the event to the client that has them selected on the root, which is
        // how a window manager listens for such requests.
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        // The property is replaced as a whole below, so the present states are read first and only
        // missing ones appended. A second call finds both and adds nothing.
        std::vector<Atom> atoms = AtomList(display, window, state);
        for (Atom wanted : {skipTaskbar, skipPager})
            if (std::find(atoms.begin(), atoms.end(), wanted) == atoms.end())
                atoms.push_back(wanted);
        XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
    });
}

namespace {

// Null without a QGuiApplication or on a platform other than X11. The connection stays Qt's and
// must not be closed here.
xcb_connection_t* QtConnection()
{
    auto* native = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return native ? native->connection() : nullptr;
}

const char* GrabStatusText(uint8_t status)
{
    switch (status) {
    case XCB_GRAB_STATUS_ALREADY_GRABBED:
        return "another client holds it";
    case XCB_GRAB_STATUS_FROZEN:
        return "another client has frozen it";
    case XCB_GRAB_STATUS_NOT_VIEWABLE:
        return "the window is not viewable";
    case XCB_GRAB_STATUS_INVALID_TIME:
        return "the request came too late";
    default:
        return "the X server refused";
    }
}

// One grab's answer; why names the device and the reason when it was not had.
bool Granted(const uint8_t* status, const char* device, std::string& why)
{
    // A null status means that no reply came, as after an X error on the request. On success why
    // keeps its old text.
    if (status && *status == XCB_GRAB_STATUS_SUCCESS)
        return true;
    why = std::string(device) + ": " + (status ? GrabStatusText(*status) : "no answer from the X server");
    return false;
}

}  // namespace

void SyncQtConnection()
{
    // The server handles one connection's requests in order, so the reply to this cheap query
    // proves that all earlier ones are done. Its content is of no interest.
    if (xcb_connection_t* connection = QtConnection())
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// Grabs belong to the connection that makes them, so they go through Qt's: its windows
// must go on getting their events.
GrabResult GrabInput(WindowId window, std::string& why)
{
    xcb_connection_t* connection = QtConnection();
    if (!connection) {
        why = "Qt does not run on X11";
        return GrabResult::NoX11;
    }
    xcb_window_t target = static_cast<xcb_window_t>(window);
    if (target == 0)
        target = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;

    // The 1 is owner_events: events for this client's windows are reported to them as usual.
    // Asynchronous modes keep the devices from freezing during the grab.
    auto keyboardCookie = xcb_grab_keyboard(connection, 1, target, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                                            XCB_GRAB_MODE_ASYNC);
    auto* keyboard = xcb_grab_keyboard_reply(connection, keyboardCookie, nullptr);
    bool keyboardHeld = Granted(keyboard ? &keyboard->status : nullptr, "keyboard", why);
    std::free(keyboard);
    if (!keyboardHeld)
        return GrabResult::Busy;

    const uint16_t events = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                            XCB_EVENT_MASK_POINTER_MOTION;
    auto pointerCookie = xcb_grab_pointer(connection, 1, target, events, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                          XCB_NONE, XCB_NONE, XCB_CURRENT_TIME);
    auto* pointer = xcb_grab_pointer_reply(connection, pointerCookie, nullptr);
    bool pointerHeld = Granted(pointer ? &pointer->status : nullptr, "pointer", why);
    std::free(pointer);
    if (!pointerHeld) {
        // Both devices or neither: a keyboard kept after a failed pointer grab would lock out
        // other clients although Busy is returned. No reply follows an ungrab, so it must be
        // flushed out.
        xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
        xcb_flush(connection);
        return GrabResult::Busy;
    }
    return GrabResult::Held;
}

void RaiseWindow(WindowId window)
{
    Display* display = Connection();
    if (display && window != 0)
        Checked(display, [&] { XRaiseWindow(display, window); });
}

bool GetScreenSaver(ScreenSaverSettings& settings)
{
    Display* display = Connection();
    if (!display)
        return false;
    // Names no window that could be gone, so it runs without Checked.
    XGetScreenSaver(display, &settings.timeout, &settings.interval, &settings.preferBlanking,
                    &settings.allowExposures);
    return true;
}

bool SetScreenSaver(const ScreenSaverSettings& settings)
{
    Display* display = Connection();
    // Checked matters here because the server answers values out of range with BadValue, which
    // then becomes false.
    return display && Checked(display, [&] {
        XSetScreenSaver(display, settings.timeout, settings.interval, settings.preferBlanking,
                        settings.allowExposures);
    });
}

// Without a display the watcher stays idle and onGone is never called.
DestroyWatcher::DestroyWatcher(WindowId window, std::function<void()> onGone, QObject* parent)
    : QObject(parent), window_(window), onGone_(std::move(onGone))
{
    Display* display = Connection();
    if (!display)
        return;
    Checked(display, [&] { XSelectInput(display, window_, StructureNotifyMask); });
    // The private connection is not read by Qt, so its socket has to wake the event loop. The
    // notifier is a child and ends with the watcher.
    auto* notifier = new QSocketNotifier(ConnectionNumber(display), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &DestroyWatcher::Drain);
}

void DestroyWatcher::Drain()
{
    Display* display = Connection();
    // XPending also counts events already in Xlib's queue, which the socket would not announce
    // again, so the loop runs until none is left.
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == window_ && onGone_) {
            // Emptied before the call, so that onGone runs once even if Drain is entered again
            // meanwhile. A moved-from std::function need not be empty, hence the explicit null.
            auto gone = std::move(onGone_);
            onGone_ = nullptr;
            gone();
        }
    }
}

}  // namespace x11
