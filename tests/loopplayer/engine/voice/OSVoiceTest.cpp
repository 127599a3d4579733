#include "loopplayer/engine/voice/OS_VOICE.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/SampleFixtures.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct KeyValues {
    float v[OS_VOICE::kKeyParameters] = {0, 1, 0, 0.8f, 0, 0, 0, 0, 0, 0, 1, 0, 0, 5.0f / 7, 0};
    float& operator[](int i) { return v[i]; }
};

struct ControllerTable {
    OS_VOICE::Controllers cc;
    ControllerTable() {
        for (auto& row : cc)
            for (float& x : row)
                x = 1.0f;
    }
};

int16_t noiseWord(int c, long i) {
    uint32_t x = static_cast<uint32_t>(i * 2654435761u + c * 97u + 12345u);
    x ^= x >> 13;
    return static_cast<int16_t>(static_cast<int32_t>(x % 40000) - 20000);
}

struct Output {
    std::vector<float> left, right;
    explicit Output(long n) : left(n, 0.0f), right(n, 0.0f) {}
};

// One frame at a time, by the loop's own rules rather than in runs: read at the position (frames
// taken modulo the sample), apply the gain and filter, then step and wrap as soon as an edge is
// passed. Loops whose End is not above Start run through the data's end once per turn.
Output reference(OS_VOICE v, long frames, float step, uint32_t seed, bool reverse, bool stereo, bool cubic,
                 bool filtered) {
    Output out(frames);
    const RAM_SAMPLE& s = *v.sample;
    const long n = s.info.frames;
    auto word = [&](int c, long j) { return s.data[c * (n + 3) + ((j % n) + n) % n] / 32768.0f; };
    auto read = [&](int c, double pos) {
        const long i = static_cast<long>(pos);
        if (!cubic) return word(c, i);
        const float t = static_cast<float>(pos - i);
        const float x0 = word(c, i - 1), x1 = word(c, i), x2 = word(c, i + 1), x3 = word(c, i + 2);
        return ((((0.5f * (x3 - x0) + 1.5f * (x1 - x2)) * t) + (x0 - 2.5f * x1 + 2.0f * x2 - 0.5f * x3)) * t +
                0.5f * (x2 - x0)) *
                   t +
               x1;
    };
    const double advance = cubic ? step : 1.0;
    const double F = static_cast<double>(n);
    const bool wraps = reverse ? v.loopEnd >= v.loopStart : v.loopEnd <= v.loopStart;
    bool lapped = false;
    double pos = v.position;
    float g = v.smoothGain;
    const float target = v.gain;
    for (long f = 0; f < frames; ++f) {
        float l = g * read(0, pos), r = stereo ? g * read(1, pos) : 0.0f;
        if (filtered) stereo ? v.filter.processStereo(&l, &r, seed) : v.filter.processMono(&l, seed);
        out.left[f] = l;
        out.right[f] = stereo ? r : l;
        g = g + 0.005f * step * (target - g);
        bool turned = false;
        if (!reverse) {
            pos += advance;
            if (!wraps && pos >= v.loopEnd) {
                pos -= v.loopEnd - v.loopStart;
                turned = true;
            } else if (wraps && pos >= F) {
                pos -= F;
                lapped = true;
            } else if (wraps && lapped && pos >= v.loopEnd) {
                pos += v.loopStart - v.loopEnd;
                lapped = false;
                turned = true;
            }
        } else {
            pos -= advance;
            if (!wraps && pos <= v.loopEnd) {
                pos += v.loopStart - v.loopEnd;
                turned = true;
            } else if (wraps && pos <= 0.0) {
                pos += F;
                lapped = true;
            } else if (wraps && lapped && pos <= v.loopEnd) {
                pos += v.loopStart - v.loopEnd;
                lapped = false;
                turned = true;
            }
        }
        if (turned && v.oneShot) break;
    }
    return out;
}

// Renders in blocks of the given sizes, cycling, into a pair of fresh buffers.
Output renderInBlocks(OS_VOICE& v, long frames, float step, uint32_t& seed, const std::vector<long>& blocks) {
    Output out(frames);
    float* pair[2] = {out.left.data(), out.right.data()};
    long offset = 0;
    for (size_t b = 0; offset < frames; ++b) {
        const long n = std::min(blocks[b % blocks.size()], frames - offset);
        v.renderInto(pair, offset, n, step, seed);
        offset += n;
    }
    return out;
}

struct LoopCase {
    const char* name;
    float start, end, playMode;
};
constexpr LoopCase kLoops[] = {{"Inner", 0.25f, 0.75f, 0},
                               {"ThroughTheEnd", 0.75f, 0.25f, 0},
                               {"Whole", 0.0f, 1.0f, 0},
                               {"OneShot", 0.3f, 0.6f, 1.0f}};

}  // namespace

// Every routine, for each kind of loop, against the frame-by-frame reference, rendered in one block
// and in uneven host blocks. Direct routines play a sample at the host's rate of 48 kHz, advancing
// one frame per output frame; cubic ones a 44.1 kHz sample at 48 kHz.
TEST(OSVoice, RoutinesMatchTheFrameByFrameReference) {
    for (int index = 0; index < 16; ++index) {
        const bool reverse = index & 8, stereo = index & 4, cubic = index & 2, filtered = index & 1;
        for (const LoopCase& loop : kLoops) {
            SCOPED_TRACE(std::to_string(index) + " " + loop.name);
            TestSample s(1000, stereo ? 2 : 1, 120.0f, cubic ? 44100 : 48000, noiseWord);
            KeyValues key;
            key[OS_VOICE::kStart] = loop.start;
            key[OS_VOICE::kEnd] = loop.end;
            key[OS_VOICE::kPlayMode] = loop.playMode;
            key[OS_VOICE::kReverse] = reverse ? 1.0f : 0.0f;
            key[OS_VOICE::kFilterOn] = filtered ? 1.0f : 0.0f;
            key[OS_VOICE::kFilterType] = 2;
            OS_VOICE v;
            v.start(3, 39, 1.0f, key.v, &s.slot, 48000.0f);
            ASSERT_EQ(v.render, OS_VOICE::routine(index));
            v.filter.setCutOff(3000.0f);
            v.filter.setResonance(0.5f);
            v.filter.setAnalogness(0.15f);
            v.gain = 0.7f;
            v.smoothGain = 0.1f;
            const float step = 44100.0f / 48000.0f;
            const Output expected = reference(v, 3000, step, 77, reverse, stereo, cubic, filtered);
            for (const std::vector<long>& blocks : {std::vector<long>{4096}, {1}, {64}, {7, 300, 1, 129}}) {
                OS_VOICE copy = v;
                uint32_t seed = 77;
                const Output got = renderInBlocks(copy, 3000, step, seed, blocks);
                for (long f = 0; f < 3000; ++f) {
                    ASSERT_NEAR(got.left[f], expected.left[f], 2e-5)
                        << "frame " << f << " block " << blocks[0];
                    ASSERT_NEAR(got.right[f], expected.right[f], 2e-5)
                        << "frame " << f << " block " << blocks[0];
                }
                EXPECT_EQ(copy.state == OS_VOICE::kIdle, loop.playMode == 1.0f);
            }
        }
    }
}

TEST(OSVoice, NoteOnSetsUpTheLoop) {
    TestSample s(1000, 2, 120.0f, 44100, noiseWord);
    KeyValues key;
    key[OS_VOICE::kStart] = 0.0f;
    key[OS_VOICE::kEnd] = 1.0f;
    key[OS_VOICE::kReverse] = 1.0f;
    OS_VOICE v;
    v.start(5, 41, 0.5f, key.v, &s.slot, 44100.0f);
    EXPECT_EQ(v.key, 5);
    EXPECT_EQ(v.note, 41);
    EXPECT_EQ(v.held, 1);
    EXPECT_EQ(v.state, OS_VOICE::kAttacking);
    EXPECT_EQ(v.dataStart, 1000.0f);
    EXPECT_EQ(v.dataEnd, 0.0f);
    EXPECT_EQ(v.loopStart, 1000.0f);
    EXPECT_EQ(v.loopEnd, 0.0f);
    EXPECT_DOUBLE_EQ(v.position, 1000.0 - 0.001);
    EXPECT_EQ(v.render, &OS_VOICE::processReverseStereoDirectNoFilter);

    struct OutputCase {
        float value;
        int32_t output;
    };
    for (const OutputCase& c :
         {OutputCase{0, 0}, {1, 2}, {3, 6}, {3.4f, 6}, {9, 6}, {1e30f, 6}, {-2, 0}, {kNaN, 0}}) {
        key[OS_VOICE::kOutput] = c.value;
        v.start(0, 36, 1.0f, key.v, &s.slot, 44100.0f);
        EXPECT_EQ(v.output, c.output) << c.value;
    }
}

// Attack of 10 control steps at Attac 0 (11 in round-toward-zero), sustain gain 0.8 / 1.6 = 0.5, the (CC7)^2
// law, the rendered level of a constant half-scale sample, and a release that decays linearly and frees the
// voice.
TEST(OSVoice, EnvelopeAndGainLaw) {
    TestSample s(4410, 1, 120.0f, 44100, [](int, long) { return int16_t{16384}; });
    KeyValues key;
    ControllerTable table;
    OS_VOICE v;
    v.start(0, 36, 1.0f, key.v, &s.slot, 44100.0f);
    int steps = 0;
    while (v.state == OS_VOICE::kAttacking && steps < 100) {
        v.controlStep(key.v, table.cc);
        ++steps;
    }
    EXPECT_EQ(steps, 10);
    EXPECT_FLOAT_EQ(v.level, 0.8f);
    EXPECT_NEAR(v.gain, 0.5f, 1e-6);

    // Inside process the rounding mode is toward zero: ten steps of 0.1 then stay below 1.
    OS_VOICE truncating;
    truncating.start(0, 36, 1.0f, key.v, &s.slot, 44100.0f);
    const int saved = std::fegetround();
    std::fesetround(FE_TOWARDZERO);
    steps = 0;
    while (truncating.state == OS_VOICE::kAttacking && steps < 100) {
        truncating.controlStep(key.v, table.cc);
        ++steps;
    }
    std::fesetround(saved);
    EXPECT_EQ(steps, 11);
    EXPECT_FLOAT_EQ(truncating.level, 0.8f);

    Output out(44100);
    float* pair[2] = {out.left.data(), out.right.data()};
    uint32_t seed = CFilter::kNoiseSeedStart;
    for (long at = 0; at < 44100; at += 441) {
        v.controlStep(key.v, table.cc);
        v.renderInto(pair, at, 441, 1.0f, seed);
    }
    EXPECT_NEAR(out.left[44099], 0.25f, 1e-4);
    EXPECT_EQ(out.left[44099], out.right[44099]);

    table.cc[OS_VOICE::kCC7][0] = 64.0f / 127.0f;
    v.controlStep(key.v, table.cc);
    EXPECT_NEAR(v.gain, 0.5f * (64.0f / 127.0f) * (64.0f / 127.0f), 1e-6);

    key[OS_VOICE::kRelease] = 0.5f;  // 8 x 0.125 + 0.01 = 1.01 s
    v.release();
    EXPECT_EQ(v.held, 0);
    EXPECT_FLOAT_EQ(v.releaseLevel, 0.8f);
    for (int i = 0; i < 505; ++i)
        v.controlStep(key.v, table.cc);
    EXPECT_NEAR(v.level, 0.4f, 1e-3);
    for (int i = 0; i < 600 && v.state != OS_VOICE::kIdle; ++i)
        v.controlStep(key.v, table.cc);
    EXPECT_EQ(v.state, OS_VOICE::kIdle);
    EXPECT_EQ(v.sample, nullptr);
    EXPECT_EQ(v.level, 0.0f);
}

TEST(OSVoice, ControlStepSetsTheFilter) {
    TestSample s(1000, 1, 120.0f, 44100, noiseWord);
    KeyValues key;
    key[OS_VOICE::kFilterOn] = 1.0f;
    key[OS_VOICE::kCutoff] = 0.5f;
    key[OS_VOICE::kResonance] = 0.6f;
    ControllerTable table;
    table.cc[OS_VOICE::kCC71][0] = 0.5f;
    OS_VOICE v;
    v.start(0, 36, 1.0f, key.v, &s.slot, 44100.0f);
    v.controlStep(key.v, table.cc);
    EXPECT_FLOAT_EQ(v.filter.cutoff(), 2756.25f);
    EXPECT_FLOAT_EQ(v.filter.resonance(), 0.3f);
    EXPECT_FLOAT_EQ(v.filter.analogness(), 0.09f);
    key[OS_VOICE::kCutoff] = kNaN;  // a NaN from a chunk closes the filter rather than poisoning it
    v.controlStep(key.v, table.cc);
    EXPECT_EQ(v.filter.cutoff(), 0.0f);
}

// Starts on the data's edges, points outside 0..1 or NaN, tiny samples, and host rates that leave no
// usable step: every routine ends each block, reads only the sample's frames and guard words (the
// sanitizer build watches), and produces finite output.
TEST(OSVoice, OddStartsAndRatesNeverHangOrReadOutside) {
    struct Case {
        const char* name;
        long frames;
        float start, end, hostRate;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"StartAtEnd", 100, 1.0f, 0.0f, 44100},    {"StartAndEndAtEnd", 100, 1.0f, 1.0f, 44100},
        {"EndAtStart", 100, 0.0f, 0.0f, 48000},    {"Equal", 100, 0.5f, 0.5f, 44100},
        {"NaNPoints", 100, kNaN, kNaN, 44100},     {"OutOfRange", 100, -3.0f, 7.0f, 32000},
        {"TwoFramesLowRate", 2, 0.5f, 0.2f, 8000}, {"HugeStep", 5, 0.1f, 0.9f, 1},
        {"RateZero", 100, 0.0f, 1.0f, 0},          {"RateNaN", 100, 0.0f, 1.0f, kNaN},
        {"RateInfinite", 100, 0.0f, 1.0f, inf},    {"TinyStep", 100, 0.2f, 0.4f, 1e12f}};
    for (const Case& c : cases) {
        for (int index = 0; index < 16; ++index) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(index));
            const bool stereo = index & 4;
            TestSample s(c.frames, stereo ? 2 : 1, 120.0f,
                         (index & 2) ? 22050 : static_cast<int32_t>(c.hostRate), noiseWord);
            KeyValues key;
            key[OS_VOICE::kStart] = c.start;
            key[OS_VOICE::kEnd] = c.end;
            key[OS_VOICE::kReverse] = (index & 8) ? 1.0f : 0.0f;
            key[OS_VOICE::kFilterOn] = (index & 1) ? 1.0f : 0.0f;
            OS_VOICE v;
            v.start(0, 36, 1.0f, key.v, &s.slot, c.hostRate);
            v.render = OS_VOICE::routine(index);
            v.gain = v.smoothGain = 1.0f;
            uint32_t seed = CFilter::kNoiseSeedStart;
            const Output out = renderInBlocks(v, 5000, 44100.0f / c.hostRate, seed, {512});
            for (long f = 0; f < 5000; ++f)
                ASSERT_TRUE(std::isfinite(out.left[f]) && std::isfinite(out.right[f]));
        }
    }
}

TEST(OSVoice, ShortOrEmptySamplesStartNothing) {
    KeyValues key;
    OS_VOICE v;
    for (long frames : {0L, 1L}) {
        TestSample s(frames, 2, 120.0f, 44100, noiseWord);
        v.start(0, 36, 1.0f, key.v, &s.slot, 44100.0f);
        EXPECT_EQ(v.state, OS_VOICE::kIdle) << frames;
    }
    TestSample s(100, 1, 120.0f, 44100, noiseWord);
    int16_t* data = s.slot.data;
    s.slot.data = nullptr;
    v.start(0, 36, 1.0f, key.v, &s.slot, 44100.0f);
    EXPECT_EQ(v.state, OS_VOICE::kIdle);
    s.slot.data = data;
}

// The first voice not held, replaced by any later one with a lower state or a greater phase (not an
// order by state first: a later attacking voice with a greater phase wins over an idle one).
TEST(OSVoice, GetVoiceFollowsItsComparison) {
    struct V {
        uint8_t held;
        int32_t state;
        float phase;
    };
    struct Case {
        const char* name;
        std::vector<V> voices;
        int chosen;
    };
    const Case cases[] = {
        {"AllIdle", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 0},
        {"LowerState", {{1, 3, 0}, {0, 2, 0}, {0, 1, 0}}, 2},
        {"AllHeldGreaterPhase", {{1, 3, 0.5f}, {1, 3, 0.7f}, {1, 3, 0.6f}}, 1},
        {"GreaterPhaseBeatsLowerState", {{0, 0, 0.1f}, {1, 3, 0.9f}}, 1},
        {"HeldBeforeFirstFree", {{1, 0, 0.9f}, {0, 2, 0.0f}, {1, 2, 0.0f}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<OS_VOICE> voices(c.voices.size());
        for (size_t i = 0; i < voices.size(); ++i) {
            voices[i].held = c.voices[i].held;
            voices[i].state = c.voices[i].state;
            voices[i].phase = c.voices[i].phase;
        }
        EXPECT_EQ(getVoice(voices.data(), static_cast<int>(voices.size())) - voices.data(), c.chosen);
    }
}

TEST(OSVoice, NoteOffReleasesTheFirstHeldVoiceOfTheNote) {
    std::vector<OS_VOICE> voices(4);
    for (int i : {1, 2, 3}) {
        voices[i].held = 1;
        voices[i].state = OS_VOICE::kSustaining;
        voices[i].note = i == 3 ? 41 : 40;
        voices[i].level = 0.6f;
    }
    releaseNote(voices.data(), 4, 40);
    EXPECT_EQ(voices[1].state, OS_VOICE::kReleasing);
    EXPECT_FLOAT_EQ(voices[1].releaseLevel, 0.6f);
    EXPECT_EQ(voices[2].held, 1);
    EXPECT_EQ(voices[3].held, 1);
}
