#include "platform/gui/CSlider.h"

#include <algorithm>
#include <cmath>

#include "platform/gui/CDrawContext.h"

CSlider::CSlider(const CRect& size, CControlListener* listener, long tag, int minPos, int maxPos,
                 CBitmap* handle, CBitmap* background, const CPoint& offset, long style)
    : CControl(size, listener, tag, background), handle_(handle), style_(style) {
    backOffset = offset;
    if (handle_ != nullptr) {
        handle_->remember();
        widthHandle_ = handle_->getWidth();
        heightHandle_ = handle_->getHeight();
    }
    // The handle's leading edge travels from minPos to maxPos, never past the control's end.
    if (horizontal()) {
        minPos_ = minPos - size.left;
        rangeHandle_ = std::min(maxPos - minPos, size.width() - widthHandle_ - minPos_);
    } else {
        minPos_ = minPos - size.top;
        rangeHandle_ = std::min(maxPos - minPos, size.height() - heightHandle_ - minPos_);
    }
    if (rangeHandle_ < 1) rangeHandle_ = 1;
}

CSlider::~CSlider() {
    if (handle_ != nullptr) handle_->forget();
}

int CSlider::handlePosition() const {
    float v = std::isnan(value) ? 0.0f : std::fmin(1.0f, std::fmax(0.0f, (value - vmin) / (vmax - vmin)));
    // Vertical sliders grow upwards unless kTop; horizontal ones rightwards unless kRight.
    bool up = horizontal() ? reversed() : !reversed();
    if (up) v = 1.0f - v;
    return minPos_ + static_cast<int>(std::lround(v * rangeHandle_));
}

float CSlider::valueAt(int position) const {
    float v = static_cast<float>(position - minPos_) / rangeHandle_;
    bool up = horizontal() ? reversed() : !reversed();
    if (up) v = 1.0f - v;
    return vmin + v * (vmax - vmin);
}

void CSlider::draw(CDrawContext* context) {
    if (background_ != nullptr) {
        drawImage(context, background_, size, backOffset);
    }
    if (handle_ != nullptr) {
        int pos = handlePosition();
        CRect r(size.left + offsetHandle_.h, size.top + offsetHandle_.v, 0, 0);
        if (horizontal())
            r.offset(pos, 0);
        else
            r.offset(0, pos);
        r.right = r.left + widthHandle_;
        r.bottom = r.top + heightHandle_;
        if (drawTransparentHandle_)
            handle_->drawTransparent(context, r);
        else
            handle_->draw(context, r);
    }
    setDirty(false);
}

void CSlider::mouse(CDrawContext* context, CPoint& where) {
    if (!mouseEnabled_) return;
    int buttons = context->getMouseButtons();
    if (!(buttons & kLButton)) return;
    if (resetOnCommandClick(context, buttons)) return;
    auto coordinate = [this](const CPoint& p) {
        return horizontal() ? p.h - size.left - (widthHandle_ / 2) : p.v - size.top - (heightHandle_ / 2);
    };
    beginEdit();
    CPoint p = where;
    float fineStart = value;
    int fineFrom = coordinate(p);
    int oldButtons = buttons;
    while (buttons & kLButton) {
        if ((buttons & kShift) != (oldButtons & kShift)) {
            fineStart = value;
            fineFrom = coordinate(p);
            oldButtons = buttons;
        }
        if (buttons & kShift)
            value = fineStart + (valueAt(coordinate(p)) - valueAt(fineFrom)) / zoomFactor_;
        else
            value = valueAt(coordinate(p));
        buttons = followMouse(context, p);
    }
    endEdit();
}
