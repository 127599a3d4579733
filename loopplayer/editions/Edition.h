#pragma once

#include <cstdint>

// The build constants that tell the two editions of the loop player apart. The engine is built once
// and handed one of these; every product text, the plug-in identifier, the preferences domain, the
// content file's name and the loop display's colours come from here.
struct EditionColour {
    uint8_t red, green, blue;
};

struct Edition {
    const char* product;           // product and effect name; "<product>-1" .. "-8" label the outputs
    const char* vendor;            // vendor string
    int32_t uniqueId;              // plug-in identifier, also the program files' identifier
    const char* bundleIdentifier;  // names the preferences domain
    const char* contentFileName;   // the content library file, looked up in the content folder
    EditionColour loopColours[6];  // the loop display's six colours, in its order
};

const Edition& zandorEdition();
const Edition& quellinEdition();

constexpr int32_t editionFourCC(char a, char b, char c, char d) {
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
                                static_cast<uint32_t>(static_cast<uint8_t>(d)));
}
