#pragma once
// An image: a numbered PNG resource of the bundle ("bmp<5-digit number>.png" in the bundle's
// Contents/Resources), or a blank image of a given size. A resource that cannot be read gives
// an image of size 0 x 0 that draws nothing; each such number is reported once on stderr.
// User-interface thread only.

#include <memory>

#include "platform/gui/CColor.h"
#include "platform/gui/CRect.h"
#include "platform/gui/CReferenceCounter.h"

class CDrawContext;
class CairoCanvas;

class CBitmap : public CReferenceCounter {
public:
    explicit CBitmap(long resourceId);
    CBitmap(int width, int height);
    ~CBitmap() override;

    // Every draw reads only the part of the image that exists: offset and rectangle are cut to
    // the image first.
    void draw(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint());
    // Pixels of the transparent colour (or of alpha 0) are skipped.
    void drawTransparent(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint());
    void drawAlphaBlend(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint(),
                        unsigned char alpha = 128);

    int getWidth() const;
    int getHeight() const;
    long getResourceId() const { return resourceId_; }
    bool isLoaded() const;

    void setTransparentColor(const CColor& color);
    CColor getTransparentColor() const { return transparentColor_; }

    // The pixels, for drawing into the image (tools) and reading it back (tests).
    CairoCanvas* canvas();

    // Folder the numbered resources are read from. By default the Resources folder of the
    // bundle whose shared object holds this code (Contents/Linux/x.so -> Contents/Resources).
    static void setResourceFolder(const char* folder);
    static const char* getResourceFolder();

private:
    CairoCanvas* keyed();

    long resourceId_ = 0;
    std::unique_ptr<CairoCanvas> pixels_;
    std::unique_ptr<CairoCanvas> keyed_;  // pixels with the transparent colour cleared
    CColor transparentColor_ = kMagentaCColor;
};
