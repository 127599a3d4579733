// The editor window inside a host's window on a virtual X server, clicked with a real pointer.

#include "platform/gui/x11/X11Window.h"

#include "platform/gui/x11/VirtualServer.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/gui/AEffGUIEditor.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/COptionMenu.h"
#include "platform/vst/AudioEffectX.h"

// Last: Xlib's macros (None, Bool) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

// Font caches of fontconfig and cairo live as long as the process.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libcairo.so\n";
}

namespace {

struct TestEditor : AEffGUIEditor {
    COnOffButton* button = nullptr;
    COptionMenu* menu = nullptr;
    explicit TestEditor(AudioEffect* effect) : AEffGUIEditor(effect) { rect_ = ERect{0, 0, 100, 200}; }
    bool open(void* parent) override {
        AEffGUIEditor::open(parent);
        frame = new CFrame(CRect(0, 0, 200, 100), parent, this);
        auto* image = new CBitmap(40, 80);
        image->canvas()->fill(CRect(0, 0, 40, 40), kRedCColor);
        image->canvas()->fill(CRect(0, 40, 40, 80), kGreenCColor);
        button = new COnOffButton(CRect(20, 20, 60, 60), nullptr, 0, image);
        image->forget();
        frame->addView(button);
        menu = new COptionMenu(CRect(100, 20, 180, 40), nullptr, 1);
        for (const char* t : {"one", "-", "two", "three"})
            menu->addEntry(t);
        frame->addView(menu);
        return true;
    }
    void close() override {
        delete frame;
        frame = nullptr;
        button = nullptr;
        menu = nullptr;
        AEffGUIEditor::close();
    }
    ~TestEditor() override { close(); }
};

struct TestPlugin : AudioEffectX {
    TestPlugin() : AudioEffectX(&host, 1, 1) { new TestEditor(this); }
    static VstIntPtr host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
        return opcode == audioMasterVersion ? 2400 : 0;
    }
};

unsigned long pixelAt(Display* d, Window w, int x, int y) {
    XImage* image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return 0xdeadbeef;
    unsigned long p = XGetPixel(image, 0, 0) & 0xffffff;
    XDestroyImage(image);
    return p;
}

int childCount(Display* d, Window w) {
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    XQueryTree(d, w, &root, &parent, &children, &n);
    if (children) XFree(children);
    return static_cast<int>(n);
}

}  // namespace

TEST(X11Window, LockKeysAreNeverModifiers) {
    EXPECT_EQ(x11ButtonFlags(LockMask | Mod2Mask | Mod3Mask | Mod5Mask), 0);
    EXPECT_EQ(x11ButtonFlags(Button1Mask | ShiftMask | LockMask), kLButton | kShift);
    EXPECT_EQ(x11ButtonFlags(Button2Mask | ControlMask | Mod2Mask), kMButton | kCommand);
    EXPECT_EQ(x11ButtonFlags(Button3Mask | Mod1Mask | Mod4Mask), kRButton | kOption | kControlKey);
}

class X11Editor : public ::testing::Test {
protected:
    void SetUp() override {
        display_ = server_.start();
        if (display_.empty()) GTEST_SKIP() << "Xvfb cannot run on this machine (install the xvfb package)";
        setenv("DISPLAY", display_.c_str(), 1);
        d = XOpenDisplay(display_.c_str());
        ASSERT_NE(d, nullptr);
        int eventBase, errorBase, major, minor;
        if (!XTestQueryExtension(d, &eventBase, &errorBase, &major, &minor))
            GTEST_SKIP() << "the X server has no XTest extension";
        host = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, 200, 100, 0, 0, 0);
        XMapWindow(d, host);
        XSync(d, False);
        installX11Windows();
        plugin = new TestPlugin;
        effect = plugin->getAeffect();
    }
    void TearDown() override {
        if (effect != nullptr) effect->dispatcher(effect, effClose, 0, 0, nullptr, 0);
        if (d != nullptr) {
            if (host != 0) XDestroyWindow(d, host);
            XCloseDisplay(d);
        }
    }
    void open() {
        ASSERT_EQ(effect->dispatcher(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(host), 0), 1);
        editor = static_cast<TestEditor*>(plugin->getEditor());
        ASSERT_EQ(childCount(d, host), 1);
        Window root, parent, *children = nullptr;
        unsigned int n = 0;
        XQueryTree(d, host, &root, &parent, &children, &n);
        child = children[0];
        XFree(children);
    }
    template <class Done>
    bool idleUntil(Done done) {
        for (int i = 0; i < 300 && !done(); ++i) {
            effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0);
            XSync(d, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
    // A real click at (x, y) of the host window, through the server.
    static void clickAt(Display* display, Window window, int x, int y) {
        int rx, ry;
        Window ignored;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rx, &ry, &ignored);
        XTestFakeMotionEvent(display, -1, rx, ry, 0);
        XTestFakeButtonEvent(display, 1, True, 0);
        XTestFakeButtonEvent(display, 1, False, 0);
        XSync(display, False);
    }

    VirtualServer server_;
    std::string display_;
    Display* d = nullptr;
    Window host = 0, child = 0;
    TestPlugin* plugin = nullptr;
    AEffect* effect = nullptr;
    TestEditor* editor = nullptr;
};

TEST_F(X11Editor, OpensInTheHostWindowTakesARealClickAndCloses) {
    ERect* rect = nullptr;
    EXPECT_TRUE(effect->flags & effFlagsHasEditor);
    ASSERT_EQ(effect->dispatcher(effect, effEditGetRect, 0, 0, &rect, 0), 1);
    EXPECT_EQ(rect->right - rect->left, 200);
    EXPECT_EQ(rect->bottom - rect->top, 100);
    open();
    EXPECT_TRUE(idleUntil([&] { return pixelAt(d, child, 40, 40) == 0xff0000; }));

    clickAt(d, host, 40, 40);
    EXPECT_TRUE(idleUntil([&] { return editor->button->getValue() == 1.0f; }));
    EXPECT_TRUE(idleUntil([&] { return pixelAt(d, child, 40, 40) == 0x00ff00; }));
    EXPECT_EQ(pixelAt(d, child, 100, 80), 0x000000u);

    effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0);
    XSync(d, False);
    EXPECT_EQ(childCount(d, host), 0);
}

TEST_F(X11Editor, OptionMenuPopsUpAsAWindowAndTakesTheChosenEntry) {
    open();
    for (int i = 0; i < 5; ++i)
        effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0);
    // The pop-up runs modally on this thread; a second connection clicks in it.
    std::thread user([name = display_] {
        Display* other = XOpenDisplay(name.c_str());
        // Waits (up to 10 s) for the pop-up: a mapped override-redirect window on the root.
        Window popup = 0;
        for (int i = 0; i < 500 && popup == 0; ++i) {
            Window root, parent, *children = nullptr;
            unsigned int n = 0;
            XQueryTree(other, DefaultRootWindow(other), &root, &parent, &children, &n);
            for (unsigned int c = 0; c < n; ++c) {
                XWindowAttributes a;
                if (XGetWindowAttributes(other, children[c], &a) && a.override_redirect &&
                    a.map_state == IsViewable)
                    popup = children[c];
            }
            if (children) XFree(children);
            if (popup == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Rows of 18 px below a 1 px border, the separator 7 px: "three" is the fourth entry.
        if (popup != 0) clickAt(other, popup, 10, 1 + 18 + 7 + 18 + 9);
        XCloseDisplay(other);
    });
    clickAt(d, host, 110, 30);
    bool chosen = idleUntil([&] { return editor->menu->getCurrent() == 3; });
    user.join();
    EXPECT_TRUE(chosen);
    XSync(d, False);
    // The pop-up is gone: only the editor's window remains on screen besides the host's.
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n);
    int mapped = 0;
    for (unsigned int i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) ++mapped;
    }
    if (children) XFree(children);
    EXPECT_EQ(mapped, 1);
}

TEST_F(X11Editor, SurvivesAMissingOrVanishedHostWindow) {
    // A window id that does not exist: the editor opens offscreen.
    ASSERT_EQ(effect->dispatcher(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t{0x3fffff}), 0),
              1);
    EXPECT_TRUE(plugin->getEditor() != nullptr);
    effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0);
    effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0);

    // The host destroys its window before it closes the editor, and idles meanwhile.
    open();
    XDestroyWindow(d, host);
    XSync(d, False);
    host = 0;
    for (int i = 0; i < 5; ++i) {
        editor->button->redraw();
        effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0);
    }
    effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0);
}
