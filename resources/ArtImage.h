#pragma once
// One image of the build-time art tools: a cairo surface with the few drawing steps they share,
// written as the numbered resource "bmp<5 digits>.png" of a folder.

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

struct Rgb {
    double r, g, b;
};

inline constexpr Rgb kMagentaKey{1, 0, 1};

// The folder every image is saved into.
inline std::string& artFolder() {
    static std::string folder;
    return folder;
}

class ArtImage {
public:
    ArtImage(int width, int height, const Rgb& fill) : width(width), height(height) {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cr = cairo_create(surface_);
        color(fill);
        cairo_paint(cr);
        // Edges blended into the key colour would leave a fringe once it is keyed out.
        if (fill.r == kMagentaKey.r && fill.g == kMagentaKey.g && fill.b == kMagentaKey.b)
            cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    }
    ~ArtImage() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface_);
    }
    ArtImage(const ArtImage&) = delete;
    ArtImage& operator=(const ArtImage&) = delete;

    bool save(int id) {
        char name[32];
        snprintf(name, sizeof name, "/bmp%05d.png", id);
        cairo_surface_flush(surface_);
        bool ok = cairo_surface_write_to_png(surface_, (artFolder() + name).c_str()) == CAIRO_STATUS_SUCCESS;
        if (!ok) fprintf(stderr, "cannot write %s%s\n", artFolder().c_str(), name);
        return ok;
    }
    void color(const Rgb& c, double a = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }
    void rect(double x, double y, double w, double h, const Rgb& c) {
        color(c);
        cairo_rectangle(cr, x, y, w, h);
        cairo_fill(cr);
    }
    // A one-pixel outline inside the rectangle.
    void frame(double x, double y, double w, double h, const Rgb& c) {
        color(c);
        cairo_set_line_width(cr, 1);
        cairo_rectangle(cr, x + 0.5, y + 0.5, w - 1, h - 1);
        cairo_stroke(cr);
    }
    void text(const char* s, double x, double y, double size, const Rgb& c, bool bold = true,
              bool centred = false) {
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                               bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, size);
        cairo_text_extents_t e;
        cairo_text_extents(cr, s, &e);
        color(c);
        cairo_move_to(cr, centred ? x - e.x_advance / 2 : x, y);
        cairo_show_text(cr, s);
        cairo_new_path(cr);
    }

    int width, height;
    cairo_t* cr;

private:
    cairo_surface_t* surface_;
};
