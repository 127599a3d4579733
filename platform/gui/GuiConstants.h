#pragma once
// Mouse button and modifier flags as CDrawContext::getMouseButtons reports them. Lock keys
// (Caps Lock, Num Lock, Scroll Lock) never appear: a modal loop waiting for "no modifier" ends.

enum CButton {
    kLButton = 1,
    kMButton = 2,
    kRButton = 4,
    kShift = 8,
    kCommand = 16,     // Ctrl on a PC keyboard
    kOption = 32,      // Alt
    kControlKey = 64,  // the Super key
};

// Font indices of the toolkit; every one is DejaVu Sans at its own default size.
enum CFont {
    kSystemFont = 0,
    kNormalFontVeryBig,
    kNormalFontBig,
    kNormalFont,
    kNormalFontSmall,
    kNormalFontSmaller,
    kNormalFontVerySmall,
    kSymbolFont,
    kNumFonts
};

enum CTxtFace { kNormalFace = 0, kBoldFace = 1, kItalicFace = 2, kUnderlineFace = 4 };

enum CHoriTxtAlign { kLeftText = 0, kCenterText, kRightText };

// Style bits of the controls that take one.
enum {
    kHorizontal = 1 << 0,
    kVertical = 1 << 1,
    kShadowText = 1 << 2,
    kLeft = 1 << 3,
    kRight = 1 << 4,
    kTop = 1 << 5,
    kBottom = 1 << 6,
    k3DIn = 1 << 7,
    k3DOut = 1 << 8,
    kPopupStyle = 1 << 9,
    kCheckStyle = 1 << 10,  // option menus: the chosen entry carries a check mark
    kNoTextStyle = 1 << 11,
    kNoDrawStyle = 1 << 12,
    kNoFrame = 1 << 14,
};

enum CCursorType { kCursorDefault = 0, kCursorWait = 1 };
