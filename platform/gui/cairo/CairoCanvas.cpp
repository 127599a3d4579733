#include "platform/gui/cairo/CairoCanvas.h"

#include <cairo.h>

#include <algorithm>

CairoCanvas::CairoCanvas(int width, int height) {
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
    cr_ = cairo_create(surface_);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    clip_ = CRect(0, 0, width_, height_);
}

CairoCanvas* CairoCanvas::loadPng(const char* path) {
    auto* canvas = new CairoCanvas();
    cairo_surface_t* s = cairo_image_surface_create_from_png(path);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return canvas;
    }
    // Loaded images are always ARGB32 so data() has one layout.
    canvas->width_ = cairo_image_surface_get_width(s);
    canvas->height_ = cairo_image_surface_get_height(s);
    canvas->surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, canvas->width_, canvas->height_);
    canvas->cr_ = cairo_create(canvas->surface_);
    cairo_set_source_surface(canvas->cr_, s, 0, 0);
    cairo_set_operator(canvas->cr_, CAIRO_OPERATOR_SOURCE);
    cairo_paint(canvas->cr_);
    cairo_set_operator(canvas->cr_, CAIRO_OPERATOR_OVER);
    cairo_set_antialias(canvas->cr_, CAIRO_ANTIALIAS_NONE);
    cairo_surface_destroy(s);
    canvas->clip_ = CRect(0, 0, canvas->width_, canvas->height_);
    return canvas;
}

CairoCanvas::~CairoCanvas() {
    if (cr_ != nullptr) cairo_destroy(cr_);
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

bool CairoCanvas::writePng(const char* path) {
    if (surface_ == nullptr) return false;
    cairo_surface_flush(surface_);
    return cairo_surface_write_to_png(surface_, path) == CAIRO_STATUS_SUCCESS;
}

uint32_t* CairoCanvas::data() {
    if (surface_ == nullptr) return nullptr;
    cairo_surface_flush(surface_);
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface_));
}

int CairoCanvas::stride() const {
    return surface_ ? cairo_image_surface_get_stride(surface_) : 0;
}

void CairoCanvas::markDirty() {
    if (surface_ != nullptr) cairo_surface_mark_dirty(surface_);
}

CColor CairoCanvas::pixel(int x, int y) {
    if (surface_ == nullptr || x < 0 || y < 0 || x >= width_ || y >= height_) return kTransparentCColor;
    uint32_t p = data()[y * (stride() / 4) + x];
    uint32_t a = p >> 24;
    auto un = [a](uint32_t c) {
        return static_cast<uint8_t>(a == 0 ? 0 : std::min(255u, (c * 255 + a / 2) / a));
    };
    return CColor{un((p >> 16) & 255), un((p >> 8) & 255), un(p & 255), static_cast<uint8_t>(a)};
}

void CairoCanvas::setPixel(int x, int y, const CColor& c) {
    if (surface_ == nullptr || x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint32_t a = c.alpha;
    auto pre = [a](uint32_t v) { return (v * a + 127) / 255; };
    data()[y * (stride() / 4) + x] = (a << 24) | (pre(c.red) << 16) | (pre(c.green) << 8) | pre(c.blue);
    markDirty();
}

void CairoCanvas::keyOut(const CColor& key) {
    if (surface_ == nullptr) return;
    uint32_t keyWord = 0xff000000u | (key.red << 16) | (key.green << 8) | key.blue;
    uint32_t* d = data();
    int words = stride() / 4;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            if (d[y * words + x] == keyWord) d[y * words + x] = 0;
    markDirty();
}

void CairoCanvas::setClip(const CRect& r) {
    clip_ = r;
    clip_.bound(CRect(0, 0, width_, height_));
    applyClip();
}

void CairoCanvas::resetClip() {
    setClip(CRect(0, 0, width_, height_));
}

void CairoCanvas::applyClip() {
    if (cr_ == nullptr) return;
    cairo_reset_clip(cr_);
    cairo_rectangle(cr_, clip_.left, clip_.top, clip_.width(), clip_.height());
    cairo_clip(cr_);
}

void CairoCanvas::setColor(const CColor& c) {
    cairo_set_source_rgba(cr_, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

void CairoCanvas::fill(const CRect& r, const CColor& c) {
    if (cr_ == nullptr || r.isEmpty()) return;
    setColor(c);
    cairo_rectangle(cr_, r.left, r.top, r.width(), r.height());
    cairo_fill(cr_);
}

void CairoCanvas::frame(const CRect& r, const CColor& c, int lineWidth) {
    if (cr_ == nullptr || r.isEmpty()) return;
    setColor(c);
    double w = std::max(lineWidth, 1);
    cairo_set_line_width(cr_, w);
    cairo_rectangle(cr_, r.left + w / 2, r.top + w / 2, r.width() - w, r.height() - w);
    cairo_stroke(cr_);
}

void CairoCanvas::line(int x0, int y0, int x1, int y1, const CColor& c, int lineWidth) {
    if (cr_ == nullptr) return;
    setColor(c);
    cairo_set_line_width(cr_, std::max(lineWidth, 1));
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_SQUARE);
    cairo_move_to(cr_, x0 + 0.5, y0 + 0.5);
    cairo_line_to(cr_, x1 + 0.5, y1 + 0.5);
    cairo_stroke(cr_);
}

void CairoCanvas::ellipse(const CRect& r, const CColor& c, bool filled, int lineWidth) {
    if (cr_ == nullptr || r.isEmpty()) return;
    setColor(c);
    cairo_save(cr_);
    cairo_translate(cr_, r.left + r.width() / 2.0, r.top + r.height() / 2.0);
    cairo_scale(cr_, r.width() / 2.0, r.height() / 2.0);
    cairo_arc(cr_, 0, 0, 1, 0, 6.283185307179586);
    cairo_restore(cr_);
    if (filled) {
        cairo_fill(cr_);
    } else {
        cairo_set_line_width(cr_, std::max(lineWidth, 1));
        cairo_stroke(cr_);
    }
}

void CairoCanvas::polygon(const CPoint* points, int count, const CColor& c, bool filled, int lineWidth) {
    if (cr_ == nullptr || count < 2) return;
    setColor(c);
    double half = filled ? 0.0 : 0.5;
    cairo_move_to(cr_, points[0].h + half, points[0].v + half);
    for (int i = 1; i < count; ++i)
        cairo_line_to(cr_, points[i].h + half, points[i].v + half);
    if (filled) {
        cairo_close_path(cr_);
        cairo_fill(cr_);
    } else {
        cairo_set_line_width(cr_, std::max(lineWidth, 1));
        cairo_stroke(cr_);
    }
}

void CairoCanvas::setFont(double size, bool bold, bool italic) {
    if (cr_ == nullptr) return;
    cairo_select_font_face(cr_, "DejaVu Sans", italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, size);
}

int CairoCanvas::textWidth(const char* text) {
    if (cr_ == nullptr || text == nullptr) return 0;
    cairo_text_extents_t e;
    cairo_text_extents(cr_, text, &e);
    return static_cast<int>(e.x_advance + 0.5);
}

double CairoCanvas::fontAscent() {
    if (cr_ == nullptr) return 0;
    cairo_font_extents_t e;
    cairo_font_extents(cr_, &e);
    return e.ascent;
}

double CairoCanvas::fontDescent() {
    if (cr_ == nullptr) return 0;
    cairo_font_extents_t e;
    cairo_font_extents(cr_, &e);
    return e.descent;
}

void CairoCanvas::text(const char* text, double x, double y, const CColor& c) {
    if (cr_ == nullptr || text == nullptr) return;
    setColor(c);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_GRAY);
    cairo_move_to(cr_, x, y);
    cairo_show_text(cr_, text);
    cairo_new_path(cr_);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
}

void CairoCanvas::blit(CairoCanvas& src, const CRect& dest, const CPoint& srcOffset, int alpha) {
    if (cr_ == nullptr || src.surface_ == nullptr || dest.isEmpty() || alpha <= 0) return;
    // Source rectangle cut to the image; the destination shrinks by the same amounts.
    CRect source(srcOffset.h, srcOffset.v, srcOffset.h + dest.width(), srcOffset.v + dest.height());
    CRect cut = source;
    cut.bound(CRect(0, 0, src.width_, src.height_));
    if (cut.isEmpty()) return;
    CRect target(dest.left + (cut.left - source.left), dest.top + (cut.top - source.top), 0, 0);
    target.right = target.left + cut.width();
    target.bottom = target.top + cut.height();
    cairo_surface_flush(src.surface_);
    cairo_save(cr_);
    cairo_rectangle(cr_, target.left, target.top, target.width(), target.height());
    cairo_clip(cr_);
    cairo_set_source_surface(cr_, src.surface_, target.left - cut.left, target.top - cut.top);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
    if (alpha >= 255)
        cairo_paint(cr_);
    else
        cairo_paint_with_alpha(cr_, alpha / 255.0);
    cairo_restore(cr_);
}
