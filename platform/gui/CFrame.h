#pragma once
// The top container of an editor: owns the pixels every view draws into. With a system parent
// window and a window back end installed (setFrameWindowFactory), it shows itself in a child
// window of the parent and reads the live pointer; otherwise it is offscreen and its mouse,
// keyboard and menu choices come from a script (tests and picture tools).
// User-interface thread only.

#include <deque>
#include <memory>
#include <vector>

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CViewContainer.h"
#include "platform/gui/FrameWindow.h"
#include "platform/gui/GuiConstants.h"
#include "platform/gui/cairo/CairoCanvas.h"

class AEffGUIEditor;
class CairoCanvas;

// One state of the scripted mouse: where it is and which CButton flags are down.
struct MouseStep {
    CPoint where;
    int buttons = 0;
};

class CFrame : public CViewContainer {
public:
    CFrame(const CRect& size, void* systemWindow, AEffGUIEditor* editor);
    ~CFrame() override;

    bool isOffscreen() const { return window_ == nullptr; }
    AEffGUIEditor* getEditor() const { return editor_; }
    void* getSystemWindow() const { return systemWindow_; }

    // Redraws what is dirty and shows it; the editor's idle calls it.
    void idle();
    // The idle step inside modal loops: window events or the next scripted step, redraws,
    // the host's idle.
    void doIdleStuff();
    // Draws everything now.
    void redraw();
    // Draws one attached view now; shown at the next idle step.
    void drawView(CView* view);
    void setDirty(bool dirty = true) override;
    bool setSize(int width, int height);

    void beginEdit(long tag);
    void endEdit(long tag);

    // Timers: view->notify(frame, kMsgTimer) every intervalMs, checked at each idle step (so never
    // more often than the host idles). One timer per view; 0 stops it. Offscreen frames run on a
    // scripted clock (advanceClock), window frames on the real one.
    static constexpr const char* kMsgTimer = "Timer";
    void setTimer(CView* view, unsigned long intervalMs);
    void advanceClock(unsigned long ms) { scriptedClock_ += ms; }
    unsigned long getTicks() const;

    bool setModalView(CView* view);
    CView* getModalView() const { return modalView_; }
    void setFocusView(CView* view);
    CView* getFocusView() const { return focusView_; }
    void setCursor(int type);
    int getCursor() const { return cursor_; }

    // Input, from the window back end or the script. doubleClick: the press is the second of a
    // double click (the back end judges by time and distance).
    void mouseDown(const CPoint& where, bool doubleClick = false);
    // True while the press being handled is the second of a double click.
    bool isDoubleClick() const { return doubleClick_; }
    bool onWheel(const CPoint& where, float distance);
    // -1 when no view used the key.
    long onKeyDown(VstKeyCode& keyCode) override;
    long onKeyUp(VstKeyCode& keyCode) override;
    int getMouseButtons();
    CPoint getMouseLocation();
    bool popupMenu(COptionMenu* menu, const CPoint& where, MenuChoice& choice);

    // ---- Scripted input (offscreen) ----
    // Presses at steps[0], then walks the steps one per idle step while the pressed view
    // polls; the last state is held for one more poll, then every button is up.
    void playMouse(const std::vector<MouseStep>& steps);
    void click(const CPoint& where, int buttons = kLButton);
    // Two clicks, the second reported as a double click.
    void doubleClick(const CPoint& where, int buttons = kLButton);
    // A press at from, moves in count equal steps to to, release there.
    void drag(const CPoint& from, const CPoint& to, int count, int buttons = kLButton);
    // The pointer at rest (for loops that wait for the buttons to come up).
    void setMouseState(const CPoint& where, int buttons);
    // Queues the answer of the next pop-up menu: an index in the top menu, then one per
    // submenu level. An empty queue cancels the menu.
    void queueMenuChoice(const std::vector<int>& path);
    // Keys for the focus view; '\n' is Return, '\x1b' Escape, '\b' Backspace.
    void typeText(const char* text);

    // ---- Pixels ----
    CairoCanvas* getCanvas() const { return pixels_.get(); }
    CColor getPixel(int x, int y);
    bool writePng(const char* path);

    // Bookkeeping of the views (called by CView).
    void viewDeleted(CView* view);
    void invalidRectOf(const CViewContainer* container, const CRect& rect);

private:
    void drawPending();
    void present(const CRect& area);
    void runTimers();

    struct Timer {
        CView* view;
        unsigned long interval;
        unsigned long due;
    };
    std::vector<Timer> timers_;
    unsigned long scriptedClock_ = 0;

    AEffGUIEditor* editor_;
    void* systemWindow_;
    std::unique_ptr<CairoCanvas> pixels_;
    std::unique_ptr<CDrawContext> context_;
    std::unique_ptr<FrameWindow> window_;
    CView* modalView_ = nullptr;
    CView* focusView_ = nullptr;
    int cursor_ = kCursorDefault;
    CRect invalid_;         // frame area to draw again whole
    bool unshown_ = false;  // pixels drawn but not yet shown
    bool inIdle_ = false;
    bool inMouse_ = false;
    bool doubleClick_ = false;
    bool nextIsDouble_ = false;  // the scripted press to come is the second of a double click  // a press
                                 // while a view follows the mouse is not a new gesture

    std::vector<MouseStep> script_;
    size_t scriptPos_ = 0;
    MouseStep mouseState_;
    std::deque<std::vector<int>> menuChoices_;
};
