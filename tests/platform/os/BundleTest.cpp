#include <gtest/gtest.h>

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os/Bundle.h"

namespace {

std::string resolved(const char* path) {
    char buffer[PATH_MAX];
    return realpath(path, buffer) ? std::string(buffer) : std::string();
}

}  // namespace

TEST(Bundle, PathBelongsToTheNamedBundleOnly) {
    struct Case {
        const char* path;
        const char* identifier;
        bool belongs;
    } cases[] = {
        {"/r/Components/FR7700.component/Contents/Linux/FR7700.so", "FR7700", true},
        {"/r/VST/Zandor.vst/Contents/Linux/Zandor.so", "Zandor", true},
        {"/r/VST/Zandor.vst/Contents/Linux/Zandor.so", "Quellin", false},
        {"/usr/lib/FR7700.so", "FR7700", true},
        {"/usr/lib/FR7700.so.1", "FR7700", false},
        {"/usr/lib/XFR7700.so", "FR7700", false},
        {"/r/FR7700.componentX/FR7700.sox", "FR7700", false},
        {"/r/tests/synth_engine_tests", "FR7700", false},
        {"", "FR7700", false},
        {nullptr, "FR7700", false},
        {"/r/FR7700.so", "", false},
        {"/r/FR7700.so", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        EXPECT_EQ(Bundle::pathBelongsTo(c.path, c.identifier), c.belongs);
    }
    // An identifier longer than any marker buffer is simply not found.
    const std::string huge(5000, 'a');
    EXPECT_FALSE(Bundle::pathBelongsTo(("/x/" + huge + ".so").c_str(), huge.c_str()));
}

TEST(Bundle, LocatesTheLoadedSharedObject) {
    Bundle missing;
    EXPECT_FALSE(missing.locate("NoSuchBundle"));
    EXPECT_FALSE(missing.isValid());
    EXPECT_STREQ(missing.resourceFilePath(), "");
    EXPECT_FALSE(missing.locate(nullptr));
    char text[16] = "x";
    EXPECT_FALSE(missing.copyResourceFilePath(text, sizeof(text)));
    EXPECT_STREQ(text, "");

    void* handle = dlopen(FR7700_SO, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    Bundle bundle;
    ASSERT_TRUE(bundle.locate("FR7700"));
    EXPECT_EQ(resolved(bundle.resourceFilePath()), resolved(FR7700_SO));

    char copy[Bundle::kMaxPath];
    EXPECT_TRUE(bundle.copyResourceFilePath(copy, sizeof(copy)));
    EXPECT_STREQ(copy, bundle.resourceFilePath());
    char tiny[4];
    std::memset(tiny, '#', sizeof(tiny));
    EXPECT_FALSE(bundle.copyResourceFilePath(tiny, sizeof(tiny)));
    EXPECT_EQ(tiny[0], '\0');
    EXPECT_EQ(tiny[1], '#');
    dlclose(handle);
}
