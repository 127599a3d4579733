#include "loopplayer/editor/controls/COptionMenuEx.h"

#include <cmath>
#include <cstring>

#include "platform/gui/GuiConstants.h"

namespace {
bool isSeparatorText(const char* text) {
    return text != nullptr && strcmp(text, "-") == 0;
}
}  // namespace

COptionMenuEx::COptionMenuEx(const CRect& size, CControlListener* listener, long tag, CBitmap* background)
    : COptionMenu(size, listener, tag, background, nullptr, kCheckStyle) {}

bool COptionMenuEx::addEntry(const char* text, long index) {
    if (text == nullptr) return false;
    if (!isSeparatorText(text)) ++transEntries;
    return COptionMenu::addEntry(text, index);
}

bool COptionMenuEx::addEntry(COptionMenu* subMenu, const char* title) {
    return COptionMenu::addEntry(subMenu, title);
}

bool COptionMenuEx::removeEntry(long index) {
    if (index < 0 || index >= getNbEntries()) return false;
    if (!isSeparator(index)) --transEntries;
    return COptionMenu::removeEntry(index);
}

bool COptionMenuEx::removeAllEntry() {
    transEntries = 0;
    return COptionMenu::removeAllEntry();
}

void COptionMenuEx::setBackground(CBitmap* image) {
    if (image == background_) return;
    COptionMenu::setBackground(image);
    setDirty();
}

void COptionMenuEx::draw(CDrawContext* context) {
    if (drawAllowed) COptionMenu::draw(context);
    setDirty(false);
}

void COptionMenuEx::setDrawAllowed(bool allowed) {
    if (allowed == drawAllowed) return;
    drawAllowed = allowed;
    // Setting the entry again refreshes the text shown.
    if (allowed) setCurrent(getCurrent(nullptr, false), false);
    setDirty(allowed);
}

float COptionMenuEx::getTransValue() const {
    if (transEntries < 2) return 0.0f;
    return static_cast<float>(getCurrent(nullptr, false)) / (transEntries - 1);
}

void COptionMenuEx::setTransValue(float x) {
    if (transEntries < 1) return;
    float scaled = std::isnan(x) ? 0.0f : std::floor(x * (transEntries - 0.01f));
    long index = scaled < 0.0f ? 0 : scaled > transEntries - 1 ? transEntries - 1 : static_cast<long>(scaled);
    if (index != getCurrent(nullptr, false)) setCurrent(index, false);
}

void COptionMenuEx::mouse(CDrawContext* context, CPoint& where) {
    if (mouseOverReport && listener != nullptr) listener->valueChanged(nullptr, this);
    COptionMenu::mouse(context, where);
    if (mouseOverReport && listener != nullptr) listener->valueChanged(context, nullptr);
}
