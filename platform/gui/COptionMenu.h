#pragma once
// A pop-up menu shown as the text of its chosen entry. Entries are texts; "-" is a separator
// line; an entry may open a submenu (the menu keeps a reference to it). The value is the
// chosen entry's index, separators counted. A choice in a submenu sets the submenu's value and
// is reported to its listener (the top menu's when it has none) with the submenu as control;
// getLastItemMenu names the menu of the last choice. With kCheckStyle the chosen entry is
// marked in the pop-up. The text of a submenu entry is its title after kSubMenuMark, as
// getEntry answers it; the pop-up shows the title alone.

#include <string>
#include <vector>

#include "platform/gui/CParamDisplay.h"
#include "platform/gui/FrameWindow.h"

class COptionMenu : public CParamDisplay {
public:
    static constexpr int kMaxEntryText = 255;
    static constexpr const char* kSubMenuMark = "->";  // two characters

    COptionMenu(const CRect& size, CControlListener* listener, long tag, CBitmap* background = nullptr,
                CBitmap* bgWhenClick = nullptr, long style = 0);
    ~COptionMenu() override;

    virtual bool addEntry(COptionMenu* subMenu, const char* title);
    // index -1 appends; otherwise the entry is inserted there.
    virtual bool addEntry(const char* text, long index = -1);
    virtual bool removeEntry(long index);
    virtual bool removeAllEntry();
    long getNbEntries() const { return static_cast<long>(entries_.size()); }
    // text holds kMaxEntryText + 1 bytes. False for an index out of range.
    bool getEntry(long index, char* text) const;
    bool setEntry(long index, const char* text);
    const char* entryText(long index) const;
    // The text shown for an entry: a submenu's title without its mark.
    const char* entryTitle(long index) const;
    bool isSeparator(long index) const;
    COptionMenu* getSubMenu(long index) const;

    // Index of the chosen entry (-1 with no entries); without separators counted when asked.
    long getCurrent(char* text = nullptr, bool countSeparator = true) const;
    bool setCurrent(long index, bool countSeparator = true);
    COptionMenu* getLastItemMenu(long& indexInMenu) const;

    // Indices outside the entries are ignored.
    void setValue(float value) override;
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where) override;

    // While the caption is on (and an entry is chosen), the menu shows the caption text in place of
    // the chosen entry's; the text is cut to kMaxCaption characters.
    static constexpr int kMaxCaption = 66;
    void setCaptionOn(bool on);
    bool isCaptionOn() const { return captionOn_; }
    void setCaption(const char* text);
    const char* getCaption() const { return caption_; }

    // Applies a choice made in the pop-up (by the window back end or the script).
    void choose(CDrawContext* context, const MenuChoice& choice);

private:
    struct Entry {
        std::string text;
        COptionMenu* subMenu = nullptr;
    };
    long indexWithSeparators(long index) const;

    std::vector<Entry> entries_;
    CBitmap* bgWhenClick_;
    bool captionOn_ = false;
    char caption_[kMaxCaption + 1] = {};
    COptionMenu* lastMenu_ = nullptr;
    long lastIndex_ = -1;
};
