#pragma once
// The about screen: the splash image with two lines of text written over it, each with a
// black shadow or a black outline.

#include "platform/gui/CColor.h"
#include "platform/gui/CSplashScreen.h"

class CSplashScreenEx : public CSplashScreen {
public:
    struct TextLine {
        char text[256] = {};
        int32_t x = 0, y = 0;  // relative to the splash area
        int32_t size = 0;
        CColor colour = kWhiteCColor;
        bool shadow = false;
        bool outline = false;
    };

    CSplashScreenEx(const CRect& size, CControlListener* listener, long tag, CBitmap* image,
                    const CRect& splashArea, const CPoint& offset);

    void draw(CDrawContext* context) override;
    // line 0 or 1 (others are ignored); text is cut to 255 characters.
    virtual void setText(long line, int x, int y, const char* text, int size, const CColor& colour,
                         bool shadow, bool outline);
    const TextLine& getLine(int line) const { return lines_[line & 1]; }

private:
    TextLine lines_[2];
};
