// Draws the loop player editor's images (resources 128 to 149) as PNG files:
//   loopplayer_art <output folder> <edition name> <maker name>
// Sizes follow the editor's layout: the frame is 535 x 579 with the panel open, the loop
// display 280 x 280 at (243, 40), keys 20 px wide from x 198, sliders 24 x 85.

#include "resources/ArtImage.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const Rgb kPanel{0.17, 0.17, 0.19};
const Rgb kPanelLight{0.26, 0.26, 0.29};
const Rgb kInk{0.86, 0.86, 0.84};
const Rgb kDim{0.55, 0.55, 0.57};
const Rgb kMagenta = kMagentaKey;

// The loop player's images add raised faces and sunken wells to the shared steps.
class Image : public ArtImage {
public:
    using ArtImage::ArtImage;
    void roundRect(double x, double y, double w, double h, double r) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
        cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
        cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
        cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
    }
    // A raised (or, pressed, sunk) rounded face.
    void face(double x, double y, double w, double h, const Rgb& c, bool pressed) {
        cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
        double top = pressed ? 0.75 : 1.25, bottom = pressed ? 1.1 : 0.7;
        cairo_pattern_add_color_stop_rgb(p, 0, c.r * top, c.g * top, c.b * top);
        cairo_pattern_add_color_stop_rgb(p, 1, c.r * bottom, c.g * bottom, c.b * bottom);
        roundRect(x + 0.5, y + 0.5, w - 1, h - 1, std::min(4.0, h / 3));
        cairo_set_source(cr, p);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(p);
        color({0.05, 0.05, 0.06});
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    // A sunken well behind a control; light ones carry black text.
    void well(double x, double y, double w, double h, bool light = false) {
        rect(x - 1, y - 1, w + 2, h + 2, {0.08, 0.08, 0.09});
        rect(x, y, w, h, light ? Rgb{0.80, 0.82, 0.78} : Rgb{0.12, 0.12, 0.13});
    }
};

// Two states stacked: off above, on below, each a lit or unlit lamp on a face.
// opaque: drawn without the key colour, so no magenta shows around the face.
void twoStateButton(int id, int w, int h, const Rgb& lamp, const char* label, bool opaque = false) {
    Image img(w, 2 * h, opaque ? kPanel : kMagenta);
    for (int s = 0; s < 2; ++s) {
        img.face(0, s * h, w, h, kPanelLight, s == 1);
        double r = std::min(w, h) / 5.0;
        img.color(s ? lamp : Rgb{lamp.r * 0.25, lamp.g * 0.25, lamp.b * 0.25});
        cairo_arc(img.cr, label ? w / 2.0 : w / 2.0, label ? s * h + h * 0.35 : s * h + h / 2.0, r, 0,
                  2 * M_PI);
        cairo_fill(img.cr);
        if (label) img.text(label, w / 2.0, s * h + h - 4, 7, kInk, true, true);
    }
    img.save(id);
}

// Handle sheets: 120 frames of 52 x 52 in rows of 10; frame n points n x 3 degrees clockwise
// from twelve o'clock. The start handle opens clockwise, the end handle counter-clockwise.
void handleSheet(int id, const Rgb& c, bool start) {
    Image img(520, 624, kMagenta);
    for (int n = 0; n < 120; ++n) {
        double cx = (n % 10) * 52 + 26, cy = (n / 10) * 52 + 26;
        double a = n * 3.0 * M_PI / 180.0;
        cairo_save(img.cr);
        cairo_translate(img.cr, cx, cy);
        cairo_rotate(img.cr, a);
        // A flag on a stem pointing to the centre of the display (downwards at angle 0).
        img.rect(-2, -14, 4, 28, c);
        double dir = start ? 1 : -1;
        cairo_move_to(img.cr, 0, -14);
        cairo_line_to(img.cr, dir * 16, -8);
        cairo_line_to(img.cr, 0, -2);
        cairo_close_path(img.cr);
        img.color(c);
        cairo_fill(img.cr);
        img.rect(-1, -13, 2, 26, {c.r * 0.5, c.g * 0.5, c.b * 0.5});
        cairo_restore(img.cr);
    }
    img.save(id);
}

// Loop display background: a ring with 2^density grid marks.
void sphere(int id, int divisions, const Rgb& ring) {
    Image img(280, 280, kMagenta);
    double c = 140;
    cairo_pattern_t* p = cairo_pattern_create_radial(c, c, 20, c, c, 140);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.10, 0.10, 0.11);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.20, 0.20, 0.22);
    cairo_arc(img.cr, c, c, 139, 0, 2 * M_PI);
    cairo_set_source(img.cr, p);
    cairo_fill(img.cr);
    cairo_pattern_destroy(p);
    img.color(ring);
    cairo_set_line_width(img.cr, 2);
    cairo_arc(img.cr, c, c, 130, 0, 2 * M_PI);
    cairo_stroke(img.cr);
    cairo_arc(img.cr, c, c, 60, 0, 2 * M_PI);
    cairo_stroke(img.cr);
    for (int i = 0; i < divisions; ++i) {
        double a = 2 * M_PI * i / divisions;
        double inner = i == 0 ? 56 : 112;
        img.color(ring, i == 0 ? 1.0 : 0.7);
        cairo_set_line_width(img.cr, i == 0 ? 2 : 1);
        cairo_move_to(img.cr, c + inner * sin(a), c - inner * cos(a));
        cairo_line_to(img.cr, c + 138 * sin(a), c - 138 * cos(a));
        cairo_stroke(img.cr);
    }
    img.save(id);
}

// Keys: column shapes (white: C/F, D/G/A, E/B, first key) x 3 colour sets x (up, down).
void keys(const Rgb& assigned, const Rgb& selected) {
    const int h = 54;
    const Rgb sets[3] = {{0.92, 0.92, 0.90}, assigned, selected};
    Image white(80, 6 * h, kMagenta);
    for (int s = 0; s < 3; ++s)
        for (int down = 0; down < 2; ++down)
            for (int shape = 0; shape < 4; ++shape) {
                double x = shape * 20, y = (2 * s + down) * h;
                Rgb c = sets[s];
                if (down) c = {c.r * 0.8, c.g * 0.8, c.b * 0.8};
                white.rect(x, y, 20, h, {0.05, 0.05, 0.05});
                white.rect(x + 1, y, 18, h - 1, c);
                white.rect(x + 1, y + h - 5, 18, 4, {c.r * 0.85, c.g * 0.85, c.b * 0.85});
            }
    white.save(130);
    const int bh = 34;
    const Rgb blackSets[3] = {{0.10, 0.10, 0.11},
                              {assigned.r * 0.6, assigned.g * 0.6, assigned.b * 0.6},
                              {selected.r * 0.7, selected.g * 0.7, selected.b * 0.7}};
    Image black(16, 6 * bh, kMagenta);
    for (int s = 0; s < 3; ++s)
        for (int down = 0; down < 2; ++down) {
            double y = (2 * s + down) * bh;
            Rgb c = blackSets[s];
            black.rect(0, y, 16, bh, {0.02, 0.02, 0.02});
            black.rect(2, y, 12, bh - (down ? 2 : 5), c);
            black.rect(3, y + 2, 2, bh - 10, {c.r + 0.2, c.g + 0.2, c.b + 0.2});
        }
    black.save(131);
}

void label(Image& img, const char* s, double x, double y) {
    img.text(s, x, y, 8, kDim, true, true);
}

void background(const char* edition, const char* maker, const Rgb& accent) {
    Image img(535, 579, kPanel);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, 394);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.22, 0.22, 0.25);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.14, 0.14, 0.16);
    cairo_rectangle(img.cr, 0, 0, 535, 394);
    cairo_set_source(img.cr, p);
    cairo_fill(img.cr);
    cairo_pattern_destroy(p);
    // Title (first about area) and maker (second).
    img.text(edition, 40, 42, 24, accent);
    img.text("LOOP PLAYER", 42, 55, 8, kDim);
    img.text(maker, 440, 28, 14, kDim, true, true);
    // Slider wells and labels.
    const struct {
        int x;
        const char* name;
    } sliders[] = {{21, "ATT"}, {50, "VOL"}, {79, "REL"}, {175, "CUT"}, {204, "RES"}};
    for (auto& s : sliders) {
        img.well(s.x, 82, 24, 85);
        img.rect(s.x + 11, 86, 2, 77, {0.3, 0.3, 0.33});
        label(img, s.name, s.x + 12, 77);
    }
    label(img, "AMP", 64, 186);
    label(img, "FILTER", 170, 186);
    // Filter menus and switch.
    img.well(127, 85, 34, 17, true);
    label(img, "TYPE", 144, 80);
    img.well(127, 121, 34, 17, true);
    label(img, "SLOPE", 144, 116);
    label(img, "ON", 146, 151);
    // Process row: fields, flag, process button.
    const struct {
        int l, r;
        const char* name;
    } fields[] = {{23, 56, "BPM"}, {71, 96, "SEMI"}, {115, 140, "CENT"}};
    for (auto& f : fields) {
        img.well(f.l, 219, f.r - f.l, 11, true);
        label(img, f.name, (f.l + f.r) / 2.0, 213);
    }
    label(img, "FIX", 173, 211);
    label(img, "PROCESS", 217, 211);
    // Playback row.
    label(img, "ONCE", 44, 267);
    label(img, "LOOP", 87, 267);
    label(img, "REV", 130, 267);
    label(img, "LOCK", 173, 267);
    img.well(196, 274, 33, 17, true);
    label(img, "QUANT", 212, 269);
    // Header (category / subcategory) and loop display frame.
    img.well(23, 326, 204, 16, true);
    label(img, "CONTENT", 125, 320);
    img.color(accent, 0.35);
    cairo_set_line_width(img.cr, 2);
    cairo_arc(img.cr, 243 + 140, 40 + 140, 143, 0, 2 * M_PI);
    cairo_stroke(img.cr);
    // Third about area: a small badge.
    img.face(476, 308, 37, 47, kPanelLight, false);
    img.text("i", 494.5, 338, 18, accent, true, true);
    // The panel: buttons, keyboard bed, lists.
    img.rect(0, 362, 535, 217, {0.12, 0.12, 0.13});
    img.rect(0, 362, 535, 1, {0.3, 0.3, 0.33});
    img.rect(196, 370, 284, 58, {0.05, 0.05, 0.05});
    const char* buttons[] = {"NEW", "LOAD", "SAVE", "FLW"};
    for (int i = 0; i < 4; ++i)
        label(img, buttons[i], 56 + 26 * i + 12, 404);
    label(img, "OUT", 173, 378);
    img.well(163, 380, 20, 9, true);
    img.well(53, 431, 118, 110);
    img.well(180, 431, 301, 110);
    label(img, "CATEGORIES", 112, 428);
    label(img, "SAMPLES", 330, 428);
    img.save(132);
}

void about(const char* edition, const char* maker, const Rgb& accent) {
    Image img(420, 320, {0.10, 0.10, 0.12});
    cairo_pattern_t* p = cairo_pattern_create_radial(210, 130, 10, 210, 130, 260);
    cairo_pattern_add_color_stop_rgb(p, 0, accent.r * 0.5, accent.g * 0.5, accent.b * 0.5);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.08, 0.08, 0.1);
    cairo_paint(img.cr);
    cairo_set_source(img.cr, p);
    cairo_paint(img.cr);
    cairo_pattern_destroy(p);
    img.color(accent);
    cairo_set_line_width(img.cr, 3);
    cairo_rectangle(img.cr, 1.5, 1.5, 417, 317);
    cairo_stroke(img.cr);
    img.text(edition, 210, 130, 48, accent, true, true);
    img.text("loop and sample player", 210, 160, 14, kInk, false, true);
    std::string by = std::string("by ") + maker;
    img.text(by.c_str(), 210, 250, 12, kDim, false, true);
    img.save(148);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s <folder> <edition> <maker>\n", argv[0]);
        return 2;
    }
    artFolder() = argv[1];
    const char* edition = argv[2];
    const char* maker = argv[3];
    // The second edition shows its colours with red and blue exchanged.
    bool second = strcmp(edition, "Zandor") != 0;
    Rgb accent = second ? Rgb{89 / 255.0, 236 / 255.0, 1.0} : Rgb{1.0, 236 / 255.0, 89 / 255.0};
    Rgb accent2 = second ? Rgb{100 / 255.0, 200 / 255.0, 1.0} : Rgb{1.0, 200 / 255.0, 100 / 255.0};

    handleSheet(128, {0.3, 0.9, 0.4}, true);
    handleSheet(129, {0.95, 0.35, 0.3}, false);
    keys(accent2, accent);
    background(edition, maker, accent);
    twoStateButton(133, 36, 18, accent, nullptr);
    for (int d = 0; d < 6; ++d)
        sphere(139 - d, 1 << d, accent);
    twoStateButton(140, 36, 18, {0.4, 0.9, 0.4}, nullptr);
    {
        Image handle(24, 24, kMagenta);
        for (int s = 0; s < 2; ++s) {
            handle.face(1, s * 12, 22, 12, s ? accent : kInk, s == 1);
            handle.rect(3, s * 12 + 5, 18, 2, {0.1, 0.1, 0.1});
        }
        handle.save(141);
    }
    {
        Image drag(40, 40, kMagenta);
        drag.face(4, 2, 32, 16, {0.3, 0.7, 0.3}, false);
        drag.text("+", 20, 15, 12, kInk, true, true);
        drag.face(4, 22, 32, 16, {0.7, 0.3, 0.3}, false);
        drag.text("x", 20, 35, 11, kInk, true, true);
        drag.save(142);
    }
    twoStateButton(143, 60, 16, accent, "ALL");
    {
        Image icons(10, 20, kMagenta);
        icons.rect(2, 2, 6, 6, kDim);
        icons.rect(1, 11, 8, 8, accent);
        icons.save(144);
    }
    twoStateButton(145, 24, 16, accent, nullptr);
    {
        Image panel(535, 64, kPanel);
        for (int s = 0; s < 2; ++s) {
            panel.face(0, s * 32, 535, 32, kPanelLight, s == 1);
            panel.text("KEYBOARD  &  BROWSER", 267, s * 32 + 20, 10, kInk, true, true);
        }
        panel.save(146);
    }
    twoStateButton(147, 12, 12, {1.0, 0.25, 0.2}, nullptr, true);
    about(edition, maker, accent);
    {
        Image unused(8, 8, kMagenta);
        unused.save(149);
    }
    return 0;
}
