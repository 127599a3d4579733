#include "synth/engine/sound/BreakpointCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/ByteBuilder.h"
#include "support/synth/StreamFixtures.h"
#include "synth/engine/sound/DataStream.h"

namespace {

using Points = std::vector<std::pair<float, float>>;

// Loads the points through a curve record, so equal positions keep their order.
void setPoints(BreakpointCurve& c, const Points& points) {
    ByteBuilder record;
    record.curve(points);
    DataStream s;
    ASSERT_TRUE(s.openMemoryRead(record.data(), static_cast<int32_t>(record.size())));
    ASSERT_TRUE(c.read(s));
}

Points pointsOf(const BreakpointCurve& c) {
    Points out;
    for (int i = 0; i < c.count(); ++i)
        out.emplace_back(c.positionAtIndex(i), c.valueAtIndex(i));
    return out;
}

// The evaluation written plainly, with the same arithmetic and no cache.
float plainValueAt(const BreakpointCurve& c, float x) {
    int n = c.count();
    if (n == 0) return 0.0f;
    const float* p = c.positions();
    const float* v = c.values();
    if (x < p[0]) return 0.0f;
    if (x == p[0]) return v[0];
    if (x > p[n - 1]) return v[n - 1];
    int i = 1;
    while (p[i] < x)
        ++i;
    return v[i - 1] + (x - p[i - 1]) / (p[i] - p[i - 1]) * (v[i] - v[i - 1]);
}

std::vector<uint8_t> recordOf(const BreakpointCurve& c) {
    return captureWrite([&](DataStream& s) { return c.write(s); });
}

bool readRecord(BreakpointCurve& c, const ByteBuilder& bytes) {
    DataStream s;
    if (!openOn(s, bytes)) return false;
    bool ok = c.read(s);
    s.close();
    return ok;
}

}  // namespace

TEST(BreakpointCurve, EvaluatesPiecewiseLinear) {
    struct Case {
        const char* name;
        Points points;
        float x;
        float expected;
    };
    const Points ramp = {{1.0f, 2.0f}, {3.0f, 6.0f}, {4.0f, 0.0f}};
    const Case cases[] = {
        {"EmptyIsZero", {}, 0.5f, 0.0f},
        {"EmptyIsZeroAtZero", {}, 0.0f, 0.0f},
        {"OnePointBefore", {{2.0f, 5.0f}}, 1.999f, 0.0f},
        {"OnePointAt", {{2.0f, 5.0f}}, 2.0f, 5.0f},
        {"OnePointAfter", {{2.0f, 5.0f}}, 100.0f, 5.0f},
        {"HairBeforeFirst", ramp, std::nextafter(1.0f, 0.0f), 0.0f},
        {"AtFirst", ramp, 1.0f, 2.0f},
        {"Inside", ramp, 2.0f, 4.0f},
        {"AtInnerPoint", ramp, 3.0f, 6.0f},
        {"SecondSegment", ramp, 3.5f, 3.0f},
        {"AtLast", ramp, 4.0f, 0.0f},
        {"PastLast", ramp, 9.0f, 0.0f},
        {"PastLastHolds", {{0.0f, 1.0f}, {1.0f, 0.5f}}, 2.0f, 0.5f},
        {"NotANumberIsBeforeTheCurve", ramp, std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BreakpointCurve curve;
        setPoints(curve, c.points);
        EXPECT_EQ(curve.valueAt(c.x), c.expected);
        EXPECT_EQ(curve.valueAt(c.x), c.expected);  // again, from the cache
    }
}

TEST(BreakpointCurve, CachedEvaluationEqualsPlainOneThroughEdits) {
    BreakpointCurve c;
    setPoints(c, {{0.0f, 0.0f}, {0.1f, 1.0f}, {0.35f, 0.25f}, {0.5f, 0.5f}, {0.9f, 0.125f}, {1.2f, 0.75f}});
    uint32_t state = 99;
    auto nextX = [&] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f * 1.4f - 0.1f;
    };
    for (int round = 0; round < 6; ++round) {
        // The forgotten cache's mark is a position like any other.
        ASSERT_EQ(c.valueAt(-1.0e7f), 0.0f) << "round " << round;
        // Slowly advancing, repeated and jumping positions.
        for (int i = 0; i < 200; ++i) {
            float x = (i % 3 == 0) ? nextX() : i * 0.007f;
            ASSERT_EQ(c.valueAt(x), plainValueAt(c, x)) << "round " << round << " x " << x;
            ASSERT_EQ(c.valueAt(x), plainValueAt(c, x));
        }
        switch (round) {
            case 0:
                c.addPoint(0.7f, 2.0f);
                break;
            case 1:
                c.movePoint(2, 0.3f, 0);
                break;
            case 2:
                c.setValueAt(3, -1.0f);
                break;
            case 3:
                c.removePoint(1);
                break;
            case 4:
                c.movePoint(1, 0.6f, 2);
                break;
        }
    }
}

namespace {

uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// valueAt step by step with a cache of its own: the owner of its positions answers
// a repeated position at once, a curve on shared positions re-checks its segment.
// On a non-decreasing axis the cache never changes a result; on a broken one (a
// shared track longer than its owner's points) the search start does.
class ReferenceReader {
public:
    explicit ReferenceReader(const BreakpointCurve& c) : c_(c) {}

    void forget() {
        index_ = -1;
        position_ = kNoPosition;
    }

    float valueAt(float x) {
        const int n = c_.count();
        if (n == 0) return 0.0f;
        if (c_.ownsPositions() && x == position_ && x != kNoPosition) return value_;
        position_ = x;
        const float* p = c_.positions();
        const float* v = c_.values();
        int i = index_;
        const bool lowerHeld = i >= 1 && i < n && p[i - 1] < x;
        if (lowerHeld && x <= p[i]) return value_ = lerp(p, v, i, x);
        if (!(x > p[0])) {
            index_ = -1;
            return value_ = (x == p[0]) ? v[0] : 0.0f;
        }
        if (x > p[n - 1] || n == 1) {
            index_ = -1;
            return value_ = v[n - 1];
        }
        if (!lowerHeld) i = 1;
        while (i < n - 1 && p[i] < x)
            ++i;
        index_ = i;
        return value_ = lerp(p, v, i, x);
    }

private:
    static constexpr float kNoPosition = -1.0e7f;

    static float lerp(const float* p, const float* v, int i, float x) {
        const float span = p[i] - p[i - 1];
        if (!(span > 0.0f)) return v[i];
        return v[i - 1] + (x - p[i - 1]) / span * (v[i] - v[i - 1]);
    }

    const BreakpointCurve& c_;
    int index_ = -1;
    float position_ = kNoPosition;
    float value_ = 0.0f;
};

bool axisIsOrdered(const BreakpointCurve& c) {
    const float* p = c.positions();
    for (int i = 0; i < c.count(); ++i)
        if (std::isnan(p[i]) || (i > 0 && p[i] < p[i - 1])) return false;
    return true;
}

}  // namespace

// Random curves on own and shared axes, random edits, and positions that advance
// block by block (each block's start repeating the last end), jump, sit on points,
// lie beyond both ends or are not numbers: every result bit-equal to the reference.
TEST(BreakpointCurve, EvaluationMatchesReferenceBitForBit) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    uint32_t state = 2024;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    auto uniform = [&](float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(next()) / 16777216.0f;
    };
    auto below = [&](int n) { return n > 0 ? static_cast<int>(next() % static_cast<uint32_t>(n)) : 0; };
    auto randomPoints = [&](int n, float start, float end) {
        std::vector<float> xs(n);
        for (float& x : xs)
            x = uniform(start, end);
        std::sort(xs.begin(), xs.end());
        for (int i = 1; i < n; ++i)
            if (next() % 8 == 0) xs[i] = xs[i - 1];  // equal neighbours
        Points points;
        for (float x : xs)
            points.emplace_back(x, next() % 16 == 0 ? 0.0f : uniform(-2.0f, 2.0f));
        return points;
    };

    long compared = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        BreakpointCurve owner;
        // A longer axis first, so the array keeps positions past the owner's count.
        setPoints(owner, randomPoints(static_cast<int>(20 + next() % 100), 0.0f, 4.0f));
        const int ownerCount = round % 10 == 0 ? 1 : static_cast<int>(next() % 40);
        setPoints(owner, randomPoints(ownerCount, -0.5f, 3.0f));
        BreakpointCurve own;
        setPoints(own, randomPoints(static_cast<int>(next() % 70), -0.5f, 3.0f));
        std::vector<std::unique_ptr<BreakpointCurve>> tracks;
        for (int k = 0; k < 3; ++k) {
            tracks.push_back(std::make_unique<BreakpointCurve>(owner.positions()));
            // Mostly the owner's count; now and then more (reading the stale tail).
            const int n = (k == 2 && round % 3 == 0) ? ownerCount + 1 + below(20) : ownerCount;
            setPoints(*tracks.back(), randomPoints(n, 0.0f, 1.0f));
        }
        std::vector<BreakpointCurve*> curves = {&owner, &own};
        for (auto& t : tracks)
            curves.push_back(t.get());
        std::vector<ReferenceReader> readers;
        for (BreakpointCurve* c : curves)
            readers.emplace_back(*c);

        // After an edit: on an ordered axis the cache cannot matter, so the reference
        // starts afresh; on a broken one both caches are made to start afresh.
        auto resync = [&] {
            for (size_t k = 0; k < curves.size(); ++k) {
                readers[k].forget();
                BreakpointCurve& c = *curves[k];
                if (!axisIsOrdered(c) && c.count() > 0) c.setValueAt(0, c.valueAtIndex(0));
            }
        };
        float lastX = 0.0f;
        auto check = [&](float x) {
            lastX = x;
            for (size_t k = 0; k < curves.size(); ++k) {
                const float expected = readers[k].valueAt(x);
                const float got = curves[k]->valueAt(x);
                ASSERT_EQ(bitsOf(got), bitsOf(expected))
                    << "curve " << k << " x " << x << " got " << got << " expected " << expected;
                ++compared;
            }
        };

        for (int phase = 0; phase < 10; ++phase) {
            SCOPED_TRACE("phase " + std::to_string(phase));
            // One random edit, then the positions that meet the cache it left: the last
            // one read again, and around the place edited.
            // Often next to the last position read, so that the edit lands in the
            // segment the cache holds.
            const float edited = (next() % 2) ? lastX + uniform(-0.02f, 0.02f) : uniform(-0.5f, 3.0f);
            BreakpointCurve& target = *curves[below(static_cast<int>(curves.size()))];
            const int n = target.count();
            switch (next() % 11) {
                case 0:
                    target.setValueAt(below(n), uniform(-3.0f, 3.0f));
                    break;
                case 1:
                    target.removePoint(below(n));
                    break;
                case 2:
                    if (&target == &owner) {
                        // The owner first, then every track, as a spectrum adds a time point.
                        const float x = edited;
                        if (owner.addPoint(x, 1.0f))
                            for (auto& t : tracks)
                                t->addPoint(x, uniform(0.0f, 1.0f));
                    } else {
                        target.addPoint(edited, uniform(-1.0f, 1.0f));
                    }
                    break;
                case 3:
                    target.movePoint(below(n), edited, static_cast<int>(next() % 3));
                    break;
                case 4:
                    target.shiftPositions(uniform(-0.3f, 0.3f));
                    break;
                case 5:
                    target.scaleValues(uniform(-2.0f, 2.0f));
                    break;
                case 6:
                    target.truncateAfter(edited);
                    break;
                case 7:
                    target.copyFrom(*curves[below(static_cast<int>(curves.size()))]);
                    break;
                case 8:
                    target.shiftToMean(uniform(-1.0f, 1.0f));
                    break;
                case 9:
                    target.forceZeroEnds();
                    break;
                case 10: {
                    const int m = 1 + below(BreakpointCurve::kMaxPoints);
                    std::vector<float> positions(BreakpointCurve::kMaxPoints);
                    std::vector<float> records(BreakpointCurve::kMaxPoints * BreakpointCurve::kMergeSources);
                    // Merged axes ascend; now and then one does not (an axis broken
                    // for the owner and all its tracks).
                    float x = uniform(-0.5f, 0.0f);
                    const bool broken = next() % 3 == 0;
                    for (float& p : positions)
                        p = x += broken ? uniform(-0.1f, 0.12f) : uniform(0.0f, 0.05f);
                    for (float& r : records)
                        r = uniform(0.0f, 2.0f);
                    target.setMorph4(positions.data(), records.data(), m, uniform(0.0f, 1.0f),
                                     uniform(0.0f, 1.0f));
                    break;
                }
            }
            resync();
            check(lastX);
            check(edited);
            check(std::nextafter(edited, -inf));
            check(std::nextafter(edited, inf));
            for (int i = 0; i < 12; ++i)
                check(edited + uniform(-0.1f, 0.1f));
            check(lastX);
            // Blocks: start and end of each, as a spectrum reads its tracks.
            const float step = uniform(0.001f, 0.2f);
            for (float t = uniform(-0.7f, 0.0f); t < 3.3f; t += step) {
                check(t);
                check(t + step);
            }
            // Backwards, points themselves and their neighbours, jumps, odd positions.
            for (float t = 3.3f; t > -0.7f; t -= 0.37f)
                check(t);
            const BreakpointCurve& c = *curves[below(static_cast<int>(curves.size()))];
            for (int i = 0; i < c.count(); ++i) {
                const float x = c.positions()[i];
                check(x);
                check(std::nextafter(x, -inf));
                check(std::nextafter(x, inf));
                check(x);
            }
            for (int i = 0; i < 60; ++i)
                check(uniform(-1.0f, 3.5f));
            for (float x : {nan, inf, -inf, -1.0e7f, -0.0f, 0.0f, nan, -1.0e7f})
                check(x);
            for (int i = 0; i < 20; ++i)
                check(uniform(-1.0f, 3.5f));
        }

        // The four-curve blends read their curves through the same evaluation.
        resync();
        const BreakpointCurve& a = *curves[0];
        const BreakpointCurve& b = *curves[2];
        const BreakpointCurve& c = *curves[3];
        const BreakpointCurve& d = *curves[4];
        for (float t = -0.2f; t < 3.2f; t += 0.013f) {
            const float p[4] = {t, t * 0.9f, t, t + 0.01f};
            const float u = uniform(0.0f, 1.0f);
            const float blend = morph4At(0.3f, p, a, b, c, d, u);
            const float sum = morphFourCurves(0.1f, p, a, b, c, d, 0.2f, 0.3f, 0.4f);
            const float ra = readers[0].valueAt(p[0]);
            const float rb = readers[2].valueAt(p[1]);
            const float rc = readers[3].valueAt(p[2]);
            const float rd = readers[4].valueAt(p[3]);
            ASSERT_EQ(bitsOf(blend),
                      bitsOf(blendNonZero(blendNonZero(ra, rb, 0.3f), blendNonZero(rc, rd, 0.3f), u)));
            ASSERT_EQ(bitsOf(sum), bitsOf(0.1f * ra + 0.2f * rb + 0.3f * rc + 0.4f * rd));
        }
    }
    EXPECT_GT(compared, 100000);
}

TEST(BreakpointCurve, SharedAxisFollowsItsOwner) {
    BreakpointCurve owner;
    BreakpointCurve track(owner.positions());
    EXPECT_FALSE(track.ownsPositions());
    // A point goes to the owner first, then to each sharing track with the same x.
    for (float x : {0.0f, 1.0f, 2.0f}) {
        ASSERT_TRUE(owner.addPoint(x, 1.0f));
        ASSERT_TRUE(track.addPoint(x, 10.0f * x));
    }
    ASSERT_TRUE(owner.addPoint(0.5f, 1.0f));
    ASSERT_TRUE(track.addPoint(0.5f, 7.0f));
    EXPECT_EQ(pointsOf(track), (Points{{0.0f, 0.0f}, {0.5f, 7.0f}, {1.0f, 10.0f}, {2.0f, 20.0f}}));

    EXPECT_EQ(track.valueAt(1.5f), 15.0f);
    owner.movePoint(3, 3.0f, 0);  // the track's x moves with the owner's
    EXPECT_EQ(track.valueAt(1.5f), 12.5f);
    EXPECT_EQ(track.positionAtIndex(3), 3.0f);

    // A sharing track refuses a position its owner lacks, and ignores position edits.
    EXPECT_FALSE(track.addPoint(0.25f, 1.0f));
    EXPECT_EQ(track.count(), 4);
    track.movePoint(1, 0.75f, 0);
    track.shiftPositions(1.0f);
    EXPECT_EQ(owner.positionAtIndex(1), 0.5f);
    track.removePoint(0);  // values move down, positions stay the owner's
    EXPECT_EQ(pointsOf(track), (Points{{0.0f, 7.0f}, {0.5f, 10.0f}, {1.0f, 20.0f}}));
}

TEST(BreakpointCurve, SharedAxisStopsAtCapacity) {
    BreakpointCurve owner;
    BreakpointCurve track(owner.positions());
    for (int i = 0; i < BreakpointCurve::kMaxPoints; ++i) {
        ASSERT_TRUE(owner.addPoint(i * 0.01f, 0.0f));
        ASSERT_TRUE(track.addPoint(i * 0.01f, 1.0f));
    }
    EXPECT_FALSE(owner.addPoint(5.0f, 0.0f));
    EXPECT_FALSE(track.addPoint(0.0f, 1.0f));
    EXPECT_EQ(track.count(), BreakpointCurve::kMaxPoints);
}

TEST(BreakpointCurve, AddPointKeepsOrder) {
    BreakpointCurve c;
    EXPECT_EQ(c.isCleared(), 1.0f);
    ASSERT_TRUE(c.addPoint(1.0f, 1.0f));
    EXPECT_EQ(c.isCleared(), 0.0f);
    ASSERT_TRUE(c.addPoint(3.0f, 3.0f));
    ASSERT_TRUE(c.addPoint(2.0f, 2.0f));
    ASSERT_TRUE(c.addPoint(0.0f, 0.0f));
    ASSERT_TRUE(c.addPoint(2.0f, 9.0f));  // equal position goes before the existing one
    EXPECT_EQ(pointsOf(c), (Points{{0, 0}, {1, 1}, {2, 9}, {2, 2}, {3, 3}}));
    EXPECT_FALSE(c.addPoint(std::numeric_limits<float>::quiet_NaN(), 1.0f));
    EXPECT_EQ(c.count(), 5);
    c.clear();
    EXPECT_EQ(c.isCleared(), 1.0f);
    EXPECT_EQ(c.count(), 0);

    for (int i = 0; i < BreakpointCurve::kMaxPoints; ++i)
        ASSERT_TRUE(c.addPoint(static_cast<float>(i), 1.0f));
    EXPECT_FALSE(c.addPoint(0.5f, 2.0f));  // the 129th
    EXPECT_EQ(c.count(), BreakpointCurve::kMaxPoints);
    EXPECT_EQ(c.valueAtIndex(1), 1.0f);
}

TEST(BreakpointCurve, ReadsSinglePoints) {
    BreakpointCurve c;
    setPoints(c, {{0.0f, -2.0f}, {0.5f, -1.0f}, {1.0f, -3.0f}});
    float p = 7, v = 7;
    EXPECT_TRUE(c.pointAt(1, p, v));
    EXPECT_EQ(p, 0.5f);
    EXPECT_EQ(v, -1.0f);
    EXPECT_FALSE(c.pointAt(3, p, v));
    EXPECT_FALSE(c.pointAt(-1, p, v));
    EXPECT_EQ(c.positionAtIndex(3), 0.0f);
    EXPECT_EQ(c.valueAtIndex(-1), 0.0f);
    c.setValueAt(3, 5.0f);          // ignored
    EXPECT_EQ(c.maxValue(), 0.0f);  // never below 0
    EXPECT_EQ(c.meanValue(), -2.0f);
    EXPECT_FALSE(c.isPastEnd(1.0f));
    EXPECT_TRUE(c.isPastEnd(1.0001f));
    BreakpointCurve empty;
    EXPECT_TRUE(empty.isPastEnd(-5.0f));
    EXPECT_EQ(empty.meanValue(), 0.0f);
}

TEST(BreakpointCurve, FindsSegmentsAndNearestPoints) {
    BreakpointCurve c;
    setPoints(c, {{0.0f, 0.0f}, {1.0f, 10.0f}, {2.0f, 0.0f}, {4.0f, 5.0f}});
    struct Case {
        float x;
        int segment;
        int nearest;
    };
    const Case cases[] = {
        {-1.0f, -1, 0}, {0.0f, -1, 0}, {0.4f, 0, 0}, {0.5f, 0, 1},  // a tie goes to the later point
        {1.0f, 0, 1},   {1.5f, 1, 2},  {2.0f, 1, 2}, {2.9f, 2, 2}, {3.0f, 2, 3}, {4.0f, 2, 3}, {5.0f, 3, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.x);
        EXPECT_EQ(c.findSegment(k.x), k.segment);
        EXPECT_EQ(c.nearestPoint(k.x), k.nearest);
    }
    BreakpointCurve empty;
    EXPECT_EQ(empty.findSegment(1.0f), -1);
    EXPECT_EQ(empty.nearestPoint(1.0f), -1);
    EXPECT_EQ(empty.nearestPoint2D(1.0f, 1.0f), -1);

    struct Case2D {
        float x, y;
        int nearest;
    };
    const Case2D cases2D[] = {
        {1.0f, 10.0f, 1},                       // on the point
        {0.9f, 0.0f, 0},                        // nearest by position is 1, but 0 is closer in the plane
        {1.1f, 0.0f, 2},    {4.0f, 100.0f, 3},  // the missing neighbour after the last never wins
        {10.0f, 1.0e5f, 3},                     // even when every real distance exceeds the placeholder
    };
    for (const Case2D& k : cases2D) {
        SCOPED_TRACE(k.x);
        EXPECT_EQ(c.nearestPoint2D(k.x, k.y), k.nearest);
    }
}

TEST(BreakpointCurve, EditsValuesAndPositions) {
    const Points base = {{0.0f, 1.0f}, {0.5f, 2.0f}, {0.5f, 4.0f}, {1.0f, 1.0f}};
    BreakpointCurve c;

    setPoints(c, base);
    c.truncateAfter(0.5f);  // points at x stay
    EXPECT_EQ(pointsOf(c), (Points{{0.0f, 1.0f}, {0.5f, 2.0f}, {0.5f, 4.0f}}));
    c.truncateAfter(7.0f);
    EXPECT_EQ(c.count(), 3);
    c.truncateAfter(-1.0f);
    EXPECT_EQ(c.count(), 0);
    EXPECT_EQ(c.isCleared(), 0.0f);  // not set again by removing points

    setPoints(c, base);
    c.removePoint(1);
    c.removePoint(9);
    EXPECT_EQ(pointsOf(c), (Points{{0.0f, 1.0f}, {0.5f, 4.0f}, {1.0f, 1.0f}}));

    setPoints(c, base);
    c.scaleValues(0.5f);
    EXPECT_EQ(pointsOf(c), (Points{{0.0f, 0.5f}, {0.5f, 1.0f}, {0.5f, 2.0f}, {1.0f, 0.5f}}));
    c.normalize(1.0f);
    EXPECT_EQ(c.maxValue(), 1.0f);
    EXPECT_EQ(c.valueAtIndex(0), 0.25f);
    c.shiftToMean(1.0f);  // mean was 0.5
    EXPECT_EQ(pointsOf(c), (Points{{0.0f, 0.75f}, {0.5f, 1.0f}, {0.5f, 1.5f}, {1.0f, 0.75f}}));
    c.shiftPositions(0.25f);
    EXPECT_EQ(c.positionAtIndex(0), 0.25f);
    EXPECT_EQ(c.positionAtIndex(3), 1.25f);

    setPoints(c, {{0.0f, -1.0f}, {1.0f, 0.0f}});
    c.normalize(1.0f);  // nothing above 0: unchanged
    EXPECT_EQ(c.valueAtIndex(0), -1.0f);
}

TEST(BreakpointCurve, MovesPoints) {
    const Points base = {{0.5f, 1.0f}, {1.0f, 2.0f}, {3.0f, 3.0f}, {5.0f, 4.0f}};
    struct Case {
        const char* name;
        int index;
        float x;
        int mode;
        std::vector<float> positions;
    };
    const Case cases[] = {
        {"WithinNeighbours", 1, 2.0f, 0, {0.5f, 2.0f, 3.0f, 5.0f}},
        {"OntoNeighbour", 1, 3.0f, 0, {0.5f, 3.0f, 3.0f, 5.0f}},
        {"PastNeighbourRefused", 1, 3.5f, 0, {0.5f, 1.0f, 3.0f, 5.0f}},
        {"BelowNeighbourRefused", 1, 0.25f, 0, {0.5f, 1.0f, 3.0f, 5.0f}},
        {"FirstBelowZeroBecomesZero", 0, -1.0f, 0, {0.0f, 1.0f, 3.0f, 5.0f}},
        {"NotANumberBecomesZero", 0, std::numeric_limits<float>::quiet_NaN(), 0, {0.0f, 1.0f, 3.0f, 5.0f}},
        {"LastHasNoUpperBound", 3, 1.0e8f, 0, {0.5f, 1.0f, 3.0f, 1.0e8f}},
        {"OutOfRangeIgnored", 4, 2.0f, 0, {0.5f, 1.0f, 3.0f, 5.0f}},
        {"ShiftMovesLaterPoints", 1, 2.0f, 1, {0.5f, 2.0f, 4.0f, 6.0f}},
        {"ShiftBelowNeighbourRefused", 1, 0.25f, 1, {0.5f, 1.0f, 3.0f, 5.0f}},
        // Earlier points scale towards 0, point 1 lands on x, the last stays.
        {"Stretch", 1, 2.0f, 2, {1.0f, 2.0f, 3.0f + 1.0f * (1.0f - (3.0f - 2.0f) / (5.0f - 2.0f)), 5.0f}},
        {"StretchLast",
         3,
         6.0f,
         2,
         {0.5f + 1.0f * (0.5f / 5.0f), 1.0f + 1.0f * (1.0f / 5.0f), 3.0f + 1.0f * (3.0f / 5.0f), 6.0f}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BreakpointCurve c;
        setPoints(c, base);
        c.movePoint(k.index, k.x, k.mode);
        ASSERT_EQ(c.count(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(c.positionAtIndex(i), k.positions[i]) << i;
            EXPECT_EQ(c.valueAtIndex(i), base[i].second);  // values never change
        }
    }
}

TEST(BreakpointCurve, ForcesZeroEnds) {
    struct Case {
        const char* name;
        Points before;
        Points after;
    };
    const Case cases[] = {
        {"LoudStartSurvives",
         {{0.0f, 0.5f}, {0.5f, 0.2f}, {0.995f, 0.3f}},
         {{0.0f, 0.0f}, {0.0025f, 0.5f}, {0.5f, 0.2f}, {1.0f, 0.0f}}},
        {"QuietStartZeroed", {{0.0005f, 0.05f}, {0.5f, 0.2f}}, {{0.0f, 0.0f}, {0.5f, 0.2f}, {1.0f, 0.0f}}},
        {"LateStartGetsZero",
         {{0.2f, 0.5f}, {0.5f, 0.3f}},
         {{0.0f, 0.0f}, {0.2f, 0.5f}, {0.5f, 0.3f}, {1.0f, 0.0f}}},
        {"OnePoint", {{0.0f, 1.0f}}, {{0.0f, 0.0f}, {0.0025f, 1.0f}, {1.0f, 0.0f}}},
        {"Empty", {}, {{0.0f, 0.0f}, {1.0f, 0.0f}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BreakpointCurve c;
        setPoints(c, k.before);
        c.forceZeroEnds();
        EXPECT_EQ(pointsOf(c), k.after);
    }
}

TEST(BreakpointCurve, CopiesAndAssigns) {
    BreakpointCurve a;
    setPoints(a, {{0.0f, 1.0f}, {1.0f, 2.0f}});
    a.valueAt(0.5f);
    BreakpointCurve b;
    b = a;
    EXPECT_EQ(pointsOf(b), pointsOf(a));
    EXPECT_EQ(b.isCleared(), 0.0f);
    EXPECT_EQ(b.valueAt(0.5f), 1.5f);

    BreakpointCurve owner;
    setPoints(owner, {{0.0f, 0.0f}, {2.0f, 0.0f}});
    BreakpointCurve track(owner.positions());
    track.copyFrom(a);  // takes values and count; keeps the owner's positions
    EXPECT_EQ(pointsOf(track), (Points{{0.0f, 1.0f}, {2.0f, 2.0f}}));
    EXPECT_EQ(track.valueAt(1.0f), 1.5f);

    BreakpointCurve empty;
    a.copyFrom(empty);
    EXPECT_EQ(a.count(), 0);
    EXPECT_EQ(a.isCleared(), 1.0f);
}

TEST(BreakpointCurve, BlendsAndMorphsFourCurves) {
    struct BlendCase {
        float a, b, t, expected;
    };
    const BlendCase blends[] = {{0.0f, 3.0f, 0.25f, 3.0f},
                                {2.0f, 0.0f, 0.75f, 2.0f},
                                {2.0f, 4.0f, 0.25f, 2.5f},
                                {0.0f, 0.0f, 0.5f, 0.0f}};
    for (const BlendCase& k : blends)
        EXPECT_EQ(blendNonZero(k.a, k.b, k.t), k.expected);

    BreakpointCurve c0, c1, c2, c3;
    setPoints(c0, {{0.0f, 1.0f}, {1.0f, 1.0f}});
    setPoints(c1, {{0.0f, 0.0f}, {2.0f, 4.0f}});
    setPoints(c2, {{0.0f, 2.0f}, {1.0f, 2.0f}});
    // c3 empty: an absent source
    const float p[4] = {0.5f, 1.0f, 0.5f, 0.5f};  // each curve read at its own position
    // top = blend(1, 2, 0.5) = 1.5; bottom = 2 (c3 absent); blend(1.5, 2, 0.5) = 1.75
    EXPECT_EQ(morph4At(0.5f, p, c0, c1, c2, c3, 0.5f), 1.75f);
    EXPECT_EQ(morph4At(0.5f, p, c0, c1, c2, c3, 0.0f), 1.5f);
    EXPECT_EQ(morphFourCurves(0.5f, p, c0, c1, c2, c3, 0.25f, 2.0f, 9.0f), 0.5f + 0.5f + 4.0f);
}

TEST(BreakpointCurve, MergeOfOneCurveCopiesIt) {
    BreakpointCurve only, empty;
    setPoints(only, {{0.0f, 1.0f}, {0.01f, 2.0f}, {0.5f, 3.0f}});  // close points are kept
    float positions[128], records[512];
    int n = -1;
    BreakpointCurve::merge4(empty, only, empty, empty, positions, records, n, true);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(positions[1], 0.01f);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(records[4 * k + 0], 0.0f);
        EXPECT_EQ(records[4 * k + 1], only.valueAtIndex(k));  // amplitude: only its own slot
        EXPECT_EQ(records[4 * k + 2], 0.0f);
        EXPECT_EQ(records[4 * k + 3], 0.0f);
    }
    BreakpointCurve::merge4(empty, empty, empty, only, positions, records, n, false);
    ASSERT_EQ(n, 3);
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(records[4 * 2 + j], 3.0f);  // frequency: every slot

    BreakpointCurve::merge4(empty, empty, empty, empty, positions, records, n, true);
    EXPECT_EQ(n, 0);
}

TEST(BreakpointCurve, MergeWalksTheCurvesTogether) {
    BreakpointCurve c0, c1, c2, c3;
    setPoints(c0, {{0.0f, 0.0f}, {1.0f, 1.0f}});
    setPoints(c1, {{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.0f}, {2.0f, 2.0f}});
    setPoints(c2, {{0.25f, 3.0f}, {2.0f, 3.0f}});  // starts late: nothing to interpolate from at 0
    float positions[128], records[512];
    int n = 0;
    BreakpointCurve::merge4(c0, c1, c2, c3, positions, records, n, true);
    const std::vector<float> expectedPositions = {0.0f, 0.25f, 0.5f, 1.0f, 2.0f, 2.001f};
    const std::vector<std::vector<float>> expectedRecords = {
        {0.0f, 0.0f, 0.0f, 0.0f}, {0.25f, 0.5f, 3.0f, 0.0f},
        {0.5f, 1.0f, 3.0f, 0.0f}, {0.0f, 0.0f, 3.0f, 0.0f},  // c0 has run out: 0
        {1.0f, 2.0f, 3.0f, 0.0f},                            // all have run out: their last values
        {0.0f, 0.0f, 0.0f, 0.0f},                            // amplitude mode closes with zeros
    };
    ASSERT_EQ(n, 6);
    for (int k = 0; k < n; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(positions[k], expectedPositions[k]);
        for (int j = 0; j < 4; ++j)
            EXPECT_FLOAT_EQ(records[4 * k + j], expectedRecords[k][j]) << j;
    }
}

TEST(BreakpointCurve, MergeKeepsMinimumSpacingExceptAfterZero) {
    BreakpointCurve c0, c1, empty;
    setPoints(c0, {{0.0f, 1.0f}, {0.01f, 1.0f}, {0.02f, 1.0f}, {0.3f, 1.0f}, {0.31f, 1.0f}, {0.4f, 1.0f}});
    setPoints(c1, {{0.0f, 1.0f}, {0.4f, 1.0f}});
    float positions[128], records[512];
    int n = 0;
    BreakpointCurve::merge4(c0, c1, empty, empty, positions, records, n, false);
    // 0.01 follows a point at 0 and is kept; 0.02 and 0.31 are within 0.03 of the last written.
    ASSERT_EQ(n, 4);
    EXPECT_EQ(positions[0], 0.0f);
    EXPECT_EQ(positions[1], 0.01f);
    EXPECT_EQ(positions[2], 0.3f);
    EXPECT_EQ(positions[3], 0.4f);
}

TEST(BreakpointCurve, MergeFillsAbsentPartials) {
    struct Case {
        const char* name;
        float a, b, c, d;
        float ea, eb, ec, ed;
    };
    const Case cases[] = {
        {"OnlySecond", 0, 5, 0, 0, 5, 5, 5, 5},          {"OnlyFirst", 1, 0, 0, 0, 1, 1, 1, 1},
        {"SidesFromNeighbours", 0, 2, 4, 0, 2, 2, 4, 4}, {"TopFromMean", 0, 0, 3, 6, 4.5f, 4.5f, 3, 6},
        {"ThreeSources", 2, 4, 6, 0, 2, 4, 6, 6},        {"AllPresent", 1, 2, 3, 4, 1, 2, 3, 4},
        {"AllAbsent", 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BreakpointCurve c[4];
        const float v[4] = {k.a, k.b, k.c, k.d};
        for (int j = 0; j < 4; ++j)
            setPoints(c[j], {{0.0f, v[j]}, {0.5f, v[j]}});
        float positions[128], records[512];
        int n = 0;
        BreakpointCurve::merge4(c[0], c[1], c[2], c[3], positions, records, n, false);
        ASSERT_EQ(n, 2);  // no closing point in frequency mode
        const float expected[4] = {k.ea, k.eb, k.ec, k.ed};
        for (int p = 0; p < 2; ++p)
            for (int j = 0; j < 4; ++j)
                EXPECT_EQ(records[4 * p + j], expected[j]) << p << " " << j;
    }
}

TEST(BreakpointCurve, MergeThinsToTheCapacity) {
    // Four full curves on interleaved axes: 512 steps, each far enough from the last.
    BreakpointCurve c[4];
    for (int j = 0; j < 4; ++j)
        for (int k = 0; k < BreakpointCurve::kMaxPoints; ++k)
            ASSERT_TRUE(c[j].addPoint(k * 0.2f + j * 0.05f, 1.0f + j));
    for (bool amplitude : {true, false}) {
        SCOPED_TRACE(amplitude);
        float positions[128], records[512];
        int n = 0;
        BreakpointCurve::merge4(c[0], c[1], c[2], c[3], positions, records, n, amplitude);
        EXPECT_GT(n, 96);
        EXPECT_LE(n, BreakpointCurve::kMaxPoints);
        for (int k = 1; k < n; ++k)
            EXPECT_LT(positions[k - 1], positions[k]);
        if (amplitude) {
            EXPECT_FLOAT_EQ(positions[n - 1], positions[n - 2] + 0.001f);
            for (int j = 0; j < 4; ++j)
                EXPECT_EQ(records[4 * (n - 1) + j], 0.0f);
        }
        // The thinned axis still runs close to the end of the sources (25.55).
        EXPECT_GT(positions[n - 1], 24.0f);
    }
}

TEST(BreakpointCurve, MorphsMergedRecords) {
    const float positions[3] = {0.0f, 0.5f, 1.0f};
    const float records[12] = {1, 2, 3, 4, 0, 0, 0, 8, 4, 4, 4, 4};
    BreakpointCurve c;
    c.setMorph4(positions, records, 3, 1.0f, 0.0f);  // corner (1, 0) is source 1
    EXPECT_EQ(pointsOf(c), (Points{{0.0f, 2.0f}, {0.5f, 0.0f}, {1.0f, 4.0f}}));
    EXPECT_EQ(c.isCleared(), 0.0f);
    c.setMorph4(positions, records, 3, 0.5f, 0.5f);
    EXPECT_EQ(c.valueAtIndex(0), 2.5f);
    EXPECT_EQ(c.valueAtIndex(1), 2.0f);
    EXPECT_EQ(c.valueAt(0.25f), 2.25f);
    c.setMorph4(positions, records, 0, 0.5f, 0.5f);
    EXPECT_EQ(c.count(), 0);
    EXPECT_EQ(c.isCleared(), 1.0f);

    BreakpointCurve owner;
    setPoints(owner, {{0.0f, 0.0f}, {2.0f, 0.0f}, {4.0f, 0.0f}});
    BreakpointCurve track(owner.positions());
    track.setMorph4(positions, records, 3, 0.0f, 1.0f);  // source 2; positions stay the owner's
    EXPECT_EQ(pointsOf(track), (Points{{0.0f, 3.0f}, {2.0f, 0.0f}, {4.0f, 4.0f}}));
}

TEST(BreakpointCurve, RecordBytesAreExact) {
    BreakpointCurve c;
    setPoints(c, {{0.0f, 1.0f}, {1.0f, 0.5f}});
    EXPECT_EQ(hexBytes(recordOf(c)), "02 00 00 00 00 00 00 00 00 00 80 3F 00 00 80 3F 00 00 00 3F");
    BreakpointCurve empty;
    EXPECT_EQ(hexBytes(recordOf(empty)), "00 00 00 00");
}

TEST(BreakpointCurve, RecordRoundTripsByteExact) {
    std::vector<float> many, manyValues;
    for (int i = 0; i < BreakpointCurve::kMaxPoints; ++i) {
        many.push_back(i / 127.0f);
        manyValues.push_back(std::sin(i * 0.1f));
    }
    struct Case {
        const char* name;
        ByteBuilder record;
    };
    const Case cases[] = {
        {"Empty", ByteBuilder().curve(Points{})},
        {"OnePoint", ByteBuilder().curve(Points{{0.25f, -3.0f}})},
        {"EqualPositions",
         ByteBuilder().curve(Points{{0.0f, 0.0f}, {0.5f, 1.0f}, {0.5f, 2.0f}, {1.0f, 1.0e-20f}})},
        {"Full", ByteBuilder().curve(many, manyValues)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BreakpointCurve c;
        ASSERT_TRUE(readRecord(c, k.record));
        std::vector<uint8_t> first = recordOf(c);
        EXPECT_EQ(first, k.record.bytes());
        BreakpointCurve again;
        ASSERT_TRUE(readRecord(again, ByteBuilder(first)));
        EXPECT_EQ(recordOf(again), first);
    }
}

TEST(BreakpointCurve, RecordOfCountZeroLeavesCurveCleared) {
    BreakpointCurve c;
    setPoints(c, {{0.0f, 1.0f}});
    ASSERT_TRUE(readRecord(c, ByteBuilder().int32(0)));
    EXPECT_EQ(c.count(), 0);
    EXPECT_EQ(c.isCleared(), 1.0f);
}

TEST(BreakpointCurve, RecordWithBadCountIsRefused) {
    for (int32_t n : {-1, 129, 1000, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(n);
        ByteBuilder b;
        b.int32(n).zeros(2000);  // enough data behind the count: it is the count that fails
        BreakpointCurve c;
        setPoints(c, {{0.0f, 1.0f}});
        EXPECT_FALSE(readRecord(c, b));
        EXPECT_EQ(c.count(), 0);
        EXPECT_EQ(c.isCleared(), 1.0f);
    }
}

TEST(BreakpointCurve, EveryTruncatedRecordIsRefused) {
    ByteBuilder good;
    good.curve(Points{{0.0f, 1.0f}, {0.5f, 2.0f}, {1.0f, 0.0f}});
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        SCOPED_TRACE(cut);
        BreakpointCurve c;
        setPoints(c, {{0.0f, 9.0f}});
        EXPECT_FALSE(readRecord(c, good.truncated(cut)));
        EXPECT_EQ(c.count(), 0);
        EXPECT_EQ(c.valueAt(0.5f), 0.0f);
    }
    BreakpointCurve c;
    EXPECT_TRUE(readRecord(c, good));
}

TEST(BreakpointCurve, SharedTrackReadsAndDropsPositions) {
    BreakpointCurve owner;
    setPoints(owner, {{0.0f, 0.0f}, {1.0f, 0.0f}});
    BreakpointCurve track(owner.positions());
    ASSERT_TRUE(readRecord(track, ByteBuilder().curve(Points{{5.0f, 3.0f}, {6.0f, 4.0f}}).int32(77)));
    EXPECT_EQ(pointsOf(track), (Points{{0.0f, 3.0f}, {1.0f, 4.0f}}));
    EXPECT_EQ(owner.positionAtIndex(0), 0.0f);
    // The writer takes the shared positions, so the record is complete.
    EXPECT_EQ(recordOf(track), ByteBuilder().curve(Points{{0.0f, 3.0f}, {1.0f, 4.0f}}).bytes());
}

TEST(BreakpointCurve, RecordPositionsStayAscending) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    BreakpointCurve c;
    ASSERT_TRUE(readRecord(c, ByteBuilder().curve({nan, 0.5f, 0.25f, nan, 1.0f}, {1, 2, 3, 4, 5})));
    EXPECT_EQ(pointsOf(c), (Points{{0.0f, 1.0f}, {0.5f, 2.0f}, {0.5f, 3.0f}, {0.5f, 4.0f}, {1.0f, 5.0f}}));
    EXPECT_EQ(c.valueAt(0.75f), 4.5f);
}

TEST(BreakpointCurve, WriteIntoAFullStreamFails) {
    BreakpointCurve c;
    setPoints(c, {{0.0f, 1.0f}, {1.0f, 0.5f}});
    std::vector<uint8_t> memory(19);
    DataStream s;
    ASSERT_TRUE(s.openMemoryWrite(memory.data(), 19));
    EXPECT_FALSE(c.write(s));
    s.close();
}

// One segment search on a shared axis serves every track with the same count: valueInSegment
// and readSegment with the segment found on any of them equal valueAt bit for bit, including equal positions
// (empty spans), points hit exactly, both ends, an empty track and a position that is not a number.
TEST(BreakpointCurve, SegmentSearchServesEveryTrackOnTheAxis) {
    BreakpointCurve owner;
    setPoints(owner, {{0.1f, 0.5f}, {0.2f, 0.7f}, {0.2f, 0.1f}, {0.35f, 0.9f}, {0.6f, 0.2f}, {1.0f, 0.0f}});
    std::vector<std::unique_ptr<BreakpointCurve>> tracks;
    for (int count : {6, 6, 4, 1, 0, 6}) {
        auto track = std::make_unique<BreakpointCurve>(owner.positions());
        for (int k = 0; k < count; ++k)
            ASSERT_TRUE(track->addPoint(owner.positionAtIndex(k), 0.3f * k - 0.4f));
        tracks.push_back(std::move(track));
    }
    std::vector<float> xs = {
        -1.0f, 0.0f, 0.1f, 0.15f, 0.2f, 0.2000001f, 0.3f,
        0.35f, 0.5f, 0.6f, 0.99f, 1.0f, 1.5f,       std::numeric_limits<float>::quiet_NaN(),
        0.3f,  0.12f};
    for (float step = 0.0f; step < 1.2f; step += 0.0173f)
        xs.push_back(step);
    for (float x : xs) {
        SCOPED_TRACE(testing::Message() << "x " << x);
        for (const auto& source : tracks) {
            const BreakpointCurve::Segment segment = source->segmentAt(x);
            for (const auto& track : tracks) {
                if (track->count() != source->count()) continue;
                BreakpointCurve plain(owner.positions());
                plain.copyFrom(*track);
                const float want = plain.valueAt(x);
                EXPECT_EQ(bitsOf(track->readSegment(segment, x)), bitsOf(want));
                EXPECT_EQ(bitsOf(track->valueInSegment(segment, x)), bitsOf(want));
                // The cache it leaves behind answers valueAt as before.
                EXPECT_EQ(bitsOf(track->valueAt(x)), bitsOf(want));
                BreakpointCurve fresh(owner.positions());
                fresh.copyFrom(plain);
                EXPECT_EQ(bitsOf(track->valueAt(x + 0.001f)), bitsOf(fresh.valueAt(x + 0.001f)));
            }
        }
        const BreakpointCurve::Segment own = owner.segmentAt(x);
        EXPECT_EQ(bitsOf(owner.valueInSegment(own, x)), bitsOf(ReferenceReader(owner).valueAt(x)));
        // Any search hint, good or bad, finds the same segment.
        for (int hint : {-1, 0, 1, 2, 3, 4, 5, 6, 7, 1000}) {
            const BreakpointCurve::Segment hinted = owner.segmentAt(x, hint);
            EXPECT_EQ(hinted.index, own.index) << "hint " << hint;
            EXPECT_EQ(hinted.emptySpan, own.emptySpan) << "hint " << hint;
            EXPECT_EQ(bitsOf(hinted.fraction), bitsOf(own.fraction)) << "hint " << hint;
        }
    }
}

// A copy of the values of the curves on one axis holds while the axis's edit count stands still:
// every edit of the owner or of a curve sharing its positions moves it, and no read does.
TEST(BreakpointCurve, EveryEditMovesTheAxisEditCount) {
    using Edit = void (*)(BreakpointCurve & owner, BreakpointCurve & sharer);
    const std::pair<const char*, Edit> edits[] = {
        {"set a value", [](BreakpointCurve&, BreakpointCurve& s) { s.setValueAt(1, 0.25f); }},
        {"add to the owner", [](BreakpointCurve& o, BreakpointCurve&) { o.addPoint(0.05f, 1.0f); }},
        {"add to the sharer",
         [](BreakpointCurve& o, BreakpointCurve& s) {
             s.removePoint(2);
             s.addPoint(o.positionAtIndex(2), 0.5f);
         }},
        {"remove", [](BreakpointCurve&, BreakpointCurve& s) { s.removePoint(0); }},
        {"move", [](BreakpointCurve& o, BreakpointCurve&) { o.movePoint(1, 0.3f, 1); }},
        {"truncate", [](BreakpointCurve&, BreakpointCurve& s) { s.truncateAfter(0.25f); }},
        {"scale", [](BreakpointCurve&, BreakpointCurve& s) { s.scaleValues(0.5f); }},
        {"normalize", [](BreakpointCurve&, BreakpointCurve& s) { s.normalize(2.0f); }},
        {"shift to the mean", [](BreakpointCurve&, BreakpointCurve& s) { s.shiftToMean(1.0f); }},
        {"shift positions", [](BreakpointCurve& o, BreakpointCurve&) { o.shiftPositions(0.1f); }},
        {"zero ends", [](BreakpointCurve& o, BreakpointCurve&) { o.forceZeroEnds(); }},
        {"limit", [](BreakpointCurve&, BreakpointCurve& s) { s.limitValues(0.5f); }},
        {"clear", [](BreakpointCurve&, BreakpointCurve& s) { s.clear(); }},
        {"copy",
         [](BreakpointCurve&, BreakpointCurve& s) {
             // From a curve of another axis, with as many points.
             BreakpointCurve other;
             setPoints(other, {{0.0f, 1.0f}, {1.0f, 2.0f}, {2.0f, 3.0f}, {3.0f, 4.0f}});
             s.copyFrom(other);
         }},
        {"morph",
         [](BreakpointCurve&, BreakpointCurve& s) {
             const float positions[2] = {0.1f, 0.2f}, records[8] = {1, 2, 3, 4, 5, 6, 7, 8};
             s.setMorph4(positions, records, 2, 0.5f, 0.5f);
         }},
        {"read",
         [](BreakpointCurve&, BreakpointCurve& s) {
             ByteBuilder b;
             b.curve({0.1f, 0.2f}, {0.3f, 0.4f});
             EXPECT_TRUE(readRecord(s, b));
         }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        BreakpointCurve owner;
        setPoints(owner, {{0.1f, 0.5f}, {0.2f, 0.7f}, {0.4f, 0.9f}, {0.6f, 0.2f}});
        BreakpointCurve sharer(owner.positions());
        for (int k = 0; k < owner.count(); ++k)
            sharer.addPoint(owner.positionAtIndex(k), 0.1f * k);
        // Reads, cached or not, leave the count alone.
        const uint64_t axisBefore = owner.axisEdits();
        for (float x : {0.0f, 0.15f, 0.3f, 0.7f}) {
            owner.valueAt(x);
            sharer.valueInSegment(sharer.segmentAt(x), x);
            sharer.readSegment(owner.segmentAt(x, 2), x);
        }
        EXPECT_EQ(owner.axisEdits(), axisBefore);
        edit(owner, sharer);
        EXPECT_NE(owner.axisEdits(), axisBefore);
        EXPECT_EQ(sharer.axisEdits(), owner.axisEdits());
    }
}
