#include "platform/gui/CTextEdit.h"

#include <cstring>

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

namespace {
void copyText(char* dst, const char* src) {
    size_t n = src ? strnlen(src, CParamDisplay::kTextSize - 1) : 0;
    if (n > 0) memcpy(dst, src, n);
    dst[n] = 0;
}
}  // namespace

CTextEdit::CTextEdit(const CRect& size, CControlListener* listener, long tag, const char* text,
                     CBitmap* background, long style)
    : CParamDisplay(size, background, style) {
    this->listener = listener;
    this->tag = tag;
    copyText(text_, text);
}

void CTextEdit::setText(const char* text) {
    copyText(text_, text);
    setDirty();
}

void CTextEdit::getText(char* text) const {
    copyText(text, text_);
}

void CTextEdit::draw(CDrawContext* context) {
    if (!editing_) {
        drawText(context, text_);
    } else {
        // While editing: the text with a caret after it, on the back colour.
        context->setFillColor(backColor_);
        context->fillRect(size);
        context->setFont(font_, fontSize_, fontStyle_);
        context->setFontColor(fontColor_);
        CRect r = size;
        r.inset(2, 0);
        context->drawString(text_, r, false, kLeftText);
        int x = r.left + context->getStringWidth(text_) + 1;
        context->setFrameColor(fontColor_);
        context->moveTo(CPoint(std::min(x, size.right - 2), size.top + 2));
        context->lineTo(CPoint(std::min(x, size.right - 2), size.bottom - 3));
    }
    setDirty(false);
}

void CTextEdit::mouse(CDrawContext* context, CPoint& where) {
    if (!mouseEnabled_ || !(context->getMouseButtons() & kLButton)) return;
    if (frame_ != nullptr) frame_->setFocusView(this);
}

void CTextEdit::takeFocus(CDrawContext* context) {
    copyText(before_, text_);
    editing_ = true;
    setDirty();
}

void CTextEdit::looseFocus(CDrawContext* context) {
    if (!editing_) return;
    editing_ = false;
    commit();
}

void CTextEdit::commit() {
    if (editConvert_ != nullptr) {
        char converted[kTextSize] = {};
        editConvert_(text_, converted, editUserData_ ? editUserData_ : this);
        converted[kTextSize - 1] = 0;
        copyText(text_, converted);
    }
    if (valueConvert_ != nullptr) value = valueConvert_(text_);
    setDirty();
    if (listener != nullptr) listener->valueChanged(nullptr, this);
}

long CTextEdit::onKeyDown(VstKeyCode& keyCode) {
    if (!editing_) return -1;
    size_t n = strlen(text_);
    if (keyCode.virt == VKEY_RETURN || keyCode.virt == VKEY_ENTER) {
        if (frame_ != nullptr && frame_->getFocusView() == this)
            frame_->setFocusView(nullptr);
        else
            looseFocus();
        return 1;
    }
    if (keyCode.virt == VKEY_ESCAPE) {
        copyText(text_, before_);
        editing_ = false;
        if (frame_ != nullptr && frame_->getFocusView() == this) frame_->setFocusView(nullptr);
        setDirty();
        return 1;
    }
    if (keyCode.virt == VKEY_BACK || keyCode.virt == VKEY_DELETE) {
        if (n > 0) text_[n - 1] = 0;
        setDirty();
        return 1;
    }
    if (keyCode.virt == 0 && keyCode.character >= 32 && keyCode.character < 127 && n + 1 < kTextSize) {
        text_[n] = static_cast<char>(keyCode.character);
        text_[n + 1] = 0;
        setDirty();
        return 1;
    }
    return -1;
}
