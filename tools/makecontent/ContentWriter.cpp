#include "tools/makecontent/ContentWriter.h"

#include <cmath>
#include <cstring>

#include "loopplayer/engine/content/ContentIndex.h"

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void putFloat(std::vector<uint8_t>& out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    put32(out, bits);
}

void putName(std::vector<uint8_t>& out, const std::string& name) {
    for (size_t i = 0; i < 24; ++i)
        out.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
}

void putWord(std::vector<uint8_t>& out, int16_t w, bool scrambled) {
    const auto bits = static_cast<uint16_t>(w);
    if (scrambled) {
        const uint16_t s = bits ^ ContentIndex::kScrambleMask;
        out.push_back(static_cast<uint8_t>(s >> 8));
        out.push_back(static_cast<uint8_t>(s));
    } else {
        out.push_back(static_cast<uint8_t>(bits));
        out.push_back(static_cast<uint8_t>(bits >> 8));
    }
}

void putChannel(std::vector<uint8_t>& out, const std::vector<int16_t>& frames, bool scrambled) {
    const auto at = [&](size_t i) { return i < frames.size() ? frames[i] : int16_t{0}; };
    putWord(out, frames.empty() ? 0 : frames.back(), scrambled);
    for (int16_t w : frames)
        putWord(out, w, scrambled);
    putWord(out, at(0), scrambled);
    putWord(out, at(1), scrambled);
}

}  // namespace

std::vector<uint8_t> writeContentLibrary(const std::vector<ContentCategorySpec>& categories,
                                         ContentLayout* layout) {
    std::vector<const ContentSubCategorySpec*> subs;
    std::vector<const ContentSampleSpec*> samples;
    for (const auto& c : categories) {
        for (const auto& s : c.subCategories) {
            subs.push_back(&s);
            for (const auto& k : s.samples)
                samples.push_back(&k);
        }
    }
    std::vector<uint8_t> out;
    put32(out, 1);
    put32(out, static_cast<uint32_t>(categories.size()));
    put32(out, static_cast<uint32_t>(subs.size()));
    put32(out, static_cast<uint32_t>(samples.size()));
    ContentLayout where;
    where.categories = out.size();
    for (const auto& c : categories) {
        putName(out, c.name);
        put32(out, static_cast<uint32_t>(c.subCategories.size()));
    }
    where.subCategories = out.size();
    for (const auto* s : subs) {
        putName(out, s->name);
        put32(out, static_cast<uint32_t>(s->samples.size()));
        putFloat(out, 0.0f);
        putFloat(out, 0.0f);
    }
    where.samples = out.size();
    size_t offset = out.size() + samples.size() * sizeof(SAMPLE_INFO);
    where.frames = offset;
    for (const auto* k : samples) {
        const bool stereo = !k->right.empty();
        putName(out, k->name);
        putFloat(out, k->tempo);
        put32(out, static_cast<uint32_t>(k->sampleRate));
        put32(out, static_cast<uint32_t>(k->left.size()));
        putFloat(out, 0.0f);
        out.push_back(
            static_cast<uint8_t>((stereo ? kSampleStereo : 0) | (k->scrambled ? kSampleScrambled : 0)));
        out.insert(out.end(), 3, 0);
        putFloat(out, 0.0f);
        putFloat(out, 0.0f);
        put32(out, static_cast<uint32_t>(offset));
        offset += (k->left.size() + 3) * (stereo ? 2 : 1) * 2;
    }
    for (const auto* k : samples) {
        putChannel(out, k->left, k->scrambled);
        if (!k->right.empty()) putChannel(out, k->right, k->scrambled);
    }
    if (layout != nullptr) *layout = where;
    return out;
}

namespace {

constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

int16_t toWord(double v) {
    v = std::max(-1.0, std::min(1.0, v));
    return static_cast<int16_t>(std::lround(v * 32767.0));
}

// A decaying sine with a falling pitch: a kick drum.
double kick(double t) {
    return t < 0 ? 0 : std::sin(2 * kPi * (50 * t + 60 * (1 - std::exp(-t * 30)) / 30)) * std::exp(-t * 8);
}

// Pseudo-random noise with a short decay: hats and snares. A fixed generator keeps the file stable.
struct Noise {
    uint32_t state = 22222;
    double next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }
};

std::vector<int16_t> render(size_t frames, const auto& voice) {
    std::vector<int16_t> out(frames);
    for (size_t i = 0; i < frames; ++i)
        out[i] = toWord(voice(static_cast<double>(i) / kRate, i));
    return out;
}

size_t barFrames(double bpm, int beats) {
    return static_cast<size_t>(std::lround(beats * 60.0 / bpm * kRate));
}

// One bar of kick on 1 and 3, snare on 2 and 4, hats on every eighth.
ContentSampleSpec drumLoop(const std::string& name, double bpm, bool stereo, bool scrambled) {
    const double beat = 60.0 / bpm;
    const size_t frames = barFrames(bpm, 4);
    Noise noise;
    std::vector<double> hiss(frames);
    for (double& h : hiss)
        h = noise.next();
    auto voice = [&](double t, size_t i, double pan) {
        const double inBeat = std::fmod(t, beat);
        const double inEighth = std::fmod(t, beat / 2);
        const int beatNo = static_cast<int>(t / beat);
        double v = beatNo % 2 == 0 ? 0.8 * kick(inBeat) : 0.5 * hiss[i] * std::exp(-inBeat * 18);
        v += 0.15 * pan * hiss[(i * 7) % frames] * std::exp(-inEighth * 60);
        return v;
    };
    ContentSampleSpec s{name, static_cast<float>(bpm), 44100, scrambled, {}, {}};
    s.left = render(frames, [&](double t, size_t i) { return voice(t, i, 1.0); });
    if (stereo) s.right = render(frames, [&](double t, size_t i) { return voice(t, i, 0.6); });
    return s;
}

// Eighth notes of a saw bass following a short riff.
ContentSampleSpec bassLoop(const std::string& name, double bpm, double root, bool scrambled) {
    const double eighth = 30.0 / bpm;
    static constexpr int kRiff[8] = {0, 0, 12, 0, 7, 0, 10, 5};
    ContentSampleSpec s{name, static_cast<float>(bpm), 44100, scrambled, {}, {}};
    s.left = render(barFrames(bpm, 4), [&](double t, size_t) {
        const int step = static_cast<int>(t / eighth) % 8;
        const double f = root * std::pow(2.0, kRiff[step] / 12.0);
        const double inNote = std::fmod(t, eighth);
        const double phase = std::fmod(f * t, 1.0);
        return 0.6 * (2 * phase - 1) * std::exp(-inNote * 6);
    });
    return s;
}

ContentSampleSpec oneShot(const std::string& name, double seconds, const auto& voice) {
    ContentSampleSpec s{name, 120.0f, 44100, false, {}, {}};
    s.left = render(static_cast<size_t>(seconds * kRate), [&](double t, size_t i) { return voice(t, i); });
    return s;
}

}  // namespace

std::vector<ContentCategorySpec> demoContentLibrary() {
    Noise noise;
    std::vector<double> hiss(static_cast<size_t>(kRate));
    for (double& h : hiss)
        h = noise.next();
    ContentCategorySpec drums{
        "drums",
        {{"Loops",
          {drumLoop("Straight 100", 100, false, false), drumLoop("Wide 120", 120, true, true),
           drumLoop("Fast 140", 140, true, false)}},
         {"One Shots",
          {oneShot("Kick", 0.5, [](double t, size_t) { return 0.9 * kick(t); }),
           oneShot("Snare", 0.3,
                   [&](double t, size_t i) {
                       return 0.6 * hiss[i] * std::exp(-t * 15) +
                              0.3 * std::sin(2 * kPi * 180 * t) * std::exp(-t * 25);
                   }),
           oneShot("Hat", 0.1, [&](double t, size_t i) { return 0.4 * hiss[i] * std::exp(-t * 50); })}}}};
    ContentCategorySpec bass{
        "Bass",
        {{"Loops", {bassLoop("Saw Riff 90", 90, 55.0, false), bassLoop("Saw Riff 128", 128, 41.2, true)}},
         {"One Shots", {oneShot("Sine C2", 1.0, [](double t, size_t) {
              return 0.7 * std::sin(2 * kPi * 65.41 * t) * std::exp(-t * 2);
          })}}}};
    return {drums, bass};
}
