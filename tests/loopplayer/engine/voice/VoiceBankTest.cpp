#include "loopplayer/engine/voice/VoiceBank.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <memory>
#include <vector>

#include "support/SampleFixtures.h"

namespace {

int16_t noisyWord(int channel, long i) {
    return static_cast<int16_t>(((i * 7919 + channel * 104729) % 20011) - 10005);
}

// Voices of every routine, some one-shots that end inside a chunk, several sharing an output pair.
struct VoiceSet {
    std::vector<std::unique_ptr<TestSample>> samples;
    std::vector<OS_VOICE> voices;
    std::vector<std::vector<float>> keys;

    VoiceSet() {
        for (int k = 0; k < 4; ++k)
            samples.push_back(std::make_unique<TestSample>(300 + 97 * k, k % 2 ? 2 : 1, 120.0f,
                                                           k < 2 ? 44100 : 48000, noisyWord));
        for (int v = 0; v < 40; ++v) {
            const int routine = v % 16;
            const bool stereo = routine & 4, cubic = routine & 2;
            TestSample& s = *samples[(stereo ? 1 : 0) + (cubic ? 2 : 0)];
            const bool oneShot = v >= 16 && v % 3 == 0;
            keys.push_back({oneShot ? 0.4f : 0.1f * (v % 5), oneShot ? 0.45f : 0.9f - 0.05f * (v % 7), 0.1f,
                            0.8f, 0.2f, oneShot ? 1.0f : 0.0f, (routine & 8) ? 1.0f : 0.0f,
                            (routine & 1) ? 1.0f : 0.0f, static_cast<float>(v % 4), static_cast<float>(v % 2),
                            0.3f + 0.02f * v, 0.9f, 0, 0, static_cast<float>(v % 3)});
            OS_VOICE voice;
            voice.start(v, 36 + v, 0.5f + 0.01f * v, keys.back().data(), &s.slot, 44100.0f);
            voices.push_back(voice);
        }
    }
};

// The engine's loop over 1 ms steps with a given renderer for each run.
template <typename Render>
std::vector<std::vector<float>> play(VoiceSet& set, long frames, const std::vector<long>& blocks,
                                     Render render) {
    std::vector<std::vector<float>> out(8, std::vector<float>(frames, 0.0f));
    float* outputs[8];
    for (int c = 0; c < 8; ++c)
        outputs[c] = out[c].data();
    OS_VOICE::Controllers controllers;
    for (auto& row : controllers)
        for (float& x : row)
            x = 0.9f;
    float countdown = 0.0f;
    long offset = 0;
    for (size_t b = 0; offset < frames; ++b) {
        long left = std::min(blocks[b % blocks.size()], frames - offset);
        while (left > 0) {
            const long n = std::min(static_cast<long>(countdown), left);
            render(outputs, offset, n);
            offset += n;
            left -= n;
            countdown -= static_cast<float>(n);
            if (countdown < 1.0f) {
                countdown += 44.1f;
                for (size_t v = 0; v < set.voices.size(); ++v)
                    set.voices[v].controlStep(set.keys[v].data(), controllers);
            }
        }
    }
    return out;
}

}  // namespace

TEST(VoiceBank, JumpEqualsSteppingTheGenerator) {
    for (uint64_t n : {0ull, 1ull, 2ull, 3ull, 1000ull, 65537ull}) {
        uint32_t stepped = 22222;
        for (uint64_t i = 0; i < n; ++i)
            stepped = stepped * 196314165u + 907633515u;
        EXPECT_EQ(VoiceBank::jump(22222, n), stepped) << n;
    }
}

// The bank against each sounding voice's own routine in voice order: equal to the bit, in both
// rounding modes the engine meets, for host blocks that split the 1 ms steps unevenly.
TEST(VoiceBank, EqualsEachVoiceInTurn) {
    const int saved = std::fegetround();
    for (int mode : {FE_TONEAREST, FE_TOWARDZERO}) {
        for (const std::vector<long>& blocks : {std::vector<long>{512}, {1, 130, 7}, {4096}}) {
            SCOPED_TRACE(std::to_string(mode) + " block " + std::to_string(blocks[0]));
            std::fesetround(mode);
            VoiceSet one, many;
            uint32_t seedOne = CFilter::kNoiseSeedStart, seedMany = CFilter::kNoiseSeedStart;
            const auto expected = play(one, 6000, blocks, [&](float** outputs, long offset, long n) {
                for (OS_VOICE& v : one.voices)
                    if (v.sounding()) v.renderInto(outputs + v.output, offset, n, 1.0f, seedOne);
            });
            auto bank = std::make_unique<VoiceBank>();
            const auto got = play(many, 6000, blocks, [&](float** outputs, long offset, long n) {
                bank->render(many.voices.data(), static_cast<int>(many.voices.size()), outputs, offset, n,
                             1.0f, seedMany);
            });
            std::fesetround(saved);
            EXPECT_EQ(seedMany, seedOne);
            for (int c = 0; c < 8; ++c) {
                ASSERT_EQ(got[c], expected[c]) << "output " << c + 1;
            }
            int stopped = 0;
            for (size_t v = 0; v < one.voices.size(); ++v) {
                EXPECT_EQ(many.voices[v].state, one.voices[v].state) << v;
                EXPECT_EQ(many.voices[v].position, one.voices[v].position) << v;
                stopped += one.voices[v].state == OS_VOICE::kIdle;
            }
            EXPECT_GT(stopped, 0);  // the one-shots ended on the way
        }
    }
}
