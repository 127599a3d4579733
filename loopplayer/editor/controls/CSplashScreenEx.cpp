#include "loopplayer/editor/controls/CSplashScreenEx.h"

#include <cstring>

#include "platform/gui/CDrawContext.h"

CSplashScreenEx::CSplashScreenEx(const CRect& size, CControlListener* listener, long tag, CBitmap* image,
                                 const CRect& splashArea, const CPoint& offset)
    : CSplashScreen(size, listener, tag, image, splashArea, offset) {}

void CSplashScreenEx::setText(long line, int x, int y, const char* text, int size, const CColor& colour,
                              bool shadow, bool outline) {
    if (line < 0 || line > 1) return;
    TextLine& l = lines_[line];
    size_t n = text ? strnlen(text, sizeof l.text - 1) : 0;
    memcpy(l.text, text ? text : "", n);
    l.text[n] = 0;
    l.x = x;
    l.y = y;
    l.size = size;
    l.colour = colour;
    l.shadow = shadow;
    l.outline = outline;
    setDirty();
}

void CSplashScreenEx::draw(CDrawContext* context) {
    if (value == 0.0f) {
        setDirty(false);
        return;
    }
    drawImage(context, background_, toDisplay_, offset_);
    for (const TextLine& line : lines_) {
        if (line.text[0] == 0) continue;
        context->setFont(kNormalFont, line.size, kBoldFace);
        int w = context->getStringWidth(line.text);
        auto at = [&](int dx, int dy, const CColor& colour) {
            int left = toDisplay_.left + line.x + dx, top = toDisplay_.top + line.y + dy;
            context->setFontColor(colour);
            context->drawString(line.text, CRect(left, top, left + w + 2, top + line.size + 2), false,
                                kLeftText);
        };
        if (line.shadow) {
            at(2, 2, kBlackCColor);
        } else if (line.outline) {
            const int around[8][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}};
            for (const auto& d : around)
                at(d[0], d[1], kBlackCColor);
        }
        at(1, 1, line.colour);
    }
    setDirty(false);
}
