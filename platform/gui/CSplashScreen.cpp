#include "platform/gui/CSplashScreen.h"

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

CSplashScreen::CSplashScreen(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                             const CRect& toDisplay, const CPoint& offset)
    : CControl(size, listener, tag, background), toDisplay_(toDisplay), keepSize_(size), offset_(offset) {}

bool CSplashScreen::hitTest(const CPoint& where) const {
    // While shown, every click belongs to it.
    return value != 0.0f || CControl::hitTest(where);
}

void CSplashScreen::draw(CDrawContext* context) {
    if (value != 0.0f && background_ != nullptr) {
        drawImage(context, background_, toDisplay_, offset_);
    }
    setDirty(false);
}

void CSplashScreen::mouse(CDrawContext* context, CPoint& where) {
    if (!mouseEnabled_ || !(context->getMouseButtons() & kLButton)) return;
    if (value == 0.0f) {
        if (frame_ == nullptr || !frame_->setModalView(this)) return;
        value = 1.0f;
        keepSize_ = size;
        size = toDisplay_;
        mouseableArea = toDisplay_;
        setDirty();
        if (listener != nullptr) listener->valueChanged(context, this);
    } else {
        unSplash();
        if (listener != nullptr) listener->valueChanged(context, this);
    }
}

void CSplashScreen::unSplash() {
    if (value == 0.0f) return;
    value = 0.0f;
    if (frame_ != nullptr) {
        if (frame_->getModalView() == this) frame_->setModalView(nullptr);
        frame_->invalidRectOf(parent_, toDisplay_);
    }
    size = keepSize_;
    mouseableArea = keepSize_;
    setDirty(false);
}
