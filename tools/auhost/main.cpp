// auhost: drives an Audio Unit bundle's component entries as a host does.
//   auhost BUNDLE info
//   auhost BUNDLE render OUT.wav [--midi FILE.mid] [--rate R] [--frames N]
//   auhost BUNDLE state save|load FILE.aupreset

#include <cstdio>
#include <cstring>
#include <string>

#include "tools/auhost/AuHost.h"
#include "tools/vsthost/Arguments.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: auhost BUNDLE info\n"
                 "       auhost BUNDLE render OUT.wav [--midi FILE.mid] [--rate R] [--frames N]\n"
                 "       auhost BUNDLE state save|load FILE.aupreset\n");
    return 2;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "auhost: %s\n", message.c_str());
    return 1;
}

// Without a MIDI file: a C major chord held for a second.
MidiFile defaultSong() {
    MidiFile song;
    std::vector<MidiFileEvent> events;
    for (uint8_t key : {60, 64, 67})
        events.push_back(MidiFileEvent{0.0, {0x90, key, 100}, 3});
    for (uint8_t key : {60, 64, 67})
        events.push_back(MidiFileEvent{1.0, {0x80, key, 0}, 3});
    song.setEvents(events, 120.0);
    return song;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string bundle = argv[1];
    const std::string command = argv[2];
    AuHost host;
    std::string error;
    if (!host.load(bundle, &error) || !host.open(&error)) return fail(error);

    if (command == "info") {
        host.initialize();
        std::fputs(host.describe().c_str(), stdout);
        return 0;
    }
    if (command == "render") {
        if (argc < 4) return usage();
        const std::string out = argv[3];
        MidiFile song = defaultSong();
        double rate = 44100.0;
        double frames = -1.0;
        for (int i = 4; i < argc; ++i) {
            const std::string option = argv[i];
            if (i + 1 >= argc) return usage();
            const std::string value = argv[++i];
            if (option == "--midi") {
                if (!song.load(value)) return fail(song.error());
            } else if (option == "--rate") {
                if (!parseNumber(value, 8000.0, 384000.0, &rate)) return fail("bad rate " + value);
            } else if (option == "--frames") {
                if (!parseNumber(value, 1.0, 1e9, &frames)) return fail("bad frame count " + value);
            } else {
                return usage();
            }
        }
        AuHost::Transport transport;
        transport.callbacks = true;
        host.setTransport(transport);
        if (const OSStatus status = host.setSampleRate(rate); status != noErr)
            return fail("the unit refuses " + std::to_string(rate) + " Hz (status " + std::to_string(status) +
                        ")");
        constexpr uint32_t kBlock = 512;
        if (const OSStatus status = host.setMaximumFrames(kBlock); status != noErr)
            return fail("the unit refuses slices of " + std::to_string(kBlock) + " frames (status " +
                        std::to_string(status) + ")");
        if (const OSStatus status = host.initialize(); status != noErr)
            return fail("initialize failed with status " + std::to_string(status));
        AuHost::RenderResult result;
        if (!host.render(song, static_cast<int64_t>(frames), kBlock, out, &result, &error))
            return fail(error);
        AudioUnitReset(host.unit(), kAudioUnitScope_Global, 0);
        AudioUnitUninitialize(host.unit());
        std::printf("wrote %s: %lld frames at %g Hz, peak %.4f / %.4f, rms %.4f / %.4f\n", out.c_str(),
                    static_cast<long long>(result.frames), rate, result.peak[0], result.peak[1],
                    result.rms[0], result.rms[1]);
        return 0;
    }
    if (command == "state") {
        if (argc != 5) return usage();
        const std::string action = argv[3];
        const std::string file = argv[4];
        host.initialize();
        if (action == "save") {
            if (!host.saveState(file, &error)) return fail(error);
            std::printf("wrote %s\n", file.c_str());
            return 0;
        }
        if (action == "load") {
            if (!host.loadState(file, &error)) return fail(error);
            std::printf("restored %s\n", file.c_str());
            return 0;
        }
        return usage();
    }
    return usage();
}
