// The plug-in through its VST 2 entry, driven by the stress host with the fuzzer's bytes for
// choices: opcodes, parameters, MIDI, rates, block sizes and chunks. The first choice says whether
// values and rates outside the contract are allowed; within it every check must hold. With
// FENNORAY_FUZZ_STRICT=1 in the environment, the checks after hostile values must hold too.

#include <cstdlib>
#include <string>

#include "fuzz/FuzzInput.h"
#include "platform/vst/VstAbi.h"
#include "tools/vsthost/PluginHost.h"
#include "tools/vsthost/Stress.h"

extern "C" AEffect* VSTPluginMain(audioMasterCallback host);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool strict = [] {
        const char* s = std::getenv("FENNORAY_FUZZ_STRICT");
        return s && std::string(s) == "1";
    }();
    ByteChoices choices(data, size);
    // The first choice: within the contract, or hostile values, absurd rates or both.
    const auto stretch = static_cast<StressInstance::Stretch>(choices.next() % 4);
    // Within the contract one plug-in serves every input (it cannot come to harm); a hostile input
    // gets a fresh one, so no damage carries over to the next.
    static PluginHost* contractHost = nullptr;
    PluginHost fresh;
    PluginHost* host = &fresh;
    std::string error;
    if (stretch == StressInstance::Stretch::Contract) {
        if (!contractHost) {
            contractHost = new PluginHost;
            if (!contractHost->loadEntry(VSTPluginMain, ".", &error)) finding("the plug-in does not start");
        }
        host = contractHost;
    } else if (!fresh.loadEntry(VSTPluginMain, ".", &error)) {
        finding("the plug-in does not start");
    }
    StressReport report;
    {
        StressInstance instance(*host, report, 0, 512);
        instance.start(choices);
        if (stretch != StressInstance::Stretch::Contract) instance.setStretch(stretch, choices);
        for (int steps = 0; steps < 400 && !choices.exhausted(); ++steps) {
            if (choices.oneIn(5))
                instance.automate(choices);
            else
                instance.step(choices);
        }
    }
    fresh.unload();
    for (Check check : {Check::NonFinite, Check::Unwritten, Check::ChunkRoundTrip, Check::TextOverrun})
        if (report.failures(check) > 0) finding(checkName(check));
    if (strict) {
        for (Check check : {Check::NonFiniteAfterValue, Check::UnwrittenAfterValue, Check::NonFiniteAfterRate,
                            Check::UnwrittenAfterRate})
            if (report.failures(check) > 0) finding(checkName(check));
    }
    return 0;
}
