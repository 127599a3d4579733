// The editor window inside a host's window on a virtual X server, clicked with a real pointer.

#include "platform/gui/x11/X11Window.h"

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
#include "platform/vst/AudioEffectX.h"

// Last: Xlib's macros (None, Bool) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

// Font caches of fontconfig and cairo live as long as the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libcairo.so\n";
}

namespace {

// Xvfb on a display number of its own choosing, ended with the test.
class VirtualServer {
public:
    // Empty when Xvfb cannot run here.
    std::string start() {
        int fds[2];
        if (pipe(fds) != 0) return "";
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 10000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        return number.empty() ? "" : ":" + number;
    }
    ~VirtualServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
};

struct TestEditor : AEffGUIEditor {
    COnOffButton* button = nullptr;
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
        return true;
    }
    void close() override {
        delete frame;
        frame = nullptr;
        button = nullptr;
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

TEST(X11Window, EditorOpensInTheHostWindowAndTakesARealClick) {
    VirtualServer server;
    std::string display = server.start();
    if (display.empty()) GTEST_SKIP() << "Xvfb cannot run on this machine (install the xvfb package)";
    setenv("DISPLAY", display.c_str(), 1);
    Display* d = XOpenDisplay(display.c_str());
    ASSERT_NE(d, nullptr);
    int eventBase, errorBase, major, minor;
    if (!XTestQueryExtension(d, &eventBase, &errorBase, &major, &minor)) {
        XCloseDisplay(d);
        GTEST_SKIP() << "the X server has no XTest extension";
    }
    Window host = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, 200, 100, 0, 0, 0);
    XMapWindow(d, host);
    XSync(d, False);

    installX11Windows();
    auto* plugin = new TestPlugin;
    AEffect* effect = plugin->getAeffect();
    EXPECT_TRUE(effect->flags & effFlagsHasEditor);
    ERect* rect = nullptr;
    ASSERT_EQ(effect->dispatcher(effect, effEditGetRect, 0, 0, &rect, 0), 1);
    EXPECT_EQ(rect->right - rect->left, 200);
    EXPECT_EQ(rect->bottom - rect->top, 100);
    ASSERT_EQ(effect->dispatcher(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(host), 0), 1);
    auto* editor = static_cast<TestEditor*>(plugin->getEditor());

    auto idleUntil = [&](auto done) {
        for (int i = 0; i < 300 && !done(); ++i) {
            effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0);
            XSync(d, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    };
    ASSERT_EQ(childCount(d, host), 1);
    Window child = 0;
    {
        Window root, parent, *children = nullptr;
        unsigned int n = 0;
        XQueryTree(d, host, &root, &parent, &children, &n);
        child = children[0];
        XFree(children);
    }
    EXPECT_TRUE(idleUntil([&] { return pixelAt(d, child, 40, 40) == 0xff0000; }));

    int x, y;
    Window ignored;
    XTranslateCoordinates(d, host, DefaultRootWindow(d), 40, 40, &x, &y, &ignored);
    XTestFakeMotionEvent(d, -1, x, y, 0);
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    XSync(d, False);
    EXPECT_TRUE(idleUntil([&] { return editor->button->getValue() == 1.0f; }));
    EXPECT_TRUE(idleUntil([&] { return pixelAt(d, child, 40, 40) == 0x00ff00; }));
    EXPECT_EQ(pixelAt(d, child, 100, 80), 0x000000u);

    effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0);
    XSync(d, False);
    EXPECT_EQ(childCount(d, host), 0);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0);
    XDestroyWindow(d, host);
    XCloseDisplay(d);
}
