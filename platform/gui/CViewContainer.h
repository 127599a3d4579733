#pragma once
// A view holding views in its own coordinates (children's sizes are relative to its top left).
// Children draw in the order they were added; the mouse goes to the last added child under it.
// Deleting the container forgets every child; removeView forgets the view unless told not to.

#include <vector>

#include "platform/gui/CColor.h"
#include "platform/gui/CView.h"

class CViewContainer : public CView {
public:
    // frame: the frame it is meant for; its views know their frame only while it is attached.
    CViewContainer(const CRect& size, CFrame* frame, CBitmap* background = nullptr);
    ~CViewContainer() override;

    virtual void addView(CView* view);
    virtual void addView(CView* view, const CRect& mouseableArea, bool mouseEnabled = true);
    virtual void removeView(CView* view, bool withForget = true);
    virtual void removeAll(bool withForget = true);
    bool isChild(const CView* view) const;
    int getNbViews() const { return static_cast<int>(views_.size()); }
    CView* getView(int index) const;
    // The top child under where (container coordinates), or null.
    CView* getViewAt(const CPoint& where) const;

    void setBackgroundColor(const CColor& color) { backgroundColor_ = color; }
    CColor getBackgroundColor() const { return backgroundColor_; }
    void setBackgroundOffset(const CPoint& offset) { backgroundOffset_ = offset; }

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where) override;
    bool onWheel(CDrawContext* context, const CPoint& where, float distance) override;
    bool isDirty() const override;
    bool attached(CViewContainer* parent) override;
    bool removed(CViewContainer* parent) override;
    bool isContainer() const override { return true; }

    // Draws the container's background within rect (container coordinates).
    void drawBackgroundRect(CDrawContext* context, const CRect& rect);
    // Draws every dirty view (and, when the container is dirty, the whole container).
    void drawDirty(CDrawContext* context);
    // Draws one child now, over the background when it is transparent.
    void drawChild(CDrawContext* context, CView* child);
    // Draws the background and every child that overlaps rect, clipped to it.
    void drawRect(CDrawContext* context, const CRect& rect);
    // Origin of this container in frame coordinates.
    CPoint frameOrigin() const;

protected:
    std::vector<CView*> views_;
    CColor backgroundColor_ = kBlackCColor;
    CPoint backgroundOffset_;
};
