// A form drawn on as the show draws (tiles copied from a picture, places put back with
// fills, partly outside the window) and presented after each step. After every step it
// reads the window back from the X server and counts the pixels that differ from the form's
// own image; halfway a window covers the form and goes, so that the exposure is answered too.
// With a window id it lives inside that window, as a preview does.
// Prints "shared memory: yes|no; steps: N; differing pixels: D; late steps: L", where a late
// step is one whose pixels reached the window only after the step had been presented.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <xcb/xcb.h>

#include "Forms.h"

namespace {

constexpr int Width = 300;
constexpr int Height = 200;
constexpr int Steps = 40;

void Settle(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

QImage Picture()
{
    QImage picture(Width, Height, QImage::Format_RGB32);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            picture.setPixel(x, y, qRgb((x * 7 + y) & 0xFF, (y * 13) & 0xFF, (x * y) & 0xFF));
    return picture;
}

// A step of the show's kind: tiles drawn from the picture, places filled, some at the edges.
void DrawStep(TCanvas* view, TCanvas* picture, std::mt19937& random)
{
    std::uniform_int_distribution<int> x(-40, Width), y(-40, Height), size(1, 60), colour(0, 0xFFFFFF);
    for (int i = 0; i < 25; ++i) {
        const int left = x(random), top = y(random), w = size(random), h = size(random);
        if (i % 3 == 0) {
            view->Brush.Color = TColor(colour(random));
            view->FillRect(TRect(left, top, left + w, top + h));
        } else {
            const int sx = std::abs(left) % (Width - w), sy = std::abs(top) % (Height - h);
            view->CopyRect(TRect(left, top, left + w, top + h), picture, TRect(sx, sy, sx + w, sy + h));
        }
    }
}

void Sync(xcb_connection_t* connection) { std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); }

// A window over most of the form, shown and taken away again; left and top in parent's terms.
void Cover(xcb_connection_t* connection, xcb_window_t parent, int left, int top)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t cover = xcb_generate_id(connection);
    const uint32_t values[] = {0x00FF00, 1};  // background pixel, override redirect
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, cover, parent, int16_t(left), int16_t(top), Width - 20,
                      Height - 20, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(connection, cover);
    Sync(connection);
    Settle(100);
    xcb_destroy_window(connection, cover);
    Sync(connection);
}

long DifferingPixels(xcb_connection_t* connection, xcb_window_t window, const QImage& expected)
{
    xcb_get_image_reply_t* shown = xcb_get_image_reply(
        connection, xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, Width, Height, ~0u), nullptr);
    if (!shown || xcb_get_image_data_length(shown) < Width * Height * 4) {
        std::free(shown);
        return long(Width) * Height;
    }
    const uint8_t* data = xcb_get_image_data(shown);
    long differing = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, data + (std::size_t(y) * Width + x) * 4, 4);
            differing += (pixel & 0xFFFFFF) != (expected.pixel(x, y) & 0xFFFFFF);
        }
    std::free(shown);
    return differing;
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    const unsigned long host = argc > 1 ? std::strtoul(argv[1], nullptr, 0) : 0;
    QApplication qt(argc, argv);
    TApplication application;
    auto* form = new TForm(Application);
    form->SetBorderStyle(bsNone);
    form->SetBounds(host ? 0 : 20, host ? 0 : 30, Width, Height);
    if (host)
        form->SetParentWindow(host);
    form->Show();
    Settle(300);

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    QImage picture = Picture();
    TCanvas pictureCanvas(&picture);
    std::mt19937 random(2024);
    long differing = 0;
    int late = 0;
    for (int step = 0; step < Steps; ++step) {
        DrawStep(form->Canvas(), &pictureCanvas, random);
        form->PresentChanges();
        if (step == Steps / 2) {
            if (host)
                Cover(connection, xcb_window_t(host), 10, 10);
            else
                Cover(connection, root, form->Left() + 10, form->Top() + 10);
            Settle(200);
        }
        // Drawing waits until the server has read what was presented: then it must show.
        const QImage& expected = *form->Canvas()->Target();
        long now = DifferingPixels(connection, xcb_window_t(form->Handle()), expected);
        for (int wait = 0; now != 0 && wait < 20; ++wait) {  // the path through Qt paints later
            Settle(50);
            now = DifferingPixels(connection, xcb_window_t(form->Handle()), expected);
            late += wait == 0;
        }
        differing += now;
    }
    std::printf("shared memory: %s; steps: %d; differing pixels: %ld; late steps: %d\n",
                form->testAttribute(Qt::WA_PaintOnScreen) ? "yes" : "no", Steps, differing, late);
    xcb_disconnect(connection);
    return 0;
}
