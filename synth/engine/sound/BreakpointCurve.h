#pragma once

#include <cstdint>
#include <cstring>

class DataStream;

// A piecewise-linear function of up to 128 (position, value) points with
// non-decreasing positions. A curve either owns its position array or reads the
// position array of another curve (the tracks of a spectrum share one time axis);
// values are always its own. Reads 0 before its first point and holds its last
// value after its last point.
//
// Threads: no locking inside. Editing happens on the user-interface thread under
// the engine's edit lock; valueAt runs on the audio thread and never allocates.
// Nothing allocates after construction.
//
// A spectrum evaluates hundreds of these per block, so the fields valueAt reads on
// its common path (the cache and a copy of the cached segment's two values) sit in
// one cache line; the value array is only read when the segment changes.
class alignas(64) BreakpointCurve {
public:
    static constexpr int kMaxPoints = 128;
    // merge4 gives an empty result above this many source points in all.
    static constexpr int kMaxMergeTotal = 512;
    // Size of one merged record: one value per source curve.
    static constexpr int kMergeSources = 4;

    // Owns its positions.
    BreakpointCurve();
    // Uses the position array of another curve (that curve's positions()), which
    // must outlive this curve.
    explicit BreakpointCurve(const float* sharedPositions);
    ~BreakpointCurve();

    BreakpointCurve(const BreakpointCurve&) = delete;
    BreakpointCurve& operator=(const BreakpointCurve& other) { return assign(other); }

    void clear();
    // Copies points (positions only when this curve owns its own), the cleared
    // flag, the count and the cache.
    void copyFrom(const BreakpointCurve& other);
    BreakpointCurve& assign(const BreakpointCurve& other);

    int count() const { return count_; }
    float positionAtIndex(int i) const;
    float valueAtIndex(int i) const;
    bool pointAt(int i, float& position, float& value) const;
    // Ignored for an index outside 0..count-1.
    void setValueAt(int i, float v);
    float isCleared() const { return cleared_ ? 1.0f : 0.0f; }
    bool isPastEnd(float x) const;
    float maxValue() const;
    float meanValue() const;

    // The array this curve reads its positions from (its own or the shared one);
    // hand it to the sharing constructor. Always 128 entries.
    const float* positions() const { return positions_; }
    // Counts the edits of every curve on this curve's position array (its owner and all that
    // share it): equal counts mean that none of them changed in between.
    uint64_t axisEdits() const {
        uint64_t edits;
        std::memcpy(&edits, positions_ + kMaxPoints, sizeof edits);
        return edits;
    }
    const float* values() const { return values_; }
    bool ownsPositions() const { return ownPositions_ != nullptr; }

    // Cached evaluation: repeated or slowly advancing positions resolve in
    // constant time; the result always equals an uncached evaluation.
    inline float valueAt(float x) const;
    // valueAt in two steps, for many curves on one axis. Segment::index is -1 for an empty
    // curve, 0 at or before the first point (and for a position that is not a number),
    // i = 1..count-1 between points i-1 and i, count past the last point; on a segment between
    // points it carries the part of the interpolation that only the positions decide. It
    // depends only on the positions and the count, so valueInSegment accepts it from any curve
    // reading the same positions with the same count, and then returns exactly valueAt(x).
    struct Segment {
        int index = -1;
        bool emptySpan = false;  // the segment reads its end value
        float fraction = 0.0f;   // (x - lo) / span
    };
    Segment segmentAt(float x) const { return segmentAt(x, cachedIndex_); }
    // The same segment, searched from hint (any index; a good one is the segment found for a
    // nearby position) instead of the cache.
    inline Segment segmentAt(float x, int hint) const;
    inline float valueInSegment(const Segment& segment, float x) const;
    // The same value, leaving the cache alone: for loops that read many curves once each.
    inline float readSegment(const Segment& segment, float x) const;
    int findSegment(float x) const;
    int nearestPoint(float x) const;
    int nearestPoint2D(float x, float y) const;

    // Owner: inserts (x, y) in position order (before an equal position); false
    // when full. Sharing curve: the owner has been given x already; inserts y at
    // the first shared position equal to x; false when full or x is not there.
    bool addPoint(float x, float y);
    void removePoint(int i);
    // Mode 0 move within the neighbours, 1 shift with all later points, 2 stretch.
    // Only on a curve that owns its positions.
    void movePoint(int i, float x, int mode);
    void truncateAfter(float x);
    void scaleValues(float f);
    void normalize(float target);
    void shiftToMean(float target);
    void shiftPositions(float d);
    // Makes the curve start at (0, 0) and end at (1, 0); an empty curve becomes
    // just those two points.
    void forceZeroEnds();

    // Builds a common position axis for four curves and, per axis point, a record
    // of four values (c0, c1, c2, c3). outPositions holds 128 floats, outRecords
    // 128 * 4 floats (record k at outRecords[4 * k]). amplitudeMode false is the
    // frequency mode, where 0 marks an absent partial.
    static void merge4(const BreakpointCurve& c0, const BreakpointCurve& c1, const BreakpointCurve& c2,
                       const BreakpointCurve& c3, float* outPositions, float* outRecords, int& outCount,
                       bool amplitudeMode);
    // Makes this curve the bilinear blend at pad position (x, y) of n merged
    // records; records as merge4 writes them.
    void setMorph4(const float* positions, const float* records, int n, float x, float y);

    // Curve record: int32 n (0..128), n float32 positions, n float32 values.
    // write is false only when the stream has failed (full); read is false on a
    // count outside 0..128 or a short stream, leaving the curve empty. Positions
    // that are not finite or fall below their predecessor take its place; values
    // are kept as stored (a reader decides what a bad value means for its curve).
    bool write(DataStream& stream) const;
    bool read(DataStream& stream);
    // For curves read from files whose 0 is silence or rest: a value that is not a finite
    // number, or lies beyond +-limit, is damage and becomes 0.
    void limitValues(float limit = kMaxFileValue);
    // No level in a sound file comes near this; within it every interpolation, morph and sum of
    // the sound stays finite.
    static constexpr float kMaxFileValue = 1.0e6f;

private:
    static constexpr float kNoPosition = -1.0e7f;

    // Value at x on the segment from (lo, a) to (hi, b); b on an empty span (only
    // on a broken axis, or when a tiny span flushes to zero).
    static float lerpSegment(float lo, float hi, float a, float b, float x) {
        const float span = hi - lo;
        if (!(span > 0.0f)) return b;
        return a + (x - lo) / span * (b - a);
    }

    // The axis's edit count is kept behind its 128 positions.
    static constexpr int kAxisCountFloats = 2;

    // Every edit passes here (or through forgetCache) before it returns.
    void touch();
    void forgetCache();
    // valueAt beyond its inline path: every other step, same results.
    float valueAtSearch(float x) const;
    int ownerIndexFor(float x) const;
    // segmentAt's index off the hinted segment (count_ > 0): 0, count_, or the search's.
    int searchSegment(float x, int hint) const;

    const float* positions_ = nullptr;  // read from here
    float* ownPositions_ = nullptr;     // non-null when owned (== positions_)
    float* values_ = nullptr;
    bool cleared_ = true;
    int32_t count_ = 0;
    mutable int32_t cachedIndex_ = -1;
    mutable float cachedPosition_ = -1.0e7f;
    mutable float cachedValue_ = 0.0f;
    // While segmentIndex_ >= 1: the values of points segmentIndex_ - 1 and
    // segmentIndex_ (every change of the values forgets them with the cache), and the
    // two positions the last interpolation on that segment used. When cachedIndex_
    // equals segmentIndex_, cachedValue_ is that interpolation at cachedPosition_.
    mutable int32_t segmentIndex_ = -1;
    mutable float segmentStart_ = 0.0f;
    mutable float segmentEnd_ = 0.0f;
    mutable float segmentLow_ = 0.0f;
    mutable float segmentHigh_ = 0.0f;
};

float BreakpointCurve::valueAt(float x) const {
    const int n = count_;
    if (n == 0) return 0.0f;
    const int i = cachedIndex_;
    // Whether i is a segment 1..n-1 whose values are copied here.
    const bool onSegment = i == segmentIndex_ && static_cast<unsigned>(i - 1) < static_cast<unsigned>(n - 1);
    if (x == cachedPosition_) {
        // The "no position" mark is never a hit: a forgotten cache keeps its old
        // value. A sharing curve is not told when its owner moves positions: it
        // hits only while the two positions its result came from are unchanged.
        if (ownPositions_) {
            if (x != kNoPosition) return cachedValue_;
        } else if (onSegment && positions_[i - 1] == segmentLow_ && positions_[i] == segmentHigh_) {
            return cachedValue_;
        }
    }
    if (onSegment) {
        const float lo = positions_[i - 1];
        const float hi = positions_[i];
        if (lo < x && x <= hi) {
            const float result = lerpSegment(lo, hi, segmentStart_, segmentEnd_, x);
            cachedPosition_ = x;
            cachedValue_ = result;
            segmentLow_ = lo;
            segmentHigh_ = hi;
            return result;
        }
    }
    return valueAtSearch(x);
}

BreakpointCurve::Segment BreakpointCurve::segmentAt(float x, int hint) const {
    Segment segment;
    const int n = count_;
    if (n == 0) return segment;
    const float* p = positions_;
    int i = hint;
    if (!(i >= 1 && i < n && p[i - 1] < x && x <= p[i])) {
        i = searchSegment(x, hint);
        if (i == 0 || i == n) {
            segment.index = i;
            return segment;
        }
    }
    // The first half of lerpSegment.
    const float lo = p[i - 1];
    const float span = p[i] - lo;
    segment.index = i;
    segment.emptySpan = !(span > 0.0f);
    if (!segment.emptySpan) segment.fraction = (x - lo) / span;
    return segment;
}

float BreakpointCurve::readSegment(const Segment& segment, float x) const {
    const int i = segment.index;
    if (i < 0) return 0.0f;
    if (i == 0) return (x == positions_[0]) ? values_[0] : 0.0f;
    if (i >= count_) return values_[count_ - 1];
    const float a = values_[i - 1];
    const float b = values_[i];
    return segment.emptySpan ? b : a + segment.fraction * (b - a);
}

float BreakpointCurve::valueInSegment(const Segment& segment, float x) const {
    // The same steps, and the same cache updates, as valueAtSearch once it knows the segment.
    const int i = segment.index;
    if (i < 0) return 0.0f;
    cachedPosition_ = x;
    if (i == 0) {
        cachedIndex_ = -1;
        cachedValue_ = (x == positions_[0]) ? values_[0] : 0.0f;
        return cachedValue_;
    }
    if (i >= count_) {
        cachedIndex_ = -1;
        cachedValue_ = values_[count_ - 1];
        return cachedValue_;
    }
    // The copied values stay valid while segmentIndex_ names the segment.
    if (segmentIndex_ != i) {
        segmentIndex_ = i;
        segmentStart_ = values_[i - 1];
        segmentEnd_ = values_[i];
    }
    const float a = segmentStart_;
    const float b = segmentEnd_;
    // lerpSegment with its fraction taken from the segment.
    const float result = segment.emptySpan ? b : a + segment.fraction * (b - a);
    cachedIndex_ = i;
    segmentLow_ = positions_[i - 1];
    segmentHigh_ = positions_[i];
    cachedValue_ = result;
    return result;
}

// b when a is 0; a when b is 0; else (1 - t) a + t b.
inline float blendNonZero(float a, float b, float t) {
    if (a == 0.0f) return b;
    if (b == 0.0f) return a;
    return (1.0f - t) * a + t * b;
}
// Bilinear morph of four curves, each read at its own position p[k]; a zero
// value stands for an absent source.
float morph4At(float t, const float* p, const BreakpointCurve& c0, const BreakpointCurve& c1,
               const BreakpointCurve& c2, const BreakpointCurve& c3, float u);
// w0 c0(p0) + w1 c1(p1) + w2 c2(p2) + w3 c3(p3).
float morphFourCurves(float w0, const float* p, const BreakpointCurve& c0, const BreakpointCurve& c1,
                      const BreakpointCurve& c2, const BreakpointCurve& c3, float w1, float w2, float w3);
