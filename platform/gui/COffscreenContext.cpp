#include "platform/gui/COffscreenContext.h"

#include "platform/gui/cairo/CairoCanvas.h"

namespace {
CairoCanvas* makeCanvas(int width, int height, const CColor& background) {
    auto* canvas = new CairoCanvas(width, height);
    canvas->fill(CRect(0, 0, canvas->width(), canvas->height()), background);
    return canvas;
}
}  // namespace

COffscreenContext::COffscreenContext(CFrame* frame, int width, int height, const CColor& background)
    : CDrawContext(frame, makeCanvas(width, height, background)) {
    pixels_.reset(canvas_);
}

COffscreenContext::COffscreenContext(CDrawContext* context, int width, int height, const CColor& background)
    : COffscreenContext(context ? context->getFrame() : nullptr, width, height, background) {}

COffscreenContext::~COffscreenContext() = default;

int COffscreenContext::getWidth() const {
    return pixels_->width();
}
int COffscreenContext::getHeight() const {
    return pixels_->height();
}

void COffscreenContext::copyFrom(CDrawContext* dest, const CRect& destRect, const CPoint& srcOffset) {
    if (dest != nullptr) dest->blitCanvas(*pixels_, destRect, srcOffset, 255);
}

void COffscreenContext::copyTo(CDrawContext* source, const CRect& sourceRect, const CPoint& destOffset) {
    if (source == nullptr || source->getCanvas() == nullptr) return;
    CPoint o = source->getOffset();
    CRect dest(destOffset.h, destOffset.v, destOffset.h + sourceRect.width(),
               destOffset.v + sourceRect.height());
    CRect savedClip = pixels_->clip();
    pixels_->resetClip();
    pixels_->blit(*source->getCanvas(), dest, CPoint(sourceRect.left + o.h, sourceRect.top + o.v));
    pixels_->setClip(savedClip);
}
