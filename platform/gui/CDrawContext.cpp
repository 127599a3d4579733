#include "platform/gui/CDrawContext.h"

#include <cmath>
#include <vector>

#include "platform/gui/CFrame.h"
#include "platform/gui/cairo/CairoCanvas.h"

CDrawContext::CDrawContext(CFrame* frame, CairoCanvas* canvas) : frame_(frame), canvas_(canvas) {
    resetClipRect();
    setFont(kNormalFont);
}

CDrawContext::~CDrawContext() = default;

int CDrawContext::defaultFontSize(CFont font) {
    static const int sizes[kNumFonts] = {12, 18, 14, 12, 11, 10, 8, 12};
    return font >= 0 && font < kNumFonts ? sizes[font] : 12;
}

CRect CDrawContext::toCanvas(const CRect& r) const {
    CRect c = r;
    return c.offset(offset_.h, offset_.v);
}

CPoint CDrawContext::toCanvas(const CPoint& p) const {
    return CPoint(p.h + offset_.h, p.v + offset_.v);
}

void CDrawContext::lineTo(const CPoint& point) {
    CPoint a = toCanvas(penLocation_), b = toCanvas(point);
    canvas_->line(a.h, a.v, b.h, b.v, frameColor_, lineWidth_);
    penLocation_ = point;
}

void CDrawContext::polyLine(const CPoint* points, int count) {
    if (points == nullptr || count < 2) return;
    std::vector<CPoint> p(points, points + count);
    for (auto& q : p)
        q = toCanvas(q);
    canvas_->polygon(p.data(), count, frameColor_, false, lineWidth_);
}

void CDrawContext::drawRect(const CRect& rect) {
    canvas_->frame(toCanvas(rect), frameColor_, lineWidth_);
}
void CDrawContext::fillRect(const CRect& rect) {
    canvas_->fill(toCanvas(rect), fillColor_);
}
void CDrawContext::drawEllipse(const CRect& rect) {
    canvas_->ellipse(toCanvas(rect), frameColor_, false, lineWidth_);
}
void CDrawContext::fillEllipse(const CRect& rect) {
    canvas_->ellipse(toCanvas(rect), fillColor_, true, 1);
}

void CDrawContext::fillPolygon(const CPoint* points, int count) {
    if (points == nullptr || count < 3) return;
    std::vector<CPoint> p(points, points + count);
    for (auto& q : p)
        q = toCanvas(q);
    canvas_->polygon(p.data(), count, fillColor_, true, 1);
}

void CDrawContext::drawPolygon(const CPoint* points, int count) {
    if (points == nullptr || count < 2) return;
    std::vector<CPoint> p(points, points + count);
    p.push_back(points[0]);
    for (auto& q : p)
        q = toCanvas(q);
    canvas_->polygon(p.data(), count + 1, frameColor_, false, lineWidth_);
}

void CDrawContext::drawPoint(const CPoint& point, const CColor& color) {
    CPoint p = toCanvas(point);
    if (canvas_->clip().pointInside(p)) canvas_->fill(CRect(p.h, p.v, p.h + 1, p.v + 1), color);
}

CColor CDrawContext::getPoint(const CPoint& point) {
    CPoint p = toCanvas(point);
    return canvas_->pixel(p.h, p.v);
}

void CDrawContext::setFont(CFont font, int size, int style) {
    font_ = font;
    fontSize_ = size > 0 ? size : defaultFontSize(font);
    fontStyle_ = style;
    canvas_->setFont(fontSize_, (style & kBoldFace) != 0, (style & kItalicFace) != 0);
}

int CDrawContext::getStringWidth(const char* text) {
    return canvas_->textWidth(text);
}

void CDrawContext::drawString(const char* text, const CRect& rect, bool opaque, CHoriTxtAlign align) {
    if (text == nullptr) return;
    CRect r = toCanvas(rect);
    if (opaque) canvas_->fill(r, fillColor_);
    CRect saved = canvas_->clip();
    CRect cut = r;
    canvas_->setClip(cut.bound(saved));
    int width = canvas_->textWidth(text);
    double x = r.left;
    if (align == kCenterText) x = r.left + (r.width() - width) / 2.0;
    if (align == kRightText) x = r.right - width;
    double ascent = canvas_->fontAscent(), descent = canvas_->fontDescent();
    double baseline = std::round(r.top + (r.height() + ascent - descent) / 2.0);
    canvas_->text(text, std::round(x), baseline, fontColor_);
    if (fontStyle_ & kUnderlineFace)
        canvas_->line(static_cast<int>(x), static_cast<int>(baseline) + 1, static_cast<int>(x) + width - 1,
                      static_cast<int>(baseline) + 1, fontColor_, 1);
    canvas_->setClip(saved);
}

void CDrawContext::setClipRect(const CRect& rect) {
    clipRect_ = rect;
    canvas_->setClip(toCanvas(rect));
}

void CDrawContext::resetClipRect() {
    clipRect_ = CRect(0, 0, canvas_->width(), canvas_->height()).offset(-offset_.h, -offset_.v);
    canvas_->resetClip();
}

int CDrawContext::getMouseButtons() {
    return frame_ ? frame_->getMouseButtons() : 0;
}

void CDrawContext::getMouseLocation(CPoint& where) {
    where = frame_ ? frame_->getMouseLocation() : CPoint();
    where.offset(-offset_.h, -offset_.v);
}

void CDrawContext::blitCanvas(CairoCanvas& src, const CRect& rect, const CPoint& srcOffset, int alpha) {
    canvas_->blit(src, toCanvas(rect), srcOffset, alpha);
}
