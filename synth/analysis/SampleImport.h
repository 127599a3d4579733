#pragma once

class CImportProgressWindow;
class Voice;

// The analysis half of a sample import: the samples (already trimmed, normalised and cut)
// become the zone (multisample, layer) of a slot, whose base pitch becomes f0. The caller
// prepares the slot afterwards. False when the zone record could not be read; the zone is then
// partly filled, as with any failed zone read. User-interface thread; holds the edit lock only
// if the caller does.
bool importZone(const float* samples, int count, float sampleRate, float f0, Voice& voice, int multisample,
                int layer, CImportProgressWindow* progress = nullptr);
