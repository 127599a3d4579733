#include "platform/gui/COptionMenu.h"

#include <cmath>
#include <cstring>

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

COptionMenu::COptionMenu(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                         CBitmap* bgWhenClick, long style)
    : CParamDisplay(size, background, style), bgWhenClick_(bgWhenClick) {
    this->listener = listener;
    this->tag = tag;
    value = 0.0f;
    if (bgWhenClick_ != nullptr) bgWhenClick_->remember();
}

COptionMenu::~COptionMenu() {
    removeAllEntry();
    if (bgWhenClick_ != nullptr) bgWhenClick_->forget();
}

bool COptionMenu::addEntry(COptionMenu* subMenu, const char* title) {
    if (subMenu == nullptr || title == nullptr) return false;
    subMenu->remember();
    std::string text = std::string(kSubMenuMark) + std::string(title, strnlen(title, kMaxEntryText - 2));
    entries_.push_back({text, subMenu});
    vmax = static_cast<float>(entries_.size() - 1);
    return true;
}

bool COptionMenu::addEntry(const char* text, long index) {
    if (text == nullptr) return false;
    Entry e{std::string(text, strnlen(text, kMaxEntryText)), nullptr};
    if (index < 0 || index >= getNbEntries())
        entries_.push_back(e);
    else
        entries_.insert(entries_.begin() + index, e);
    vmax = static_cast<float>(entries_.size() - 1);
    return true;
}

bool COptionMenu::removeEntry(long index) {
    if (index < 0 || index >= getNbEntries()) return false;
    if (entries_[index].subMenu != nullptr) entries_[index].subMenu->forget();
    entries_.erase(entries_.begin() + index);
    vmax = entries_.empty() ? 0.0f : static_cast<float>(entries_.size() - 1);
    if (value > vmax) value = vmax;
    setDirty();
    return true;
}

bool COptionMenu::removeAllEntry() {
    for (auto& e : entries_)
        if (e.subMenu != nullptr) e.subMenu->forget();
    entries_.clear();
    value = 0.0f;
    vmax = 0.0f;
    lastMenu_ = nullptr;
    setDirty();
    return true;
}

bool COptionMenu::getEntry(long index, char* text) const {
    if (text == nullptr) return false;
    text[0] = 0;
    if (index < 0 || index >= getNbEntries()) return false;
    strcpy(text, entries_[index].text.c_str());
    return true;
}

bool COptionMenu::setEntry(long index, const char* text) {
    if (text == nullptr || index < 0 || index >= getNbEntries()) return false;
    entries_[index].text.assign(text, strnlen(text, kMaxEntryText));
    setDirty();
    return true;
}

const char* COptionMenu::entryText(long index) const {
    return index >= 0 && index < getNbEntries() ? entries_[index].text.c_str() : "";
}

const char* COptionMenu::entryTitle(long index) const {
    const char* text = entryText(index);
    return getSubMenu(index) != nullptr ? text + strlen(kSubMenuMark) : text;
}

bool COptionMenu::isSeparator(long index) const {
    return index >= 0 && index < getNbEntries() && entries_[index].subMenu == nullptr &&
           entries_[index].text == "-";
}

COptionMenu* COptionMenu::getSubMenu(long index) const {
    return index >= 0 && index < getNbEntries() ? entries_[index].subMenu : nullptr;
}

long COptionMenu::indexWithSeparators(long index) const {
    long counted = 0;
    for (long i = 0; i < getNbEntries(); ++i) {
        if (isSeparator(i)) continue;
        if (counted++ == index) return i;
    }
    return -1;
}

long COptionMenu::getCurrent(char* text, bool countSeparator) const {
    if (entries_.empty()) {
        if (text) text[0] = 0;
        return -1;
    }
    long current = std::isnan(value) ? 0 : static_cast<long>(value);
    if (current < 0 || current >= getNbEntries()) current = 0;
    if (text != nullptr) getEntry(current, text);
    if (countSeparator) return current;
    long counted = 0;
    for (long i = 0; i < current; ++i)
        if (!isSeparator(i)) ++counted;
    return counted;
}

bool COptionMenu::setCurrent(long index, bool countSeparator) {
    long i = countSeparator ? index : indexWithSeparators(index);
    if (i < 0 || i >= getNbEntries()) return false;
    value = static_cast<float>(i);
    setDirty();
    return true;
}

COptionMenu* COptionMenu::getLastItemMenu(long& indexInMenu) const {
    indexInMenu = lastMenu_ ? lastIndex_ : -1;
    return lastMenu_;
}

void COptionMenu::setValue(float v) {
    if (std::isnan(v) || v < 0 || v >= getNbEntries()) return;
    value = std::floor(v);
}

void COptionMenu::setCaptionOn(bool on) {
    captionOn_ = on;
    setDirty();
}

void COptionMenu::setCaption(const char* text) {
    size_t n = text ? strnlen(text, kMaxCaption) : 0;
    memcpy(caption_, text ? text : "", n);
    caption_[n] = 0;
    setDirty();
}

void COptionMenu::draw(CDrawContext* context) {
    long current = getCurrent();
    const char* shown = "";
    if (current >= 0 && captionOn_)
        shown = caption_;
    else if (current >= 0 && !isSeparator(current))
        shown = entryTitle(current);
    drawText(context, shown);
    setDirty(false);
}

void COptionMenu::mouse(CDrawContext* context, CPoint& where) {
    if (!mouseEnabled_ || frame_ == nullptr) return;
    if (!(context->getMouseButtons() & (kLButton | kRButton))) return;
    MenuChoice choice;
    CPoint at(where.h, where.v);
    if (context != nullptr) at.offset(context->getOffset().h, context->getOffset().v);
    beginEdit();
    if (frame_->popupMenu(this, at, choice)) choose(context, choice);
    endEdit();
}

void COptionMenu::choose(CDrawContext* context, const MenuChoice& choice) {
    COptionMenu* menu = choice.menu;
    if (menu == nullptr || choice.index < 0 || choice.index >= menu->getNbEntries()) return;
    lastMenu_ = menu;
    lastIndex_ = choice.index;
    menu->lastMenu_ = menu;
    menu->lastIndex_ = choice.index;
    menu->value = static_cast<float>(choice.index);
    if (menu == this) {
        setDirty();
        if (listener != nullptr) listener->valueChanged(context, this);
        return;
    }
    CControlListener* target = menu->getListener() ? menu->getListener() : listener;
    setDirty();
    if (target != nullptr) target->valueChanged(context, menu);
}
