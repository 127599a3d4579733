#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "synth/analysis/CMatrix.h"
#include "synth/analysis/CVector.h"

class CImportProgressWindow;
class CSampleBuffer;
class DataStream;

// The analysis of an imported sample: its fundamental, and the zone record (harmonic body, then
// noise body) that Voice::readZone takes. Every call is synchronous and keeps its working data
// in locals; the object holds only the progress window of the running import (not owned).
//
// Threads: one object per import; several objects may work on several threads at once.
//
// Source files by concern: CSampleAnalyserPitch.cpp (fundamental estimate), CSampleAnalyser.cpp
// (the chain, reassigned spectrogram, sampling at track positions), CSampleAnalyserPeaks.cpp
// (peak picking and tracking), CSampleAnalyserAssign.cpp (harmonic assignment),
// CSampleAnalyserResynthesis.cpp (resynthesis, residual and noise).
class CSampleAnalyser {
public:
    CSampleAnalyser() = default;

    // ---- Fundamental estimate (CSampleAnalyserPitch.cpp)
    // The fundamental of the whole sample in Hz; 0 when it holds nothing to go by (no energy
    // between 25 and 9000 Hz, or fewer than four samples in the analysed range).
    double detectPitch(const CSampleBuffer& buffer);
    double estimateFundamental(const CVector& x, double sampleRate);
    // Smaller is better: how well the harmonics of f explain the peaks and the other way round.
    double twoWayMismatchError(double f, const CVector& peakFrequencies, const CVector& peakMagnitudes);

    // ---- The chain (CSampleAnalyser.cpp)
    // The zone record is written into memory (capacity bytes, the caller's) and result is left
    // open for reading it from position 0 with length capacity. True unless the record does not
    // fit. Without a fundamental (0 or not a number) no partial starts and only the noise is
    // kept; an input shorter than one window, or a rate below 1, gives an empty but valid zone.
    bool analyse(const float* samples, int count, float sampleRate, float f0, DataStream& result,
                 void* memory, int32_t capacity, CImportProgressWindow* progress);
    // The import's call: the buffer's samples into a block of DataStream::kBufferSize bytes.
    bool analyse(const CSampleBuffer& buffer, float f0, DataStream& result, void* memory,
                 CImportProgressWindow* progress);

    struct Result {
        CMatrix frequencies;  // 64 x frames, Hz, NaN where absent
        CMatrix magnitudes;   // 64 x frames
        CMatrix noise;        // 256 x noise frames (or one column of zeros)
        double hop = 0.0;     // seconds per harmonic frame
    };
    Result analyseHarmonicsAndNoise(const CVector& x, double rate, double f0);

    // Hop N in samples for a rate and fundamental; the FFT and window are 2N.
    static int frameSize(double rate, double f0);

    struct Reassigned {
        CMatrix frequency, re, im;  // bins x frames; frequency in Hz
    };
    static Reassigned reassignedSpectrogram(const CVector& x, int fftSize, int n, int hop, double rate);
    // Linear interpolation of values (bins x frames) at positions (tracks x frames, bins from 0).
    static CMatrix sampleAtBins(const CMatrix& positions, const CMatrix& values);

    // ---- Peak picking and tracking (CSampleAnalyserPeaks.cpp)
    struct Peaks {
        std::vector<double> positions;  // from 1 at DC
        std::vector<double> values;
    };
    static void pickPeaks(const double* column, int length, double threshold, Peaks& out);
    struct Tracks {
        CMatrix positions;  // tracks x frames, bins from 0
        CMatrix magnitudes;
        bool overflow = false;
    };
    static Tracks trackPeaks(const CMatrix& magnitudes, double bandLimit);

    // ---- Harmonic assignment (CSampleAnalyserAssign.cpp)
    struct Harmonics {
        CMatrix frequencies, magnitudes;  // 64 x frames
    };
    static Harmonics matchTracksToHarmonics(const CMatrix& frequencies, const CMatrix& magnitudes, double f0);
    static Harmonics assignHarmonics(const CMatrix& frequencies, const CMatrix& magnitudes, double f0);
    // Mean of the elements above 0 (0 when none) and the fraction above 0.
    static std::pair<double, double> positiveMean(const double* v, int n);
    static double onsetFraction(const double* v, int n);

    // ---- Resynthesis, residual and noise (CSampleAnalyserResynthesis.cpp)
    // Tracks x F matrices padded with a zero frame at both ends; returns (F - 1) * hop samples.
    // Reports progress after every track.
    CVector resynthesizeHarmonics(const CMatrix& frequencies, const CMatrix& magnitudes,
                                  const CMatrix& phases, double rate, int hop);
    static void interpolateFrames(const double* a, int n, int hop, double* out);
    // Blackman spectrogram: (fftSize/2 + 1) x frames.
    static void spectrogram(const CVector& x, int fftSize, int window, int overlap, CMatrix& re, CMatrix& im);
    static int nearestPowerOfTwo(double n);
    // Input minus resynthesis, cut to y's length and without its last 0.1 s when long enough.
    static CVector residual(const CVector& x, const CVector& y, double rate);
    // 256 x frames of magnitudes, or one column of w + 1 zeros when no frame fits.
    static CMatrix noiseAnalysis(const CVector& residual, double rate);

private:
    // Runs after every progress report; a place for a host to keep its display alive.
    void progressHook() {}

    CImportProgressWindow* progress_ = nullptr;
};
