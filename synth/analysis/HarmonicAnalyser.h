#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "synth/analysis/CMatrix.h"

class CImportProgressWindow;
class CSampleBuffer;
class DataStream;

// Turns the mono samples of an imported sound, whose fundamental is known, into one zone record
// (harmonic body, then noise body) that Voice::readZone takes. Pure numerics on the calling
// thread (the user-interface thread of an import); nothing is shared between calls, so several
// analyses may run at once in several plug-in instances.
class HarmonicAnalyser {
public:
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

    // ---- Reassigned Hann spectrogram and sampling at track positions (HarmonicAnalyser.cpp)
    struct Reassigned {
        CMatrix frequency, re, im;  // bins x frames; frequency in Hz
    };
    static Reassigned reassignedSpectrogram(const CVector& x, int fftSize, int n, int hop, double rate);
    // Linear interpolation of values (bins x frames) at positions (tracks x frames, bins from 0).
    static CMatrix sampleAtBins(const CMatrix& positions, const CMatrix& values);

    // ---- Peak picking and tracking (HarmonicAnalyserPeaks.cpp)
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

    // ---- Harmonic assignment (HarmonicAnalyserAssign.cpp)
    struct Harmonics {
        CMatrix frequencies, magnitudes;  // 64 x frames
    };
    static Harmonics matchTracksToHarmonics(const CMatrix& frequencies, const CMatrix& magnitudes, double f0);
    static Harmonics assignHarmonics(const CMatrix& frequencies, const CMatrix& magnitudes, double f0);
    // Mean of the elements above 0 (0 when none) and the fraction above 0.
    static std::pair<double, double> positiveMean(const double* v, int n);
    static double onsetFraction(const double* v, int n);

    // ---- Resynthesis, residual and noise (HarmonicAnalyserResynthesis.cpp)
    // Tracks x F matrices padded with a zero frame at both ends; returns (F - 1) * hop samples.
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
    CImportProgressWindow* progress_ = nullptr;
};
