#include "synth/analysis/CAlert.h"

#include <cstring>
#include <string>

void CAlert::showAlert(const char* message) {
    ImportFeedback& ui = feedback_ != nullptr ? *feedback_ : desktopImportFeedback();
    const char* text = message != nullptr ? message : "";
    ui.showAlert(std::string(text, strnlen(text, 255)));
}
