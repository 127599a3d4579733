#pragma once
// What a frame needs of a system window: a back end (X11) implements it; a frame without one
// is offscreen and takes its input from a script. All calls on the user-interface thread.

#include "platform/gui/CRect.h"

class CFrame;
class COptionMenu;
class CairoCanvas;

// The entry chosen in a pop-up menu: the (sub)menu it belongs to and its index there.
struct MenuChoice {
    COptionMenu* menu = nullptr;
    int index = -1;
};

class FrameWindow {
public:
    virtual ~FrameWindow() = default;
    // Shows area of the frame's pixels.
    virtual void present(CairoCanvas& pixels, const CRect& area) = 0;
    // Reads pending window events and hands them to the frame (mouse down, keys, exposure).
    virtual void pumpEvents() = 0;
    // Live pointer state: CButton flags, location in frame coordinates.
    virtual int mouseButtons() = 0;
    virtual CPoint mouseLocation() = 0;
    virtual void resize(int width, int height) = 0;
    virtual void setCursor(int type) = 0;
    // Runs the menu modally at where (frame coordinates); false when nothing was chosen.
    virtual bool popupMenu(COptionMenu* menu, const CPoint& where, MenuChoice& choice) = 0;
    // A short pause inside modal loops, so they do not spin.
    virtual void pause() = 0;
};

// Makes the window of a frame opened on a host's parent window; null when it cannot.
using FrameWindowFactory = FrameWindow* (*)(CFrame* frame, void* parentWindow, int width, int height);
void setFrameWindowFactory(FrameWindowFactory factory);
FrameWindowFactory getFrameWindowFactory();
