#include "synth/analysis/CImportProgressWindow.h"

CImportProgressWindow::CImportProgressWindow(ImportFeedback* feedback) {
    ImportFeedback& ui = feedback != nullptr ? *feedback : desktopImportFeedback();
    bar_ = ui.openProgress("Import Audio Sample", "Analysing sample, please wait...");
    setProgress(2.0f);
}

CImportProgressWindow::~CImportProgressWindow() = default;

void CImportProgressWindow::setProgress(float percent) {
    // NaN fails both comparisons and shows the lowest value.
    const float clamped = percent >= 5.0f ? (percent <= 95.0f ? percent : 95.0f) : 5.0f;
    value_ = static_cast<int>(clamped);
    if (bar_) bar_->setValue(value_);
}
