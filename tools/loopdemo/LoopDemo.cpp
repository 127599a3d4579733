// loopdemo: loads a loop player bundle as a host does, resumes it once and lists what its keys hold
// (read back from the program chunk), naming each sample from the content library file; with --play
// it then plays the demo phrase through the bundle into a WAV file and prints its levels.
//   loopdemo BUNDLE.so CONTENT.kpx [--play OUT.wav]
// Exit status: 0 done, 1 failure (plug-in, chunk, content), 2 bad arguments, 3 a silent output pair.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "loopplayer/engine/OsProgram.h"
#include "loopplayer/engine/content/ContentIndex.h"
#include "tools/loopdemo/DemoPhrase.h"
#include "tools/vsthost/PluginHost.h"

int main(int argc, char** argv) {
    const bool play = argc == 5 && std::strcmp(argv[3], "--play") == 0;
    if (argc != 3 && !play) {
        std::fprintf(stderr, "usage: loopdemo BUNDLE.so CONTENT.kpx [--play OUT.wav]\n");
        return 2;
    }
    PluginHost host;
    std::string error;
    if (!host.load(argv[1], &error)) {
        std::fprintf(stderr, "loopdemo: %s\n", error.c_str());
        return 1;
    }
    host.setup(44100.0, 512);
    host.resume();
    void* data = nullptr;
    const VstIntPtr size = host.dispatch(effGetChunk, 0, 0, &data);
    if (size != sizeof(OS_PROGRAM) || data == nullptr) {
        std::fprintf(stderr, "loopdemo: the plug-in gave a chunk of %ld bytes\n", static_cast<long>(size));
        return 1;
    }
    OS_PROGRAM program;
    std::memcpy(&program, data, sizeof program);

    ContentFile file;
    ContentIndex index;
    const bool named = file.openFile(argv[2]) && index.read(file);
    std::printf("%s: keys after the first resume\n", host.text(effGetProductString).c_str());
    int assigned = 0;
    for (int key = 0; key < kLoopKeys; ++key) {
        const RAM_SAMPLEPROPERTIES& r = program.keys[key];
        if (r.category == 255) continue;
        ++assigned;
        std::string name = "?";
        std::string detail;
        if (named) {
            const CONTENT_CATEGORY* c = index.category(r.category);
            const CONTENT_SUBCATEGORY* s = index.subCategory(r.category, r.subCategory);
            const SAMPLE_INFO* k = index.sampleInfo(r.category, r.subCategory, r.sample);
            if (c && s && k)
                name = std::string(contentName(c->name)) + " / " + std::string(contentName(s->name)) + " / " +
                       std::string(contentName(k->name));
            // The sample as stored: its length in beats at its own tempo and its peak level.
            if (const SAMPLE_INFO* info = index.usableSample(r.category, r.subCategory, r.sample)) {
                std::vector<int16_t> words(ContentIndex::blockWords(*info));
                if (index.readFrames(file, *info, words.data())) {
                    int peak = 0;
                    for (int16_t w : words)
                        peak = std::max(peak, std::abs(static_cast<int>(w)));
                    const double seconds = info->frames / static_cast<double>(info->sampleRate);
                    char text[160];
                    std::snprintf(text, sizeof text, "%d frames%s, %.2f beats, peak %.1f dBFS", info->frames,
                                  (info->flags & kSampleStereo) ? " stereo" : "",
                                  seconds * static_cast<double>(info->tempo) / 60.0,
                                  peak > 0 ? 20.0 * std::log10(peak / 32768.0) : -INFINITY);
                    detail = text;
                }
            }
        }
        std::printf("  key %2d (note %2d): %-32s target %5.1f bpm  %s\n", key, key + kLoopFirstNote,
                    name.c_str(), static_cast<double>(r.tempo), detail.c_str());
    }
    if (assigned == 0) std::printf("  no key holds a sample\n");
    int status = 0;
    if (play) {
        if (named) {
            status = playDemoPhrase(host, index, argv[4], stdout);
        } else {
            std::fprintf(stderr, "loopdemo: cannot read the content library %s\n", argv[2]);
            status = 1;
        }
    }
    host.unload();
    return status;
}
