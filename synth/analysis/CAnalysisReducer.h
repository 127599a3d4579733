#pragma once

#include "synth/analysis/CMatrix.h"

class DataStream;

// Thins the analysis frames to what a zone holds (at most 80 harmonic frames, 48 noise frames of
// 48 bands) by interpolation error, tidies spacing and silent tails, and writes the zone record.
// Stateless. Every thinning loop ends: its threshold grows after each sweep without removal, and
// a threshold that is no longer finite (errors that are not numbers) stops it.
class CAnalysisReducer {
public:
    static constexpr double kNoiseHop = 256.0 / 44100.0;

    // Harmonic inputs 64 x frames (NaN where absent), noise 256 x frames.
    void reduce(const CMatrix& frequencies, const CMatrix& magnitudes, const CMatrix& noise,
                CMatrix& outFrequencies, CMatrix& outMagnitudes, CMatrix& outNoise, double hop, double f0);

    // Outputs are 65 x kept frames, row 1 the times. Inputs of different shapes leave them as they are.
    void reduceHarmonicFrames(const CMatrix& frequencies, const CMatrix& magnitudes, CMatrix& outFrequencies,
                              CMatrix& outMagnitudes, double hop, double threshold, int maxFrames, double f0);
    // Output is (1 + bands) x (1 + frames): row 1 the times, column 1 the band numbers. noise is
    // replaced by the same layout before band thinning.
    void reduceNoiseFrames(CMatrix& noise, CMatrix& out, double hop, double frameThreshold, int maxFrames,
                           double bandThreshold, int maxBands);

    // Squared interpolation error of columns left..right of a reduced matrix (row 1 times) over
    // the input frames between them; weights (a column of a reduced matrix) scale each row.
    static double frequencyError(const CMatrix& reduced, int left, int right, const CMatrix& input,
                                 double hop, const CMatrix& weights, int weightColumn);
    static double magnitudeError(const CMatrix& reduced, int left, int right, const CMatrix& input,
                                 double hop);
    static double bandError(int leftRow, const CMatrix& reference, const CMatrix& reduced);
    static CMatrix clearNotANumber(const CMatrix& m);

    // The harmonic body then the noise body; closes the stream. False when it did not fit.
    static bool writeResult(const CMatrix& frequencies, const CMatrix& magnitudes, const CMatrix& noise,
                            DataStream& stream, double f0);
    static void writeHarmonics(const CMatrix& frequencies, const CMatrix& magnitudes, DataStream& stream,
                               double f0);
    static void writeNoise(const CMatrix& noise, DataStream& stream);
};
