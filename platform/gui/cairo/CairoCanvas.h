#pragma once
// A 32-bit ARGB pixel buffer with cairo drawing on it; the only place that sees cairo.
// Shapes are drawn without antialiasing so that rectangles and lines land on whole pixels;
// text is antialiased. Not thread-safe: one thread draws into one canvas.

#include <cstdint>
#include <string>

#include "platform/gui/CColor.h"
#include "platform/gui/CRect.h"

struct _cairo;
struct _cairo_surface;

class CairoCanvas {
public:
    CairoCanvas(int width, int height);
    // Loads a PNG; an unreadable file gives an invalid canvas of size 0 x 0.
    static CairoCanvas* loadPng(const char* path);
    ~CairoCanvas();
    CairoCanvas(const CairoCanvas&) = delete;
    CairoCanvas& operator=(const CairoCanvas&) = delete;

    bool isValid() const { return surface_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    bool writePng(const char* path);

    // Pixels as premultiplied 0xAARRGGBB words, stride() bytes per row.
    uint32_t* data();
    int stride() const;
    void markDirty();  // after writing through data()

    CColor pixel(int x, int y);
    void setPixel(int x, int y, const CColor& c);
    // Every pixel of colour key becomes fully transparent.
    void keyOut(const CColor& key);

    // All drawing is clipped to the clip rectangle (whole canvas by default).
    void setClip(const CRect& r);
    void resetClip();
    CRect clip() const { return clip_; }

    void fill(const CRect& r, const CColor& c);
    void frame(const CRect& r, const CColor& c, int lineWidth);
    void line(int x0, int y0, int x1, int y1, const CColor& c, int lineWidth);
    void ellipse(const CRect& r, const CColor& c, bool filled, int lineWidth);
    void polygon(const CPoint* points, int count, const CColor& c, bool filled, int lineWidth);

    void setFont(double size, bool bold, bool italic);
    // Advance width of text in the current font.
    int textWidth(const char* text);
    // Text on the baseline at (x, y).
    void text(const char* text, double x, double y, const CColor& c);
    double fontAscent();
    double fontDescent();

    // Paints the part of src at srcOffset into dest (its size); the source rectangle is first cut
    // to src's bounds, so nothing outside the image is ever read. alpha 0..255 scales the source.
    void blit(CairoCanvas& src, const CRect& dest, const CPoint& srcOffset, int alpha = 255);

private:
    CairoCanvas() = default;
    void applyClip();
    void setColor(const CColor& c);

    struct _cairo_surface* surface_ = nullptr;
    struct _cairo* cr_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    CRect clip_;
};
