#pragma once

#include "synth/analysis/CVector.h"

class CImportProgressWindow;
class CSampleBuffer;

// The analysis of an imported sample. Every call is synchronous and keeps its working data in
// locals; the object holds only the progress window of the running import (not owned).
//
// Threads: one object per import; several objects may work on several threads at once.
//
// Source files by concern: CSampleAnalyserPitch.cpp (fundamental estimate).
class CSampleAnalyser {
public:
    CSampleAnalyser() = default;

    // --- CSampleAnalyserPitch.cpp
    // The fundamental of the whole sample in Hz; 0 when it holds nothing to go by (no energy
    // between 25 and 9000 Hz, or fewer than four samples in the analysed range).
    double detectPitch(const CSampleBuffer& buffer);
    double estimateFundamental(const CVector& x, double sampleRate);
    // Smaller is better: how well the harmonics of f explain the peaks and the other way round.
    double twoWayMismatchError(double f, const CVector& peakFrequencies, const CVector& peakMagnitudes);

private:
    CImportProgressWindow* progress_ = nullptr;
};
