#pragma once
// Shows its value as text, through a string converter when one is set ("%2.2f" otherwise), over
// its background image (at backOffset) or back colour.

#include "platform/gui/CColor.h"
#include "platform/gui/CControl.h"
#include "platform/gui/GuiConstants.h"

class CParamDisplay : public CControl {
public:
    using StringConvert = void (*)(float value, char* text);
    using StringConvert2 = void (*)(float value, char* text, void* userData);
    static constexpr int kTextSize = 256;

    CParamDisplay(const CRect& size, CBitmap* background = nullptr, long style = 0);

    void draw(CDrawContext* context) override;

    void setFont(CFont font, int size = 0, int style = 0) {
        font_ = font;
        fontSize_ = size;
        fontStyle_ = style;
        setDirty();
    }
    CFont getFont() const { return font_; }
    void setFontColor(const CColor& c) {
        fontColor_ = c;
        setDirty();
    }
    CColor getFontColor() const { return fontColor_; }
    void setBackColor(const CColor& c) {
        backColor_ = c;
        setDirty();
    }
    CColor getBackColor() const { return backColor_; }
    void setFrameColor(const CColor& c) {
        frameColor_ = c;
        setDirty();
    }
    void setShadowColor(const CColor& c) { shadowColor_ = c; }
    void setHoriAlign(CHoriTxtAlign align) {
        horiAlign_ = align;
        setDirty();
    }
    void setStyle(long style) {
        style_ = style;
        setDirty();
    }
    long getStyle() const { return style_; }
    void setTextTransparency(bool t) { textTransparency_ = t; }

    void setStringConvert(StringConvert convert);
    void setStringConvert(StringConvert2 convert, void* userData);

protected:
    // Background (image, or back colour and frame) then text.
    void drawText(CDrawContext* context, const char* text);
    void drawBack(CDrawContext* context);

    CFont font_ = kNormalFont;
    int fontSize_ = 0;
    int fontStyle_ = 0;
    CColor fontColor_ = kWhiteCColor;
    CColor backColor_ = kBlackCColor;
    CColor frameColor_ = kBlackCColor;
    CColor shadowColor_ = kRedCColor;
    CHoriTxtAlign horiAlign_ = kCenterText;
    long style_;
    bool textTransparency_ = false;
    StringConvert convert_ = nullptr;
    StringConvert2 convert2_ = nullptr;
    void* userData_ = nullptr;
};
