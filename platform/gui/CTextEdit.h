#pragma once
// A text field: a click gives it the keyboard focus; typed characters edit the text; Return or
// losing the focus commits (through the edit converter, then the listener); Escape restores
// the text it had. The value converter, when set, turns the committed text into the value.

#include "platform/gui/CParamDisplay.h"

class CTextEdit : public CParamDisplay {
public:
    using EditConvert = void (*)(const char* input, char* output, void* userData);
    using ValueConvert = float (*)(const char* text);

    CTextEdit(const CRect& size, CControlListener* listener, long tag, const char* text = nullptr,
              CBitmap* background = nullptr, long style = 0);

    void setText(const char* text);
    void getText(char* text) const;  // text holds kTextSize bytes
    const char* getTextPointer() const { return text_; }
    bool isEditing() const { return editing_; }

    void setTextEditConvert(EditConvert convert, void* userData = nullptr) {
        editConvert_ = convert;
        editUserData_ = userData;
    }
    void setValueConvert(ValueConvert convert) { valueConvert_ = convert; }

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where) override;
    long onKeyDown(VstKeyCode& keyCode) override;
    void takeFocus(CDrawContext* context) override;
    void looseFocus(CDrawContext* context = nullptr) override;

private:
    void commit();

    char text_[kTextSize] = {};
    char before_[kTextSize] = {};
    bool editing_ = false;
    EditConvert editConvert_ = nullptr;
    void* editUserData_ = nullptr;
    ValueConvert valueConvert_ = nullptr;
};
