#include "loopplayer/editions/Edition.h"

// The same colours as the other edition with red and blue exchanged.
const Edition& quellinEdition() {
    static const Edition kEdition{
        "Quellin",
        "Norvik",
        editionFourCC('Q', 'L', 'N', '1'),
        "com.norvik.Quellin",
        "Quellin-DEMO.kpx",
        {{89, 236, 255}, {20, 20, 80}, {45, 118, 128}, {0, 20, 48}, {100, 200, 255}, {20, 20, 80}}};
    return kEdition;
}
