#include "synth/engine/sound/BreakpointCurve.h"

#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "synth/engine/sound/DataStream.h"

// valueAt's common path reads one cache line.
static_assert(sizeof(BreakpointCurve) == 64);
static_assert(sizeof(float) * 2 >= sizeof(uint64_t));

namespace {

// Value at x on the segment from point a to point b.
inline float lerpAt(const float* p, const float* v, int a, int b, float x) {
    float span = p[b] - p[a];
    if (!(span > 0.0f)) return v[b];  // only on a broken axis
    return v[a] + (x - p[a]) / span * (v[b] - v[a]);
}

// The first index from i on, below last, whose position is not below x (a position
// that is not a number stops the walk); last when there is none. The same as
//   while (i < last && p[i] < x) ++i;
// four positions at a time.
inline int firstNotBelow(const float* p, int i, int last, float x) {
#if defined(__SSE2__)
    const __m128 limit = _mm_set1_ps(x);
    for (; i + 4 <= last; i += 4) {
        const int below = _mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(p + i), limit));
        if (below != 0xF) return i + __builtin_ctz(~below);
    }
#endif
    while (i < last && p[i] < x)
        ++i;
    return i;
}

}  // namespace

BreakpointCurve::BreakpointCurve() {
    // Zeroed so that a sharing curve reading past its owner's points sees zeros,
    // not stale memory.
    ownPositions_ = new float[kMaxPoints + kAxisCountFloats]();
    positions_ = ownPositions_;
    values_ = new float[kMaxPoints]();
}

BreakpointCurve::BreakpointCurve(const float* sharedPositions) {
    positions_ = sharedPositions;
    values_ = new float[kMaxPoints]();
}

BreakpointCurve::~BreakpointCurve() {
    count_ = 0;
    cleared_ = true;
    delete[] values_;
    delete[] ownPositions_;
}

void BreakpointCurve::touch() {
    // The owner allocated the array writable; sharing curves count their edits there too.
    const uint64_t edits = axisEdits() + 1;
    std::memcpy(const_cast<float*>(positions_) + kMaxPoints, &edits, sizeof edits);
}

void BreakpointCurve::forgetCache() {
    touch();
    cachedIndex_ = -1;
    cachedPosition_ = kNoPosition;
    segmentIndex_ = -1;
}

void BreakpointCurve::clear() {
    cleared_ = true;
    count_ = 0;
    forgetCache();
    cachedValue_ = 0.0f;
}

void BreakpointCurve::copyFrom(const BreakpointCurve& other) {
    if (&other == this) return;
    int n = other.count_;
    if (ownPositions_) std::memmove(ownPositions_, other.positions_, sizeof(float) * n);
    std::memmove(values_, other.values_, sizeof(float) * n);
    cleared_ = other.cleared_;
    touch();
    count_ = n;
    cachedIndex_ = other.cachedIndex_;
    cachedPosition_ = other.cachedPosition_;
    cachedValue_ = other.cachedValue_;
    segmentIndex_ = other.segmentIndex_;
    segmentStart_ = other.segmentStart_;
    segmentEnd_ = other.segmentEnd_;
    segmentLow_ = other.segmentLow_;
    segmentHigh_ = other.segmentHigh_;
}

BreakpointCurve& BreakpointCurve::assign(const BreakpointCurve& other) {
    copyFrom(other);
    return *this;
}

float BreakpointCurve::positionAtIndex(int i) const {
    return (i >= 0 && i < count_) ? positions_[i] : 0.0f;
}

float BreakpointCurve::valueAtIndex(int i) const {
    return (i >= 0 && i < count_) ? values_[i] : 0.0f;
}

bool BreakpointCurve::pointAt(int i, float& position, float& value) const {
    if (i < 0 || i >= count_) return false;
    position = positions_[i];
    value = values_[i];
    return true;
}

void BreakpointCurve::setValueAt(int i, float v) {
    if (i < 0 || i >= count_) return;
    values_[i] = v;
    forgetCache();
}

bool BreakpointCurve::isPastEnd(float x) const {
    return count_ == 0 || x > positions_[count_ - 1];
}

float BreakpointCurve::maxValue() const {
    float m = 0.0f;
    for (int i = 0; i < count_; ++i)
        if (values_[i] > m) m = values_[i];
    return m;
}

float BreakpointCurve::meanValue() const {
    if (count_ == 0) return 0.0f;
    float sum = 0.0f;
    for (int i = 0; i < count_; ++i)
        sum += values_[i];
    return sum / static_cast<float>(count_);
}

float BreakpointCurve::valueAtSearch(float x) const {
    // valueAt has answered an empty curve and a repeated position already.
    const int n = count_;
    cachedPosition_ = x;
    const float* p = positions_;
    int i = cachedIndex_;
    bool lowerHeld = i >= 1 && i < n && p[i - 1] < x;
    if (lowerHeld && x <= p[i]) {
        // On the cached segment.
    } else if (!(x > p[0])) {  // also a position that is not a number: before the curve
        cachedIndex_ = -1;
        cachedValue_ = (x == p[0]) ? values_[0] : 0.0f;
        return cachedValue_;
    } else if (x > p[n - 1] || n == 1) {
        cachedIndex_ = -1;
        cachedValue_ = values_[n - 1];
        return cachedValue_;
    } else {
        // Blocks advance the position a little at a time: walk on from the cached
        // segment when x lies past its start.
        if (!lowerHeld) i = 1;
        i = firstNotBelow(p, i, n - 1, x);
        cachedIndex_ = i;
    }
    const float lo = p[i - 1];
    const float hi = p[i];
    const float a = values_[i - 1];
    const float b = values_[i];
    const float result = lerpSegment(lo, hi, a, b, x);
    segmentIndex_ = i;
    segmentStart_ = a;
    segmentEnd_ = b;
    segmentLow_ = lo;
    segmentHigh_ = hi;
    cachedValue_ = result;
    return result;
}

int BreakpointCurve::searchSegment(float x, int hint) const {
    const int n = count_;
    const float* p = positions_;
    const bool lowerHeld = hint >= 1 && hint < n && p[hint - 1] < x;
    if (!(x > p[0])) return 0;
    if (x > p[n - 1] || n == 1) return n;
    return firstNotBelow(p, lowerHeld ? hint : 1, n - 1, x);
}

int BreakpointCurve::findSegment(float x) const {
    const int n = count_;
    const float* p = positions_;
    if (n == 0 || !(x > p[0])) return -1;
    if (x > p[n - 1]) return n - 1;
    int c = cachedIndex_;
    int i = (c >= 1 && c < n && x > p[c - 1]) ? c : 0;
    i = firstNotBelow(p, i, n - 1, x);
    return i - 1;
}

int BreakpointCurve::nearestPoint(float x) const {
    int s = findSegment(x);
    if (s == -1) return count_ == 0 ? -1 : 0;
    if (s >= count_ - 1) return count_ - 1;
    return (x - positions_[s] < positions_[s + 1] - x) ? s : s + 1;
}

int BreakpointCurve::nearestPoint2D(float x, float y) const {
    int k = nearestPoint(x);
    if (k == -1) return -1;
    auto distance = [&](int j) {
        if (j < 0 || j >= count_) return 1.0e9f;
        float dx = positions_[j] - x;
        float dy = values_[j] - y;
        return dx * dx + dy * dy;
    };
    float dk = distance(k);
    float dBefore = distance(k - 1);
    float dAfter = distance(k + 1);
    int result;
    if (dk < dBefore && dk < dAfter)
        result = k;
    else if (dBefore < dAfter && dk >= dBefore)
        result = k - 1;
    else
        result = k + 1;
    // A neighbour that does not exist never wins, even against huge distances.
    return (result >= 0 && result < count_) ? result : k;
}

int BreakpointCurve::ownerIndexFor(float x) const {
    // The owner has already taken the point, so it may sit at index count_.
    int last = count_ < kMaxPoints - 1 ? count_ : kMaxPoints - 1;
    for (int j = 0; j <= last; ++j)
        if (positions_[j] == x) return j;
    return -1;
}

bool BreakpointCurve::addPoint(float x, float y) {
    if (count_ >= kMaxPoints || std::isnan(x)) return false;
    int at;
    if (ownPositions_) {
        if (count_ == 0 || x > positions_[count_ - 1])
            at = count_;
        else
            at = findSegment(x) + 1;
        int later = count_ - at;
        std::memmove(ownPositions_ + at + 1, ownPositions_ + at, sizeof(float) * later);
        std::memmove(values_ + at + 1, values_ + at, sizeof(float) * later);
        ownPositions_[at] = x;
        values_[at] = y;
        ++count_;
        cleared_ = false;
        touch();
        cachedPosition_ = kNoPosition;
        cachedIndex_ = at;
        segmentIndex_ = -1;
        return true;
    }
    at = ownerIndexFor(x);
    if (at < 0) return false;
    std::memmove(values_ + at + 1, values_ + at, sizeof(float) * (count_ - at));
    values_[at] = y;
    ++count_;
    cleared_ = false;
    forgetCache();
    return true;
}

void BreakpointCurve::removePoint(int i) {
    if (i < 0 || i >= count_) return;
    int later = count_ - i - 1;
    if (ownPositions_) std::memmove(ownPositions_ + i, ownPositions_ + i + 1, sizeof(float) * later);
    std::memmove(values_ + i, values_ + i + 1, sizeof(float) * later);
    --count_;
    forgetCache();
}

void BreakpointCurve::movePoint(int i, float x, int mode) {
    if (!ownPositions_ || i < 0 || i >= count_) return;
    float* p = ownPositions_;
    const int n = count_;
    if (!(x >= 0.0f)) x = 0.0f;  // below 0, or not a number
    float lo = i > 0 ? p[i - 1] : 0.0f;
    float hi = i < n - 1 ? p[i + 1] : 1.0e9f;
    if (mode == 0) {
        if (lo <= x && x <= hi) p[i] = x;
    } else if (mode == 1) {
        if (x >= lo) {
            float d = x - p[i];
            for (int j = i; j < n; ++j)
                p[j] += d;
        }
    } else if (mode == 2) {
        float d = x - p[i];
        for (int j = 0; j < n; ++j) {
            float pivot = p[i];
            float last = p[n - 1];
            float f;
            if (p[j] <= pivot)
                f = pivot == 0.0f ? 1.0f : p[j] / pivot;
            else if (n > 1 && last > pivot)
                f = 1.0f - (p[j] - pivot) / (last - pivot);
            else
                f = 1.0f;
            p[j] += d * f;
        }
    }
    forgetCache();
}

void BreakpointCurve::truncateAfter(float x) {
    forgetCache();
    for (int k = 0; k < count_; ++k) {
        if (positions_[k] > x) {
            count_ = k;
            return;
        }
    }
}

void BreakpointCurve::scaleValues(float f) {
    for (int i = 0; i < count_; ++i)
        values_[i] *= f;
    forgetCache();
}

void BreakpointCurve::normalize(float target) {
    float m = maxValue();
    if (m > 0.0f) scaleValues(target / m);
}

void BreakpointCurve::shiftToMean(float target) {
    if (count_ == 0) return;
    float d = target - meanValue();
    for (int i = 0; i < count_; ++i)
        values_[i] += d;
    forgetCache();
}

void BreakpointCurve::shiftPositions(float d) {
    if (!ownPositions_ || std::isnan(d)) return;
    for (int i = 0; i < count_; ++i)
        ownPositions_[i] += d;
    forgetCache();
}

void BreakpointCurve::forceZeroEnds() {
    if (!ownPositions_) return;
    if (count_ == 0) {
        // Evaluates like the empty curve (0 everywhere) and meets the promise.
        addPoint(0.0f, 0.0f);
        addPoint(1.0f, 0.0f);
        return;
    }
    if (ownPositions_[0] < 0.001f) {
        if (values_[0] > 0.1f) addPoint(0.0025f, values_[0]);
        ownPositions_[0] = 0.0f;
        values_[0] = 0.0f;
    } else {
        addPoint(0.0f, 0.0f);
    }
    if (ownPositions_[count_ - 1] > 0.99f) {
        ownPositions_[count_ - 1] = 1.0f;
        values_[count_ - 1] = 0.0f;
    } else {
        addPoint(1.0f, 0.0f);
    }
    forgetCache();
}

void BreakpointCurve::merge4(const BreakpointCurve& c0, const BreakpointCurve& c1, const BreakpointCurve& c2,
                             const BreakpointCurve& c3, float* outPositions, float* outRecords, int& outCount,
                             bool amplitudeMode) {
    const BreakpointCurve* c[kMergeSources] = {&c0, &c1, &c2, &c3};
    outCount = 0;
    int total = 0;
    for (const BreakpointCurve* curve : c)
        total += curve->count_;
    if (total == 0 || total > kMaxMergeTotal) return;

    for (int s = 0; s < kMergeSources; ++s) {
        const BreakpointCurve& only = *c[s];
        if (only.count_ != total) continue;
        for (int k = 0; k < total; ++k) {
            outPositions[k] = only.positions_[k];
            float* r = outRecords + kMergeSources * k;
            for (int j = 0; j < kMergeSources; ++j)
                r[j] = (amplitudeMode && j != s) ? 0.0f : only.values_[k];
        }
        outCount = total;
        return;
    }

    // Each step takes the smallest current position M, moves every curve past its
    // positions <= M, and only then reads the values at M, so a curve whose last
    // point is M counts as run out (0) unless all four are. The step counter is
    // tested before it counts up; the thinning skip is recomputed after a write,
    // with the new point counted. The closing zero of the amplitude mode always
    // keeps its place within the 128 points.
    const int cap = amplitudeMode ? kMaxPoints - 1 : kMaxPoints;
    int cursor[kMergeSources] = {0, 0, 0, 0};
    float lastWritten = -1000.0f;
    int written = 0;
    int stepCounter = 0;
    int skip = 0;
    for (;;) {
        bool any = false;
        float m = 0.0f;
        for (int j = 0; j < kMergeSources; ++j) {
            if (cursor[j] >= c[j]->count_) continue;
            float p = c[j]->positions_[cursor[j]];
            if (!any || p < m) m = p;
            any = true;
        }
        if (!any) break;
        bool allOut = true;
        int consumed = 0;
        for (int j = 0; j < kMergeSources; ++j) {
            const BreakpointCurve& cj = *c[j];
            if (cursor[j] < cj.count_ && cj.positions_[cursor[j]] <= m) {
                while (cursor[j] < cj.count_ && cj.positions_[cursor[j]] <= m)
                    ++cursor[j];
            }
            if (cursor[j] < cj.count_) allOut = false;
            consumed += cursor[j];
        }

        if (m > lastWritten + 0.03f && stepCounter >= skip && written < cap) {
            float* r = outRecords + kMergeSources * written;
            for (int j = 0; j < kMergeSources; ++j) {
                const BreakpointCurve& cj = *c[j];
                if (allOut)
                    r[j] = cj.count_ > 0 ? cj.values_[cj.count_ - 1] : 0.0f;
                else if (cursor[j] >= cj.count_ || cursor[j] == 0)
                    r[j] = 0.0f;  // run out, or not started yet (nothing to interpolate from)
                else
                    r[j] = lerpAt(cj.positions_, cj.values_, cursor[j] - 1, cursor[j], m);
            }
            if (!amplitudeMode) {
                float sum = 0.0f;
                int nonZero = 0;
                for (int j = 0; j < kMergeSources; ++j)
                    if (r[j] != 0.0f) {
                        sum += r[j];
                        ++nonZero;
                    }
                if (nonZero >= 1 && nonZero <= 3) {
                    float mean = sum / static_cast<float>(nonZero);
                    if (r[0] == 0.0f)
                        r[0] = r[1];
                    else if (r[1] == 0.0f)
                        r[1] = r[0];
                    if (r[2] == 0.0f)
                        r[2] = r[3];
                    else if (r[3] == 0.0f)
                        r[3] = r[2];
                    if (r[0] == 0.0f) r[0] = r[1] = mean;
                    if (r[2] == 0.0f) r[2] = r[3] = mean;
                }
            }
            outPositions[written] = m;
            ++written;
            lastWritten = (m == 0.0f) ? -1000.0f : m;
            stepCounter = -1;
            if (written > 96 && written < kMaxPoints) skip = (total - consumed) / (kMaxPoints - written);
        }
        ++stepCounter;
    }

    if (amplitudeMode && written >= 1) {
        outPositions[written] = outPositions[written - 1] + 0.001f;
        float* r = outRecords + kMergeSources * written;
        for (int j = 0; j < kMergeSources; ++j)
            r[j] = 0.0f;
        ++written;
    }
    outCount = written;
}

void BreakpointCurve::setMorph4(const float* positions, const float* records, int n, float x, float y) {
    clear();
    if (n < 1 || !positions || !records) return;
    if (n > kMaxPoints) n = kMaxPoints;
    cleared_ = false;
    cachedPosition_ = kNoPosition;
    const float w0 = (1.0f - x) * (1.0f - y);
    const float w1 = x * (1.0f - y);
    const float w2 = (1.0f - x) * y;
    const float w3 = x * y;
    for (int k = 0; k < n; ++k) {
        const float* r = records + kMergeSources * k;
        values_[k] = w0 * r[0] + w1 * r[1] + w2 * r[2] + w3 * r[3];
    }
    if (ownPositions_) std::memcpy(ownPositions_, positions, sizeof(float) * n);
    count_ = n;
}

bool BreakpointCurve::write(DataStream& stream) const {
    stream.writeInt(count_);
    for (int i = 0; i < count_; ++i)
        stream.writeFloat(positions_[i]);
    for (int i = 0; i < count_; ++i)
        stream.writeFloat(values_[i]);
    return !stream.failed();
}

bool BreakpointCurve::read(DataStream& stream) {
    clear();
    int32_t n = stream.readInt();
    if (stream.failed() || n < 0 || n > kMaxPoints) return false;
    for (int i = 0; i < n; ++i) {
        float p = stream.readFloat();
        if (ownPositions_) ownPositions_[i] = p;
    }
    for (int i = 0; i < n; ++i)
        values_[i] = stream.readFloat();
    if (stream.failed()) return false;  // count stays 0: the curve is empty
    if (ownPositions_) {
        // Keep the axis non-decreasing and finite whatever the file says: a position that is
        // not a finite number, or below its predecessor, takes the predecessor's place.
        for (int i = 0; i < n; ++i) {
            float lowest = i > 0 ? ownPositions_[i - 1] : 0.0f;
            if (!std::isfinite(ownPositions_[i]) || (i > 0 && ownPositions_[i] < lowest))
                ownPositions_[i] = lowest;
        }
    }
    count_ = n;
    if (n > 0) cleared_ = false;
    return true;
}

void BreakpointCurve::limitValues(float limit) {
    for (int i = 0; i < count_; ++i)
        if (!(std::fabs(values_[i]) <= limit)) values_[i] = 0.0f;
    forgetCache();
}

float morph4At(float t, const float* p, const BreakpointCurve& c0, const BreakpointCurve& c1,
               const BreakpointCurve& c2, const BreakpointCurve& c3, float u) {
    return blendNonZero(blendNonZero(c0.valueAt(p[0]), c1.valueAt(p[1]), t),
                        blendNonZero(c2.valueAt(p[2]), c3.valueAt(p[3]), t), u);
}

float morphFourCurves(float w0, const float* p, const BreakpointCurve& c0, const BreakpointCurve& c1,
                      const BreakpointCurve& c2, const BreakpointCurve& c3, float w1, float w2, float w3) {
    return w0 * c0.valueAt(p[0]) + w1 * c1.valueAt(p[1]) + w2 * c2.valueAt(p[2]) + w3 * c3.valueAt(p[3]);
}
