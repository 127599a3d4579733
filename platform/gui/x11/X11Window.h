#pragma once
// Editor windows on X11: the frame of an editor opened on a host's parent window (an X window
// id) lives in a child window of it, with its own connection to the display. Pop-up menus are
// override-redirect windows run modally.

// Makes frames opened on a parent window use X11 windows (setFrameWindowFactory). A bundle whose
// editor should show in hosts calls it in its entry; without it every frame stays offscreen.
void installX11Windows();

// CButton flags for an X pointer/key state mask. Lock keys (Caps, Num, Scroll Lock) never count.
int x11ButtonFlags(unsigned int state);
