#include "platform/gui/x11/X11Window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/gui/CFrame.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/cairo/CairoCanvas.h"

int x11ButtonFlags(unsigned int state) {
    int flags = 0;
    if (state & Button1Mask) flags |= kLButton;
    if (state & Button2Mask) flags |= kMButton;
    if (state & Button3Mask) flags |= kRButton;
    if (state & ShiftMask) flags |= kShift;
    if (state & ControlMask) flags |= kCommand;
    if (state & Mod1Mask) flags |= kOption;
    if (state & Mod4Mask) flags |= kControlKey;
    return flags;  // LockMask and Mod2Mask (Num Lock) are left out on purpose
}

namespace {

// Catches X errors of the calls in its scope instead of letting Xlib's default handler end the
// host process (a host may destroy its window before it closes the editor). The previous
// handler comes back at the end of the scope.
class XErrorTrap {
public:
    explicit XErrorTrap(Display* display) : display_(display) {
        XSync(display_, False);
        failed() = false;
        previous_ = XSetErrorHandler(&XErrorTrap::onError);
    }
    ~XErrorTrap() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    bool failedSoFar() {
        XSync(display_, False);
        return failed();
    }

private:
    static bool& failed() {
        static bool value = false;
        return value;
    }
    static int onError(Display*, XErrorEvent*) {
        failed() = true;
        return 0;
    }
    Display* display_;
    XErrorHandler previous_;
};

void putCanvas(Display* display, Window window, GC gc, CairoCanvas& pixels, const CRect& area) {
    Visual* visual = DefaultVisual(display, DefaultScreen(display));
    int depth = DefaultDepth(display, DefaultScreen(display));
    if (depth != 24 && depth != 32) return;
    XImage* image = XCreateImage(display, visual, depth, ZPixmap, 0, reinterpret_cast<char*>(pixels.data()),
                                 pixels.width(), pixels.height(), 32, pixels.stride());
    if (image == nullptr) return;
    XPutImage(display, window, gc, image, area.left, area.top, area.left, area.top, area.width(),
              area.height());
    image->data = nullptr;  // the canvas owns the pixels
    XDestroyImage(image);
}

VstKeyCode keyCodeOf(XKeyEvent& event) {
    char text[8] = {};
    KeySym sym = 0;
    XLookupString(&event, text, sizeof text - 1, &sym, nullptr);
    VstKeyCode key{0, 0, 0};
    switch (sym) {
        case XK_Return:
            key.virt = VKEY_RETURN;
            break;
        case XK_KP_Enter:
            key.virt = VKEY_ENTER;
            break;
        case XK_Escape:
            key.virt = VKEY_ESCAPE;
            break;
        case XK_BackSpace:
            key.virt = VKEY_BACK;
            break;
        case XK_Delete:
            key.virt = VKEY_DELETE;
            break;
        case XK_Tab:
            key.virt = VKEY_TAB;
            break;
        case XK_Left:
            key.virt = VKEY_LEFT;
            break;
        case XK_Right:
            key.virt = VKEY_RIGHT;
            break;
        case XK_Up:
            key.virt = VKEY_UP;
            break;
        case XK_Down:
            key.virt = VKEY_DOWN;
            break;
        default:
            key.character = static_cast<unsigned char>(text[0]);
    }
    if (event.state & ShiftMask) key.modifier |= MODIFIER_SHIFT;
    if (event.state & Mod1Mask) key.modifier |= MODIFIER_ALTERNATE;
    if (event.state & ControlMask) key.modifier |= MODIFIER_CONTROL;
    return key;
}

class X11Window : public FrameWindow {
public:
    X11Window(CFrame* frame, Display* display, Window parent, int width, int height)
        : frame_(frame), display_(display) {
        XErrorTrap trap(display_);
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, parent, &attributes) || trap.failedSoFar()) {
            fprintf(stderr, "Editor window: the host's window 0x%lx does not exist\n",
                    static_cast<unsigned long>(parent));
            return;
        }
        int screen = DefaultScreen(display_);
        window_ = XCreateSimpleWindow(display_, parent, 0, 0, width, height, 0, BlackPixel(display_, screen),
                                      BlackPixel(display_, screen));
        XSelectInput(display_, window_,
                     ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                         KeyReleaseMask | StructureNotifyMask);
        gc_ = XCreateGC(display_, window_, 0, nullptr);
        XMapWindow(display_, window_);
        XFlush(display_);
    }

    ~X11Window() override {
        {
            XErrorTrap trap(display_);  // the window may be gone with its parent already
            if (cursor_ != 0) XFreeCursor(display_, cursor_);
            if (gc_ != nullptr) XFreeGC(display_, gc_);
            if (window_ != 0) XDestroyWindow(display_, window_);
        }
        XCloseDisplay(display_);
    }

    bool isValid() const { return window_ != 0; }

    void present(CairoCanvas& pixels, const CRect& area) override {
        if (window_ == 0) return;
        XErrorTrap trap(display_);
        CRect r = area;
        r.bound(CRect(0, 0, pixels.width(), pixels.height()));
        if (r.isEmpty()) return;
        putCanvas(display_, window_, gc_, pixels, r);
        XFlush(display_);
    }

    void pumpEvents() override {
        while (window_ != 0 && XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.xany.window != window_) continue;
            switch (event.type) {
                case DestroyNotify:
                    // The host destroyed its window (and so ours) before closing the editor.
                    window_ = 0;
                    break;
                case Expose:
                    if (event.xexpose.count == 0) frame_->setDirty(true);
                    break;
                case ButtonPress:
                    if (event.xbutton.button == Button4 || event.xbutton.button == Button5) {
                        frame_->onWheel(CPoint(event.xbutton.x, event.xbutton.y),
                                        event.xbutton.button == Button4 ? 1.0f : -1.0f);
                    } else if (event.xbutton.button <= Button3) {
                        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
                        lastLocation_ = CPoint(event.xbutton.x, event.xbutton.y);
                        buttonState_ = event.xbutton.state | (Button1Mask << (event.xbutton.button - 1));
                        bool twice = event.xbutton.button == lastPress_.button &&
                                     event.xbutton.time - lastPress_.time <= kDoubleClickMs &&
                                     std::abs(event.xbutton.x - lastPress_.x) <= 4 &&
                                     std::abs(event.xbutton.y - lastPress_.y) <= 4;
                        // A third press starts a new pair.
                        lastPress_ = twice ? XButtonEvent{} : event.xbutton;
                        pressPending_ = true;
                        frame_->mouseDown(lastLocation_, twice);
                        pressPending_ = false;
                    }
                    break;
                case KeyPress: {
                    VstKeyCode key = keyCodeOf(event.xkey);
                    frame_->onKeyDown(key);
                    break;
                }
                case KeyRelease: {
                    VstKeyCode key = keyCodeOf(event.xkey);
                    frame_->onKeyUp(key);
                    break;
                }
                default:
                    break;
            }
        }
    }

    // Buttons follow the window's event stream, so a press and release that both arrived before
    // the press was handled still read as down, then up; modifiers are read live.
    int mouseButtons() override {
        if (window_ == 0) return 0;
        XErrorTrap trap(display_);
        Window root, child;
        int rx, ry, wx, wy;
        unsigned int live = 0;
        if (!XQueryPointer(display_, window_, &root, &child, &rx, &ry, &wx, &wy, &live)) return 0;
        const unsigned buttons = Button1Mask | Button2Mask | Button3Mask;
        if (pressPending_) {
            pressPending_ = false;
            return x11ButtonFlags((buttonState_ & buttons) | (live & ~buttons));
        }
        XEvent event;
        bool fromEvents = false;
        while (XCheckWindowEvent(display_, window_, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                 &event)) {
            fromEvents = true;
            if (event.type == MotionNotify) {
                lastLocation_ = CPoint(event.xmotion.x, event.xmotion.y);
                buttonState_ = event.xmotion.state;
            } else if (event.type == ButtonPress && event.xbutton.button <= Button3) {
                lastLocation_ = CPoint(event.xbutton.x, event.xbutton.y);
                buttonState_ = event.xbutton.state | (Button1Mask << (event.xbutton.button - 1));
            } else if (event.type == ButtonRelease && event.xbutton.button <= Button3) {
                lastLocation_ = CPoint(event.xbutton.x, event.xbutton.y);
                buttonState_ = event.xbutton.state & ~(Button1Mask << (event.xbutton.button - 1));
                break;
            }
        }
        if (!fromEvents) {
            buttonState_ = live;
            lastLocation_ = CPoint(wx, wy);
        }
        return x11ButtonFlags((buttonState_ & buttons) | (live & ~buttons));
    }

    CPoint mouseLocation() override { return lastLocation_; }

    void resize(int width, int height) override {
        if (window_ == 0) return;
        XErrorTrap trap(display_);
        XResizeWindow(display_, window_, width, height);
        XFlush(display_);
    }

    void setCursor(int type) override {
        if (window_ == 0) return;
        XErrorTrap trap(display_);
        if (type == kCursorWait) {
            if (cursor_ == 0) cursor_ = XCreateFontCursor(display_, XC_watch);
            XDefineCursor(display_, window_, cursor_);
        } else {
            XUndefineCursor(display_, window_);
        }
        XFlush(display_);
    }

    bool popupMenu(COptionMenu* menu, const CPoint& where, MenuChoice& choice) override;

    void pause() override { usleep(5000); }

private:
    CFrame* frame_;
    Display* display_;
    Window window_ = 0;
    GC gc_ = nullptr;
    Cursor cursor_ = 0;
    CPoint lastLocation_;
    unsigned int buttonState_ = 0;
    bool pressPending_ = false;  // the press being handled has not been polled yet
    static constexpr Time kDoubleClickMs = 400;
    XButtonEvent lastPress_{};
};

// One level of a pop-up menu: entries in rows, a submenu entry opens the next level beside it.
class MenuPopup {
public:
    static constexpr int kRow = 18;
    static constexpr int kSeparatorRow = 7;

    MenuPopup(Display* display, COptionMenu* menu, int rootX, int rootY) : display_(display), menu_(menu) {
        CairoCanvas measure(1, 1);
        measure.setFont(12, false, false);
        width_ = 60;
        height_ = 2;
        for (long i = 0; i < menu->getNbEntries(); ++i) {
            width_ = std::max(width_, measure.textWidth(menu->entryTitle(i)) + 40);
            height_ += menu->isSeparator(i) ? kSeparatorRow : kRow;
        }
        int screen = DefaultScreen(display_);
        int sw = DisplayWidth(display_, screen), sh = DisplayHeight(display_, screen);
        x_ = std::max(0, std::min(rootX, sw - width_));
        y_ = std::max(0, std::min(rootY, sh - height_));
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        window_ = XCreateWindow(display_, DefaultRootWindow(display_), x_, y_, width_, height_, 1,
                                CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
        XSelectInput(display_, window_,
                     ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask);
        gc_ = XCreateGC(display_, window_, 0, nullptr);
        pixels_ = std::make_unique<CairoCanvas>(width_, height_);
        XMapRaised(display_, window_);
        paint(-1);
    }

    ~MenuPopup() {
        XFreeGC(display_, gc_);
        XDestroyWindow(display_, window_);
        XFlush(display_);
    }

    // Entry under a root position, or -1.
    long entryAt(int rootX, int rootY) const {
        int x = rootX - x_, y = rootY - y_;
        if (x < 0 || x >= width_ || y < 1 || y >= height_) return -1;
        int top = 1;
        for (long i = 0; i < menu_->getNbEntries(); ++i) {
            int h = menu_->isSeparator(i) ? kSeparatorRow : kRow;
            if (y >= top && y < top + h) return menu_->isSeparator(i) ? -1 : i;
            top += h;
        }
        return -1;
    }

    int entryTop(long index) const {
        int top = 1;
        for (long i = 0; i < index; ++i)
            top += menu_->isSeparator(i) ? kSeparatorRow : kRow;
        return y_ + top;
    }

    void paint(long highlighted) {
        pixels_->fill(CRect(0, 0, width_, height_), CColor{238, 238, 236, 255});
        pixels_->setFont(12, false, false);
        int top = 1;
        long current = menu_->getCurrent();
        for (long i = 0; i < menu_->getNbEntries(); ++i) {
            if (menu_->isSeparator(i)) {
                pixels_->fill(CRect(4, top + 3, width_ - 4, top + 4), kGreyCColor);
                top += kSeparatorRow;
                continue;
            }
            CColor text = kBlackCColor;
            if (i == highlighted) {
                pixels_->fill(CRect(1, top, width_ - 1, top + kRow), CColor{52, 101, 164, 255});
                text = kWhiteCColor;
            }
            if ((menu_->getStyle() & kCheckStyle) && i == current)
                pixels_->text("\xE2\x9C\x93", 5, top + 13, text);
            pixels_->text(menu_->entryTitle(i), 20, top + 13, text);
            if (menu_->getSubMenu(i) != nullptr) pixels_->text("\xE2\x96\xB8", width_ - 14, top + 13, text);
            top += kRow;
        }
        putCanvas(display_, window_, gc_, *pixels_, CRect(0, 0, width_, height_));
        XFlush(display_);
    }

    Window window() const { return window_; }
    COptionMenu* menu() const { return menu_; }
    int right() const { return x_ + width_; }

private:
    Display* display_;
    COptionMenu* menu_;
    Window window_ = 0;
    GC gc_ = nullptr;
    std::unique_ptr<CairoCanvas> pixels_;
    int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
};

bool X11Window::popupMenu(COptionMenu* menu, const CPoint& where, MenuChoice& choice) {
    if (window_ == 0 || menu == nullptr || menu->getNbEntries() == 0) return false;
    int rootX = 0, rootY = 0;
    Window child;
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), where.h, where.v, &rootX, &rootY,
                          &child);
    std::vector<std::unique_ptr<MenuPopup>> levels;
    levels.push_back(std::make_unique<MenuPopup>(display_, menu, rootX, rootY));
    if (XGrabPointer(display_, levels[0]->window(), False,
                     ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync, GrabModeAsync,
                     None, None, CurrentTime) != GrabSuccess) {
        return false;
    }
    bool chosen = false;
    bool done = false;
    bool pressed = true;  // the press that opened the menu is still down
    while (!done) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == Expose) {
            for (auto& l : levels)
                if (event.xany.window == l->window()) l->paint(-1);
            if (event.xany.window == window_) frame_->setDirty(true);
            continue;
        }
        if (event.type != MotionNotify && event.type != ButtonPress && event.type != ButtonRelease) continue;
        int x = event.type == MotionNotify ? event.xmotion.x_root : event.xbutton.x_root;
        int y = event.type == MotionNotify ? event.xmotion.y_root : event.xbutton.y_root;
        // The deepest level under the pointer.
        int level = -1;
        long index = -1;
        for (int i = static_cast<int>(levels.size()) - 1; i >= 0 && level < 0; --i) {
            long e = levels[i]->entryAt(x, y);
            if (e >= 0) {
                level = i;
                index = e;
            }
        }
        if (event.type == ButtonPress) pressed = true;
        if (level >= 0) {
            levels[level]->paint(index);
            COptionMenu* sub = levels[level]->menu()->getSubMenu(index);
            if (sub != nullptr) {
                bool open = level + 1 < static_cast<int>(levels.size()) && levels[level + 1]->menu() == sub;
                if (!open) {
                    levels.resize(level + 1);
                    levels.push_back(std::make_unique<MenuPopup>(display_, sub, levels[level]->right(),
                                                                 levels[level]->entryTop(index)));
                }
            } else if (event.type == ButtonRelease || event.type == ButtonPress) {
                if (event.type == ButtonPress || pressed) {
                    choice.menu = levels[level]->menu();
                    choice.index = index;
                    chosen = true;
                    done = true;
                }
            }
        } else if (event.type == ButtonPress) {
            done = true;  // a click outside cancels
        }
        if (event.type == ButtonRelease) pressed = false;
    }
    XUngrabPointer(display_, CurrentTime);
    buttonState_ = 0;  // the menu took the release
    levels.clear();
    XFlush(display_);
    return chosen;
}

FrameWindow* createX11Window(CFrame* frame, void* parent, int width, int height) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        fprintf(stderr, "Editor window: cannot open the X display\n");
        return nullptr;
    }
    return new X11Window(frame, display, static_cast<Window>(reinterpret_cast<uintptr_t>(parent)), width,
                         height);
}

}  // namespace

void installX11Windows() {
    setFrameWindowFactory(&createX11Window);
}
