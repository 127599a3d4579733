#include "synth/engine/dsp/CReverbModel.h"

void CReverbModel::processAvx2(float* left, float* right, int n) {
    processSse2(left, right, n);
}
