#pragma once
// Base of everything shown in a frame. Contract for subclasses:
//  - coordinates (size, mouseableArea, the mouse's where) are those of the parent container;
//  - mouse is called once when a button goes down over the view; a view that follows a drag
//    polls context->getMouseButtons and getMouseLocation in a loop that calls doIdleStuff;
//  - draw paints the whole of size and ends with setDirty(false); a dirty view is drawn again at
//    the frame's next idle, over the parent's background when it is transparent;
//  - views are created with one reference; the container they are added to takes it over.
// User-interface thread only.

#include "platform/gui/CBitmap.h"
#include "platform/gui/CRect.h"
#include "platform/gui/CReferenceCounter.h"
#include "platform/vst/VstAbi.h"

class CDrawContext;
class CFrame;
class CViewContainer;

class CView : public CReferenceCounter {
public:
    explicit CView(const CRect& size);
    ~CView() override;

    virtual void draw(CDrawContext* context);
    virtual void mouse(CDrawContext* context, CPoint& where) {}
    // distance in wheel steps, positive away from the user. True when used.
    virtual bool onWheel(CDrawContext* context, const CPoint& where, float distance) { return false; }
    // -1 when the key was not used.
    virtual long onKeyDown(VstKeyCode& keyCode) { return -1; }
    virtual long onKeyUp(VstKeyCode& keyCode) { return -1; }
    virtual long notify(CView* sender, const char* message) { return 0; }

    virtual void setDirty(bool dirty = true) { dirty_ = dirty; }
    virtual bool isDirty() const { return dirty_; }
    // Draws now when dirty.
    virtual void update(CDrawContext* context);
    // Draws the view now into the frame's pixels (shown at the next idle step); unattached,
    // it is only marked dirty.
    void redraw();

    void setMouseEnabled(bool enabled = true) { mouseEnabled_ = enabled; }
    bool getMouseEnabled() const { return mouseEnabled_; }
    virtual void setTransparency(bool transparent) { transparencyEnabled_ = transparent; }
    bool getTransparency() const { return transparencyEnabled_; }
    void setMouseableArea(const CRect& rect) { mouseableArea = rect; }
    void getMouseableArea(CRect& rect) const { rect = mouseableArea; }
    virtual bool hitTest(const CPoint& where) const { return mouseableArea.pointInside(where); }

    void getViewSize(CRect& rect) const { rect = size; }
    // Keeps the mouseable area unless it was the old size.
    virtual void setViewSize(const CRect& rect, bool invalid = true);
    int getWidth() const { return size.width(); }
    int getHeight() const { return size.height(); }

    virtual void setBackground(CBitmap* background);
    CBitmap* getBackground() const { return background_; }

    CFrame* getFrame() const { return frame_; }
    CViewContainer* getParentView() const { return parent_; }
    virtual bool attached(CViewContainer* parent);
    virtual bool removed(CViewContainer* parent);
    bool isAttached() const { return parent_ != nullptr; }

    virtual void takeFocus(CDrawContext* context) {}
    virtual void looseFocus(CDrawContext* context = nullptr) {}
    virtual bool isContainer() const { return false; }

    // Runs the frame's idle step (redraws, window events, scripted input); called inside loops.
    void doIdleStuff();

protected:
    // Draws image (when set) into rect from offset, keyed when the view's transparency is on.
    void drawImage(CDrawContext* context, CBitmap* image, const CRect& rect, const CPoint& offset = CPoint());

    CRect size;
    CRect mouseableArea;
    CBitmap* background_ = nullptr;
    CFrame* frame_ = nullptr;
    CViewContainer* parent_ = nullptr;
    bool dirty_ = true;
    bool mouseEnabled_ = true;
    bool transparencyEnabled_ = false;
};
