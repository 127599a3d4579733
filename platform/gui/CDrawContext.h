#pragma once
// Drawing onto a frame's pixels or an offscreen's. Coordinates are those of the view being
// drawn: a container's children draw with the container's origin as offset. The mouse queries
// answer the frame's live state (window pointer or scripted input), relative to the offset.
// User-interface thread only.

#include <memory>

#include "platform/gui/CColor.h"
#include "platform/gui/CRect.h"
#include "platform/gui/CReferenceCounter.h"
#include "platform/gui/GuiConstants.h"

class CFrame;
class CairoCanvas;

class CDrawContext : public CReferenceCounter {
public:
    // canvas is not owned.
    CDrawContext(CFrame* frame, CairoCanvas* canvas);
    ~CDrawContext() override;

    void moveTo(const CPoint& point) { penLocation_ = point; }
    void getLoc(CPoint& where) const { where = penLocation_; }
    void lineTo(const CPoint& point);
    void polyLine(const CPoint* points, int count);
    void drawRect(const CRect& rect);  // one frame-coloured outline inside rect
    void fillRect(const CRect& rect);
    void drawEllipse(const CRect& rect);
    void fillEllipse(const CRect& rect);
    void fillPolygon(const CPoint* points, int count);
    void drawPolygon(const CPoint* points, int count);
    void drawPoint(const CPoint& point, const CColor& color);
    CColor getPoint(const CPoint& point);

    void setLineWidth(int width) { lineWidth_ = width; }
    int getLineWidth() const { return lineWidth_; }
    void setFrameColor(const CColor& color) { frameColor_ = color; }
    CColor getFrameColor() const { return frameColor_; }
    void setFillColor(const CColor& color) { fillColor_ = color; }
    CColor getFillColor() const { return fillColor_; }
    void setFontColor(const CColor& color) { fontColor_ = color; }
    CColor getFontColor() const { return fontColor_; }

    // size 0 takes the font's own size; style is a set of CTxtFace bits.
    void setFont(CFont font, int size = 0, int style = 0);
    CFont getFont() const { return font_; }
    int getFontSize() const { return fontSize_; }
    int getStringWidth(const char* text);
    // Text centred vertically in rect, aligned horizontally; opaque fills rect first.
    void drawString(const char* text, const CRect& rect, bool opaque = false,
                    CHoriTxtAlign align = kCenterText);

    void setClipRect(const CRect& rect);
    void getClipRect(CRect& rect) const { rect = clipRect_; }
    void resetClipRect();

    // Offset added to every coordinate (the origin of the container being drawn).
    void setOffset(const CPoint& offset) { offset_ = offset; }
    CPoint getOffset() const { return offset_; }

    int getMouseButtons();
    void getMouseLocation(CPoint& where);

    CFrame* getFrame() const { return frame_; }
    CairoCanvas* getCanvas() const { return canvas_; }
    // The frame's pixels change when it is resized; the context stays, so a view's mouse loop
    // may go on using it.
    void setCanvas(CairoCanvas* canvas) {
        canvas_ = canvas;
        resetClipRect();
    }
    // Used by CBitmap and COffscreenContext: src at srcOffset into rect of this context.
    void blitCanvas(CairoCanvas& src, const CRect& rect, const CPoint& srcOffset, int alpha);

    static int defaultFontSize(CFont font);

protected:
    CRect toCanvas(const CRect& r) const;
    CPoint toCanvas(const CPoint& p) const;

    CFrame* frame_;
    CairoCanvas* canvas_;
    CPoint penLocation_;
    CPoint offset_;
    CRect clipRect_;  // in view coordinates
    int lineWidth_ = 1;
    CColor frameColor_ = kBlackCColor;
    CColor fillColor_ = kWhiteCColor;
    CColor fontColor_ = kBlackCColor;
    CFont font_ = kNormalFont;
    int fontSize_ = 12;
    int fontStyle_ = 0;
};
