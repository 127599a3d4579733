#include "platform/gui/CKnob.h"

#include <cmath>

#include "platform/gui/CDrawContext.h"

CKnob::CKnob(const CRect& size, CControlListener* listener, long tag, CBitmap* background, CBitmap* handle,
             const CPoint& offset)
    : CControl(size, listener, tag, background), handle_(handle) {
    backOffset = offset;
    if (handle_ != nullptr) handle_->remember();
}

CKnob::~CKnob() {
    if (handle_ != nullptr) handle_->forget();
}

void CKnob::draw(CDrawContext* context) {
    if (background_ != nullptr) {
        drawImage(context, background_, size, backOffset);
    }
    drawHandle(context);
    setDirty(false);
}

void CKnob::drawHandle(CDrawContext* context) {
    float v = std::isnan(value) ? 0.0f : std::fmin(1.0f, std::fmax(0.0f, value));
    double angle = (225.0 - 270.0 * v) * M_PI / 180.0;
    double cx = size.left + size.width() / 2.0, cy = size.top + size.height() / 2.0;
    double radius = std::min(size.width(), size.height()) / 2.0 - inset_;
    CPoint tip(static_cast<int>(cx + std::cos(angle) * radius),
               static_cast<int>(cy - std::sin(angle) * radius));
    if (handle_ != nullptr) {
        int w = handle_->getWidth(), h = handle_->getHeight();
        handle_->drawTransparent(context,
                                 CRect(tip.h - w / 2, tip.v - h / 2, tip.h - w / 2 + w, tip.v - h / 2 + h));
        return;
    }
    context->setFrameColor(colorHandle_);
    context->setLineWidth(2);
    context->moveTo(CPoint(static_cast<int>(cx), static_cast<int>(cy)));
    context->lineTo(tip);
    context->setLineWidth(1);
}

void CKnob::mouse(CDrawContext* context, CPoint& where) {
    if (!mouseEnabled_) return;
    int buttons = context->getMouseButtons();
    if (!(buttons & kLButton)) return;
    if (resetOnCommandClick(context, buttons)) return;
    beginEdit();
    float startValue = value;
    int startY = where.v;
    int oldButtons = buttons;
    CPoint p = where;
    while (buttons & kLButton) {
        // A change of the fine modifier restarts from here, so the value does not jump.
        if ((buttons & kShift) != (oldButtons & kShift)) {
            startValue = value;
            startY = p.v;
            oldButtons = buttons;
        }
        float range = (buttons & kShift) ? pixelRange_ * zoomFactor_ : pixelRange_;
        value = startValue + (vmax - vmin) * (startY - p.v) / range;
        buttons = followMouse(context, p);
    }
    endEdit();
}
