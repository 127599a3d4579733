#pragma once

#include <cstddef>

// A loaded plug-in bundle, found by its identifier. Bundles live in a
// Mac-style tree ("<Name>.component/Contents/Linux/<Name>.so", likewise
// ".vst"); the identifier is the bundle's name. The bundle's resource file is
// its shared object, so paths derived from it keep their place in the tree.
//
// Threads: any; looking a bundle up reads only the dynamic loader's state.
class Bundle {
public:
    static constexpr size_t kMaxPath = 4096;

    Bundle() = default;

    // Finds the loaded shared object that forms the bundle with this
    // identifier: the object holding this code when it belongs to that bundle,
    // else any loaded object of it. False when none is loaded.
    bool locate(const char* identifier);

    bool isValid() const { return path_[0] != '\0'; }
    // Full path of the bundle's resource file (its shared object); "" when
    // not located.
    const char* resourceFilePath() const { return path_; }
    // Copies resourceFilePath() into text (size bytes, always zero-ended).
    // False, with an empty text, when the bundle is not located or the path
    // does not fit.
    bool copyResourceFilePath(char* text, size_t size) const;

    // True when path names a file inside the bundle "identifier".
    static bool pathBelongsTo(const char* path, const char* identifier);

private:
    char path_[kMaxPath] = {};
};
