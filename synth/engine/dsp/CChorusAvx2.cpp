#include "synth/engine/dsp/CChorus.h"

void CChorus::processAvx2(float* left, float* right, int n) {
    processReference(left, right, n);
}
