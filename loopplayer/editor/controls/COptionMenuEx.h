#pragma once
// The loop player's option menu: its translated value runs from 0 to 1 over the entries that
// are not separator lines. It draws nothing until drawing is allowed.

#include "platform/gui/COptionMenu.h"

class COptionMenuEx : public COptionMenu {
public:
    COptionMenuEx(const CRect& size, CControlListener* listener, long tag, CBitmap* background);

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where) override;
    void setBackground(CBitmap* image) override;
    bool addEntry(COptionMenu* subMenu, const char* title) override;
    bool addEntry(const char* text, long index = -1) override;
    bool removeEntry(long index) override;
    bool removeAllEntry() override;

    virtual void setDrawAllowed(bool allowed);
    // Entry index without separators / (counted entries - 1); 0 with fewer than two.
    virtual float getTransValue() const;
    // Values outside 0..1 (and NaN) select the nearest end.
    virtual void setTransValue(float x);
    virtual void setMouseOverReport(bool report) { mouseOverReport = report; }

    int getTransEntries() const { return transEntries; }
    bool isDrawAllowed() const { return drawAllowed; }

private:
    int transEntries = 0;
    bool drawAllowed = false;
    bool mouseOverReport = false;
};
