#include "loopplayer/editor/controls/CVerticalSliderEx.h"

#include <algorithm>
#include <cmath>

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/COffscreenContext.h"

namespace {
float limited(float x, float lo, float hi) {
    return std::isnan(x) ? lo : std::min(hi, std::max(lo, x));
}

// The middle button drags as the left one with Shift.
int sliderButtons(CDrawContext* context) {
    int buttons = context->getMouseButtons();
    if (buttons & kMButton) buttons |= kLButton | kShift;
    return buttons;
}
}  // namespace

CVerticalSliderEx::CVerticalSliderEx(const CRect& size, CControlListener* listener, long tag, int minPos,
                                     int maxPos, CBitmap* handle, CBitmap* background, CBitmap* bar,
                                     const CPoint& backgroundOffset)
    : CControl(size, listener, tag, background),
      minPos(minPos),
      maxPos(maxPos),
      backgroundOffset(backgroundOffset),
      handle(handle),
      bar(bar),
      width(size.width()),
      height(size.height()) {
    if (handle != nullptr) {
        handle->remember();
        handleWidth = handle->getWidth();
        handleHeight = handle->getHeight() / 2;
    }
    if (bar != nullptr) bar->remember();
    topLimit = minPos - size.top;
    bottomLimit = maxPos + handleHeight - size.top;
    setGranularity(10000.0f);
    setTranslation(0.0f, 1.0f, 0.0001f, 1.0f, 1.0f);
}

CVerticalSliderEx::~CVerticalSliderEx() {
    if (handle != nullptr) handle->forget();
    if (bar != nullptr) bar->forget();
}

void CVerticalSliderEx::setUni(bool u) {
    uni = u;
    setDirty();
}

void CVerticalSliderEx::setTranslation(float minV, float maxV, float defaultValue, float stepV,
                                       float spareV) {
    minValue = minV;
    maxValue = maxV;
    step = stepV;
    spare = spareV;
    float range = maxValue - minValue;
    steps = step > 0.0f ? 1.0f + range / step : 1.0f;
    float d = limited(defaultValue, std::min(minValue, maxValue), std::max(minValue, maxValue));
    defaultPosition = range != 0.0f ? (d - minValue) / range : 0.0f;
}

float CVerticalSliderEx::readValue() const {
    float range = maxValue - minValue;
    float v = limited(value, 0.0f, 1.0f);
    // A zero step or range has no steps to round to.
    if (step <= 0.0f || range == 0.0f) return minValue + range * v;
    float x = minValue + step * std::floor(range * (v + 0.5f / steps) / step);
    return limited(x, std::min(minValue, maxValue), std::max(minValue, maxValue));
}

void CVerticalSliderEx::writeValue(float x) {
    float range = maxValue - minValue;
    if (range == 0.0f) return setValue(0.0f);
    setValue((limited(x, std::min(minValue, maxValue), std::max(minValue, maxValue)) - minValue) / range);
}

CRect CVerticalSliderEx::handleRect() const {
    // The value is kept to 0..1 for drawing, so no value places the handle outside its travel.
    float v = limited(value, 0.0f, 1.0f);
    float g = std::max(1.0f, std::floor(granularity));
    int top = static_cast<int>(std::floor((1.0f - v) * granularity) / g * (maxPos - minPos));
    top = std::max(top, topLimit);
    int bottom = std::min(top + handleHeight, bottomLimit);
    return CRect(0, top, handleWidth, bottom);
}

void CVerticalSliderEx::draw(CDrawContext* context) {
    setDirty(false);
    COffscreenContext offscreen(context, width, height, kBlackCColor);
    if (background_ != nullptr) background_->draw(&offscreen, CRect(0, 0, width, height), backgroundOffset);
    CRect h = handleRect();
    if (bar != nullptr) {
        int half = handleHeight / 2;
        int from, to;
        if (uni) {
            from = h.bottom - half;
            to = height - half;
        } else {
            int mid = height / 2 + half;
            from = std::min(h.bottom - half, mid - half);
            to = std::max(h.bottom - half, mid - half);
        }
        if (to > from) bar->draw(&offscreen, CRect(0, from, bar->getWidth(), to), CPoint(0, from - half));
    }
    if (handle != nullptr) {
        CPoint from(0, dragging ? handleHeight : 0);
        if (transparentHandle)
            handle->drawTransparent(&offscreen, h, from);
        else
            handle->draw(&offscreen, h, from);
    }
    offscreen.copyFrom(context, size);
}

void CVerticalSliderEx::mouse(CDrawContext* context, CPoint& where) {
    if (!mouseEnabled_) return;
    int buttons = sliderButtons(context);
    if (!(buttons & kLButton)) return;
    if (buttons & kCommand) {
        value = getDefaultValue();
        valueChangedIfDirty(context);
        return;
    }
    float delta = minPos + handleHeight / 2 - 1;
    dragging = true;
    redraw();
    float oldValue = value;
    CFrame* frame = getFrame();
    if (frame != nullptr) frame->beginEdit(tag);
    int remembered = buttons;
    CPoint p = where;
    while (buttons & kLButton) {
        // Shift pressed or released: the fine drag starts again from the current value.
        if (buttons != remembered && (buttons & kShift)) {
            remembered = buttons;
            oldValue = value;
        } else if (!(buttons & kShift)) {
            oldValue = value;
        }
        if (buttons & kCommand) {
            value = defaultPosition;
        } else {
            value = 1.0f - (p.v - delta) / static_cast<float>(std::max(maxPos - minPos, 1));
            if (buttons & kShift) value = oldValue + (value - oldValue) / zoom;
        }
        bounceValue();
        valueChangedIfDirty(context);
        context->getMouseLocation(p);
        doIdleStuff();
        buttons = sliderButtons(context);
    }
    if (frame != nullptr) frame->endEdit(tag);
    dragging = false;
    redraw();
}
