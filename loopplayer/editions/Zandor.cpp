#include "loopplayer/editions/Edition.h"

const Edition& zandorEdition() {
    static const Edition kEdition{
        "Zandor",
        "Norvik",
        editionFourCC('Z', 'D', 'R', '1'),
        "com.norvik.Zandor",
        "Zandor-DEMO.kpx",
        {{255, 236, 89}, {80, 20, 20}, {128, 118, 45}, {48, 20, 0}, {255, 200, 100}, {80, 20, 20}}};
    return kEdition;
}
