#pragma once

#include <string>

// One preferences domain of the current user, kept as an XML property list in
// "$XDG_CONFIG_HOME/<domain>.plist" (else "~/.config/<domain>.plist"). Values are strings.
// Every set is written through at once (a temporary file renamed over the old one, so a failed
// write never loses the stored preferences); reads go to the file, so several stores of the same
// domain see each other's values.
//
// Threads: user-interface side only; reading and writing touch files.
class COSPreferences {
public:
    // The domain names the file; characters that could leave the folder ('/', a leading '.') are
    // replaced, so a domain can never point elsewhere.
    explicit COSPreferences(const char* domain);
    ~COSPreferences();
    COSPreferences(const COSPreferences&) = delete;
    COSPreferences& operator=(const COSPreferences&) = delete;

    // out = defaultValue (or empty when null); when the domain holds the key as a string, out = its
    // value and the answer is true.
    bool getString(const char* key, std::string& out, const char* defaultValue = nullptr) const;
    // An empty value is not stored (false), so it never replaces a stored one. Otherwise the key is set
    // and written at once; false when the file could not be written.
    bool setString(const char* key, const char* value);

    const std::string& filePath() const { return path_; }

private:
    std::string path_;
};
