#include "loopplayer/editor/controls/CMultiStateButton.h"

#include <algorithm>
#include <cmath>

#include "platform/gui/CDrawContext.h"
#include "platform/gui/FrameIndex.h"

CMultiStateButton::CMultiStateButton(const CRect& size, CControlListener* listener, long tag, CBitmap* image,
                                     int n, bool forceVertical, bool forceHorizontal)
    : CControl(size, listener, tag, image), states(std::max(n, 1)) {
    if (image != nullptr) {
        vertical =
            !forceHorizontal && (forceVertical || (size.height() <= size.width() && size.height() < 601));
        frameSize = vertical ? image->getHeight() / states : image->getWidth() / states;
    }
    statesScale = states - 0.01f;
    stateMax = static_cast<float>(states - 1);
    setTransparency(false);
}

CMultiStateButton::~CMultiStateButton() {
    if (alphaBitmap != nullptr) alphaBitmap->forget();
}

int CMultiStateButton::currentState() const {
    return frameIndex(value, statesScale, states);
}

void CMultiStateButton::setBackground(CBitmap* image) {
    if (image == background_) return;
    CControl::setBackground(image);
    setDirty();
}

void CMultiStateButton::setDrawAllowed(bool allowed) {
    if (allowed == drawAllowed) return;
    drawAllowed = allowed;
    setDirty(allowed);
}

void CMultiStateButton::setAlphaBitmap(CBitmap* image, float a) {
    if (image != nullptr) image->remember();
    if (alphaBitmap != nullptr) alphaBitmap->forget();
    alphaBitmap = image;
    alpha = a;
    setDirty();
}

void CMultiStateButton::mouse(CDrawContext* context, CPoint& where) {
    if (!mouseEnabled_) return;
    int buttons = context->getMouseButtons();
    if (buttons & kMButton) buttons |= kLButton;
    if (!(buttons & kLButton)) return;
    // A one-state button has nowhere to step to.
    value = stateMax > 0.0f ? ((currentState() + 1) % states) / stateMax : 0.0f;
    if (isDirty()) {
        redraw();
        if (listener != nullptr) listener->valueChanged(context, this);
    }
    if (mouseOverReport && listener != nullptr) listener->valueChanged(context, nullptr);
}

void CMultiStateButton::draw(CDrawContext* context) {
    if (background_ != nullptr && drawAllowed) {
        int offset = currentState() * frameSize;
        CPoint from(backOffset.h + (vertical ? 0 : offset), backOffset.v + (vertical ? offset : 0));
        if (transparencyEnabled_) {
            background_->drawTransparent(context, size, from);
        } else {
            float scaled = std::isnan(alpha) ? 0.0f : alpha * 255.99f;
            int a = static_cast<int>(std::clamp(scaled, 0.0f, 255.0f));
            if (alphaBitmap == nullptr) {
                background_->draw(context, size, from);
            } else if (a == 255) {
                alphaBitmap->draw(context, size, from);
            } else {
                background_->draw(context, size, from);
                alphaBitmap->drawAlphaBlend(context, size, from, static_cast<unsigned char>(a));
            }
        }
    }
    setDirty(false);
}
