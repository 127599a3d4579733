#include "platform/gui/CParamDisplay.h"

#include <cstdio>

#include "platform/gui/CDrawContext.h"

CParamDisplay::CParamDisplay(const CRect& size, CBitmap* background, long style)
    : CControl(size, nullptr, 0, background), style_(style) {}

void CParamDisplay::setStringConvert(StringConvert convert) {
    convert_ = convert;
    convert2_ = nullptr;
    setDirty();
}

void CParamDisplay::setStringConvert(StringConvert2 convert, void* userData) {
    convert2_ = convert;
    userData_ = userData;
    convert_ = nullptr;
    setDirty();
}

void CParamDisplay::draw(CDrawContext* context) {
    char text[kTextSize] = {};
    if (convert2_ != nullptr)
        convert2_(value, text, userData_);
    else if (convert_ != nullptr)
        convert_(value, text);
    else
        snprintf(text, sizeof text, "%2.2f", value);
    text[kTextSize - 1] = 0;
    drawText(context, text);
    setDirty(false);
}

void CParamDisplay::drawBack(CDrawContext* context) {
    if (background_ != nullptr) {
        drawImage(context, background_, size, backOffset);
        return;
    }
    if (!transparencyEnabled_) {
        context->setFillColor(backColor_);
        context->fillRect(size);
        if (!(style_ & kNoFrame)) {
            context->setFrameColor(frameColor_);
            context->drawRect(size);
        }
    }
}

void CParamDisplay::drawText(CDrawContext* context, const char* text) {
    drawBack(context);
    if (style_ & kNoTextStyle) return;
    context->setFont(font_, fontSize_, fontStyle_);
    CRect r = size;
    r.inset(1, 0);
    if (style_ & kShadowText) {
        CRect s = r;
        s.offset(1, 1);
        context->setFontColor(shadowColor_);
        context->drawString(text, s, false, horiAlign_);
    }
    context->setFontColor(fontColor_);
    context->drawString(text, r, false, horiAlign_);
}
