#include "synth/analysis/SampleImport.h"

#include <memory>

#include "synth/analysis/CSampleAnalyser.h"
#include "synth/engine/sound/DataStream.h"
#include "synth/engine/sound/Voice.h"

bool importZone(const float* samples, int count, float sampleRate, float f0, Voice& voice, int multisample,
                int layer, CImportProgressWindow* progress) {
    voice.setMultisamplePitch(multisample, f0);
    auto memory = std::make_unique<unsigned char[]>(DataStream::kBufferSize);
    DataStream stream;
    CSampleAnalyser analyser;
    if (!analyser.analyse(samples, count, sampleRate, f0, stream, memory.get(), DataStream::kBufferSize,
                          progress))
        return false;
    const bool ok = voice.readZone(stream, multisample, layer);
    stream.close();
    return ok;
}
