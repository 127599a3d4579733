// editorhost: opens a VST 2 plug-in's editor in a window of its own on the X display, as a host
// does (effEditGetRect, effEditOpen with the window, effEditIdle, effEditClose), and can click in
// it and write what it shows as a PNG.
//   editorhost PLUGIN.so [--seconds S] [--click X Y]... [--png OUT.png]
// Clicks are real pointer events (XTest), a quarter second apart; the picture is taken at the end.

#include <cairo.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tools/vsthost/PluginHost.h"

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

int usage() {
    fprintf(stderr, "usage: editorhost PLUGIN.so [--seconds S] [--click X Y]... [--png OUT.png]\n");
    return 2;
}

bool writeWindowPng(Display* d, Window w, int width, int height, const char* path) {
    XImage* image = XGetImage(d, w, 0, 0, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
    int words = cairo_image_surface_get_stride(s) / 4;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            data[y * words + x] = static_cast<uint32_t>(XGetPixel(image, x, y));
    cairo_surface_mark_dirty(s);
    bool ok = cairo_surface_write_to_png(s, path) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    XDestroyImage(image);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string plugin = argv[1];
    double seconds = 1.0;
    const char* png = nullptr;
    std::vector<std::pair<int, int>> clicks;
    for (int i = 2; i < argc; ++i) {
        if (strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = atof(argv[++i]);
        } else if (strcmp(argv[i], "--png") == 0 && i + 1 < argc) {
            png = argv[++i];
        } else if (strcmp(argv[i], "--click") == 0 && i + 2 < argc) {
            clicks.emplace_back(atoi(argv[i + 1]), atoi(argv[i + 2]));
            i += 2;
        } else {
            return usage();
        }
    }
    if (!(seconds >= 0.0 && seconds <= 3600.0)) return usage();

    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        fprintf(stderr, "editorhost: no X display (set DISPLAY, or run under xvfb-run)\n");
        return 1;
    }
    PluginHost host;
    std::string error;
    if (!host.load(plugin, &error)) {
        fprintf(stderr, "editorhost: %s\n", error.c_str());
        XCloseDisplay(d);
        return 1;
    }
    if (!(host.effect()->flags & effFlagsHasEditor)) {
        fprintf(stderr, "editorhost: %s has no editor\n", plugin.c_str());
        XCloseDisplay(d);
        return 1;
    }
    host.setup(44100.0, 512);
    host.resume();
    ERect* rect = nullptr;
    int width = 400, height = 300;
    if (host.dispatch(effEditGetRect, 0, 0, &rect) && rect != nullptr && rect->right > rect->left &&
        rect->bottom > rect->top) {
        width = rect->right - rect->left;
        height = rect->bottom - rect->top;
    }
    Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, width, height, 0, 0, 0);
    XStoreName(d, window, plugin.c_str());
    XMapWindow(d, window);
    XSync(d, False);
    if (host.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window)) == 0)
        fprintf(stderr, "editorhost: the editor did not open\n");

    int eventBase, errorBase, major, minor;
    bool canClick = XTestQueryExtension(d, &eventBase, &errorBase, &major, &minor);
    if (!clicks.empty() && !canClick) fprintf(stderr, "editorhost: the X server cannot click (no XTest)\n");
    auto start = std::chrono::steady_clock::now();
    size_t next = 0;
    for (;;) {
        double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (t >= seconds && next >= clicks.size()) break;
        if (canClick && next < clicks.size() && t >= 0.25 * (next + 1)) {
            int rx, ry;
            Window child;
            XTranslateCoordinates(d, window, DefaultRootWindow(d), clicks[next].first, clicks[next].second,
                                  &rx, &ry, &child);
            XTestFakeMotionEvent(d, -1, rx, ry, 0);
            XTestFakeButtonEvent(d, 1, True, 0);
            XTestFakeButtonEvent(d, 1, False, 0);
            XSync(d, False);
            ++next;
        } else if (!canClick) {
            next = clicks.size();
        }
        host.dispatch(effEditIdle);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    host.dispatch(effEditIdle);
    XSync(d, False);
    bool written = true;
    if (png != nullptr) {
        written = writeWindowPng(d, window, width, height, png);
        if (written)
            printf("wrote %s (%d x %d)\n", png, width, height);
        else
            fprintf(stderr, "editorhost: cannot write %s\n", png);
    }
    host.dispatch(effEditClose);
    host.unload();
    XDestroyWindow(d, window);
    XCloseDisplay(d);
    return written ? 0 : 1;
}
