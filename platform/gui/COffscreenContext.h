#pragma once
// A drawing context over its own pixels, copied to a screen context when complete, so a
// control never shows a half-drawn state.

#include <memory>

#include "platform/gui/CDrawContext.h"

class COffscreenContext : public CDrawContext {
public:
    COffscreenContext(CFrame* frame, int width, int height, const CColor& background = kBlackCColor);
    // Sized like the context's frame (or 1 x 1 without one).
    COffscreenContext(CDrawContext* context, int width, int height, const CColor& background = kBlackCColor);
    ~COffscreenContext() override;

    int getWidth() const;
    int getHeight() const;
    // Copies the offscreen from srcOffset into destRect of dest.
    void copyFrom(CDrawContext* dest, const CRect& destRect, const CPoint& srcOffset = CPoint());
    // The other way: takes sourceRect of source (a picture of the frame, say) into the offscreen
    // at destOffset.
    void copyTo(CDrawContext* source, const CRect& sourceRect, const CPoint& destOffset = CPoint());

private:
    std::unique_ptr<CairoCanvas> pixels_;
};
