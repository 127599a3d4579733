#include "synth/analysis/CAnalysisReducer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "synth/engine/sound/DataStream.h"

namespace {

constexpr int kPartials = 64;

int nearest(double x) {
    return static_cast<int>(x + 0.5);
}

struct SweepResult {
    bool removed = false;
    bool anyFinite = false;  // some candidate's error was a number
    bool below(double error, double limit) {
        anyFinite = anyFinite || std::isfinite(error);
        return error < limit;
    }
};

// Sweeps until one removes nothing, then raises the threshold, while more than max remain.
// Errors that are not numbers fall below no threshold: when no candidate has another, or the
// threshold itself overflows, thinning stops instead of raising it forever.
template <class Count, class Sweep>
void thin(double threshold, double factor, int max, Count count, Sweep sweep) {
    while (count() > max) {
        SweepResult last;
        do {
            last = sweep(threshold);
        } while (last.removed);
        threshold *= factor;
        if (!last.anyFinite || !std::isfinite(threshold)) break;
    }
}

double columnSum(const CMatrix& m, int c, int fromRow = 2) {
    double sum = 0.0;
    for (int r = fromRow; r <= m.rows(); ++r)
        sum += m.at(r, c);
    return sum;
}

void deleteColumns(CMatrix& a, CMatrix* b, int c) {
    a.deleteColumn(c);
    if (b) b->deleteColumn(c);
}

// Removes column i (1-based, in both) when the next column lies closer than the spacing to the
// last kept time; the first column always stays, and so do the last two.
template <class Spacing>
void enforceSpacing(CMatrix& a, CMatrix* b, Spacing spacing) {
    double anchor = -1000.0;
    int i = 1;
    while (i < a.cols() - 1) {
        const double t = a.at(1, i + 1);
        if (t < anchor + spacing(t)) {
            deleteColumns(a, b, i);
        } else {
            anchor = t;
            ++i;
        }
    }
}

void keepColumns(CMatrix& a, CMatrix* b, int count) {
    while (a.cols() > count)
        deleteColumns(a, b, a.cols());
}

// Keeps the columns up to the one after the last, from column first on, whose levels (rows 2..)
// sum above level; only column first when none does.
void dropQuietTail(CMatrix& a, CMatrix* b, double level, int first) {
    int keep = first;
    for (int c = a.cols(); c >= first; --c)
        if (columnSum(a, c) > level) {
            keep = c + 1;
            break;
        }
    keepColumns(a, b, keep);
}

double interpolationError(const CMatrix& reduced, int left, int right, const CMatrix& input, double hop,
                          const CMatrix* weights, int weightColumn) {
    const double tL = reduced.at(1, left), tR = reduced.at(1, right);
    const int first = std::max(1, nearest(tL / hop) + 1);
    const int last = std::min(input.cols(), nearest(tR / hop) + 1);
    const int rows = input.rows();
    const int stride = reduced.cols(), inputStride = input.cols();
    // Row r + 1 of the reduced matrix and row r of the input, column by column.
    const double* vL = reduced.data() + stride + (left - 1);
    const double* vR = reduced.data() + stride + (right - 1);
    const double* w = weights ? weights->data() + weights->cols() + (weightColumn - 1) : nullptr;
    const int weightStride = weights ? weights->cols() : 0;
    double error = 0.0;
    for (int i = first; i <= last; ++i) {
        const double s = ((i - 1) * hop - tL) / (tR - tL);
        const double* x = input.data() + (i - 1);
        for (int r = 0; r < rows; ++r) {
            const double v = (1.0 - s) * vL[r * stride] + s * vR[r * stride];
            const double d = v - x[r * inputStride];
            error += w ? d * d * w[r * weightStride] : d * d;
        }
    }
    return error;
}

// Input rows below a row of times (i - 1) * hop.
CMatrix withTimes(const CMatrix& input, double hop) {
    CMatrix out(input.rows() + 1, input.cols());
    for (int c = 1; c <= input.cols(); ++c) {
        out.at(1, c) = (c - 1) * hop;
        for (int r = 1; r <= input.rows(); ++r)
            out.at(r + 1, c) = input.at(r, c);
    }
    return out;
}

float finiteOrZero(double v) {
    return std::isfinite(v) ? static_cast<float>(v) : 0.0f;
}

}  // namespace

CMatrix CAnalysisReducer::clearNotANumber(const CMatrix& m) {
    CMatrix out = m;
    for (int r = 1; r <= out.rows(); ++r)
        for (int c = 1; c <= out.cols(); ++c)
            if (std::isnan(out.at(r, c))) out.at(r, c) = 0.0;
    return out;
}

double CAnalysisReducer::frequencyError(const CMatrix& reduced, int left, int right, const CMatrix& input,
                                        double hop, const CMatrix& weights, int weightColumn) {
    return interpolationError(reduced, left, right, input, hop, &weights, weightColumn);
}

double CAnalysisReducer::magnitudeError(const CMatrix& reduced, int left, int right, const CMatrix& input,
                                        double hop) {
    return interpolationError(reduced, left, right, input, hop, nullptr, 0);
}

double CAnalysisReducer::bandError(int L, const CMatrix& Y, const CMatrix& out) {
    const int bL = static_cast<int>(out.at(L, 1)), bR = static_cast<int>(out.at(L + 2, 1));
    double error = 0.0;
    for (int c = 2; c <= out.cols(); ++c)
        for (int j = bL; j < bR; ++j) {
            const double s = static_cast<double>(j - bL) / (bR - bL);
            const double v = (1.0 - s) * out.at(L, c) + s * out.at(L + 2, c);
            const double d = v - Y.at(j + 1, c);
            error += d * d;
        }
    return error;
}

void CAnalysisReducer::reduce(const CMatrix& frequencies, const CMatrix& magnitudes, const CMatrix& noise,
                              CMatrix& outFrequencies, CMatrix& outMagnitudes, CMatrix& outNoise, double hop,
                              double f0) {
    reduceHarmonicFrames(clearNotANumber(frequencies), clearNotANumber(magnitudes), outFrequencies,
                         outMagnitudes, hop, 3.0, 80, f0);
    CMatrix levels = noise;
    reduceNoiseFrames(levels, outNoise, kNoiseHop, 5.0, 48, 2.0, 48);
}

void CAnalysisReducer::reduceHarmonicFrames(const CMatrix& fq, const CMatrix& mg, CMatrix& outF,
                                            CMatrix& outM, double hop, double threshold, int maxFrames,
                                            double f0) {
    if (fq.rows() != mg.rows() || fq.cols() != mg.cols()) {
        std::printf("ERROR: frequency and magnitude sizes do not agree.\n");
        return;
    }
    outF = withTimes(fq, hop);
    outM = withTimes(mg, hop);
    const double scale = f0 > 0.0 ? 200.0 / f0 : 0.0;
    thin(
        threshold, 1.1, maxFrames, [&] { return outF.cols(); },
        [&](double limit) {
            SweepResult result;
            for (int m = 2; m <= outF.cols() - 2; ++m) {
                const double eF = frequencyError(outF, m - 1, m + 1, fq, hop, outM, m);
                const double eM = magnitudeError(outM, m - 1, m + 1, mg, hop);
                if (result.below(scale * eF + 200.0 * eM, limit)) {
                    deleteColumns(outF, &outM, m);
                    result.removed = true;
                }
            }
            return result;
        });
    enforceSpacing(outF, &outM, [](double) { return 0.03; });

    dropQuietTail(outM, &outF, 0.004, 2);

    const int C = outM.cols();
    if (C > 1) {
        const double t = std::min(outM.at(1, C), outM.at(1, C - 1) + 0.25);
        outM.at(1, C) = outF.at(1, C) = t;
    }
    if (C > 0)
        for (int r = 2; r <= outM.rows(); ++r)
            outM.at(r, C) = 0.0;
}

void CAnalysisReducer::reduceNoiseFrames(CMatrix& noise, CMatrix& out, double h, double frameThreshold,
                                         int maxFrames, double bandThreshold, int maxBands) {
    const int R = noise.rows();
    const CMatrix all = withTimes(noise, h);
    std::vector<int> taken;
    double anchor = -1000.0;
    for (int i = 1; i < noise.cols(); ++i) {
        const double t = (i - 1) * h;
        const double spacing = t < 0.1 ? 0.0025 : t < 1.0 ? 0.015 : 0.03;
        if (t >= anchor + spacing) {
            taken.push_back(i);
            anchor = t;
        }
    }
    out = CMatrix(R + 1, static_cast<int>(taken.size()));
    for (size_t k = 0; k < taken.size(); ++k)
        for (int r = 1; r <= R + 1; ++r)
            out.at(r, static_cast<int>(k) + 1) = all.at(r, taken[k]);

    if (out.cols() > 0) {
        auto silent = [&](int c) { return columnSum(out, c) == 0.0; };
        thin(
            frameThreshold, 1.2, maxFrames, [&] { return out.cols(); },
            [&](double limit) {
                SweepResult result;
                for (int m = 2; m <= out.cols() - 2; ++m) {
                    if (silent(m) && !(silent(m - 1) && silent(m + 1))) continue;
                    if (result.below(magnitudeError(out, m - 1, m + 1, noise, h), limit)) {
                        out.deleteColumn(m);
                        result.removed = true;
                    }
                }
                return result;
            });
        enforceSpacing(out, nullptr, [](double t) { return t < 0.1 ? 0.005 : 0.03; });
        dropQuietTail(out, nullptr, 0.0, 1);
    }

    // Band layout: row 1 the times, column 1 the band numbers, a 0 in the corner.
    const int frames = out.cols();
    CMatrix layout(R + 1, frames + 1);
    for (int c = 1; c <= frames; ++c)
        layout.at(1, c + 1) = out.at(1, c);
    for (int r = 2; r <= R + 1; ++r) {
        layout.at(r, 1) = r - 1;
        for (int c = 1; c <= frames; ++c)
            layout.at(r, c + 1) = out.at(r, c);
    }
    out = layout;
    noise = layout;
    // Without frames there is nothing to thin, and no last frame to silence.
    if (frames == 0) return;

    auto fixed = [](double band) {
        return band == 31 || band == 63 || band == 96 || band == 127 || band == 191;
    };
    thin(
        bandThreshold, 1.2, maxBands, [&] { return out.rows() - 1; },
        [&](double limit) {
            SweepResult result;
            for (int m = 2; m <= out.rows() - 1 - 2;) {
                if (!fixed(out.at(m + 1, 1)) && result.below(bandError(m, noise, out), limit)) {
                    out.deleteRow(m + 1);  // the next band moves in and is tested here
                    result.removed = true;
                } else {
                    ++m;
                }
            }
            return result;
        });

    dropQuietTail(out, nullptr, 5.0, 2);
    for (int r = 2; r <= out.rows(); ++r)
        out.at(r, out.cols()) = 0.0;
}

void CAnalysisReducer::writeHarmonics(const CMatrix& fq, const CMatrix& mg, DataStream& stream, double f0) {
    const int F = mg.cols();
    int counts[kPartials];
    for (int h = 1; h <= kPartials; ++h) {
        bool sounding = h == 1;
        for (int c = 1; c < F && !sounding && h + 1 <= mg.rows(); ++c)
            sounding = mg.at(h + 1, c) > 0.0;
        counts[h - 1] = sounding && h + 1 <= mg.rows() ? F : 0;
    }
    auto curve = [&](const CMatrix& m, int h, double scale) {
        const int n = counts[h - 1];
        stream.writeInt(n);
        for (int c = 1; c <= n; ++c)
            stream.writeFloat(finiteOrZero(m.at(1, c)));
        for (int c = 1; c <= n; ++c)
            stream.writeFloat(finiteOrZero(m.at(h + 1, c) * scale));
    };
    for (int h = 1; h <= kPartials; ++h)
        curve(mg, h, 1.0);
    // Without a fundamental the ratios are written 0, which the reader holds at h and mutes.
    const double toRatio = f0 > 0.0 ? 1.0 / f0 : 0.0;
    for (int h = 1; h <= kPartials; ++h)
        curve(fq, h, toRatio);
}

void CAnalysisReducer::writeNoise(const CMatrix& noise, DataStream& stream) {
    const int frames = std::max(0, noise.cols() - 1);
    const int bands = std::max(0, noise.rows() - 1);
    stream.writeInt(frames);
    for (int c = 2; c <= frames + 1; ++c) {
        stream.writeFloat(finiteOrZero(noise.at(1, c)));
        stream.writeInt(bands);
        for (int r = 2; r <= bands + 1; ++r)
            stream.writeFloat(finiteOrZero(noise.at(r, 1) / 256.0));
        for (int r = 2; r <= bands + 1; ++r)
            stream.writeFloat(finiteOrZero(noise.at(r, c)));
    }
}

bool CAnalysisReducer::writeResult(const CMatrix& fq, const CMatrix& mg, const CMatrix& noise,
                                   DataStream& stream, double f0) {
    stream.writeFloat(finiteOrZero(f0));
    writeHarmonics(fq, mg, stream, f0);
    writeNoise(noise, stream);
    const bool ok = !stream.failed();
    stream.close();
    return ok;
}
