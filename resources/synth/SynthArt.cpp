// Draws the synth editor's images (resources 128 to 181) as PNG files:
//   synth_art <output folder>
// The window is 800 x 560 (image 128); pages are 771 x 387 at (16, 92); knobs are a grid of
// 100 frames of 34 px, 16 to a column; two-state images hold both states stacked.

#include "resources/ArtImage.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

const Rgb kBack{0, 0, 45 / 255.0};
const Rgb kDeep{0, 0, 30 / 255.0};
const Rgb kText{160 / 255.0, 194 / 255.0, 247 / 255.0};
const Rgb kLine{65 / 255.0, 107 / 255.0, 157 / 255.0};
const Rgb kLit{185 / 255.0, 227 / 255.0, 1.0};
const Rgb kMagenta = kMagentaKey;

using Image = ArtImage;

// Off above, lit below; the label centred on each face.
void twoState(int id, int w, int h, const char* label) {
    Image img(w, 2 * h, kBack);
    for (int s = 0; s < 2; ++s) {
        img.rect(0, s * h, w, h, s ? kLine : kDeep);
        img.frame(0, s * h, w, h, s ? kLit : kLine);
        double size = std::min(10.0, h * 0.6);
        img.text(label, w / 2.0, s * h + h / 2.0 + size * 0.35, size, s ? kLit : kText, true, true);
    }
    img.save(id);
}

void page(int id, const char* title) {
    Image img(771, 387, kBack);
    img.frame(0, 0, 771, 387, kLine);
    img.text(title, 760, 380, 10, kLine, true, false);
    img.save(id);
}

void glyphStrip(int id, int cell, int height, const Rgb& ink, const Rgb& paper) {
    const char* glyphs = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz -.()#";
    Image img(68 * cell, height, paper);
    for (int i = 0; i < 68; ++i) {
        char s[2] = {glyphs[i], 0};
        img.text(s, i * cell + cell / 2.0, height - 1.5, height * 0.95, ink, true, true);
    }
    img.save(id);
}

void knobs() {
    const int s = 34;
    Image img(7 * s, 16 * s, kMagenta);
    for (int n = 0; n < 100; ++n) {
        double x = (n / 16) * s + s / 2.0, y = (n % 16) * s + s / 2.0;
        img.color(kDeep);
        cairo_arc(img.cr, x, y, s / 2.0 - 2, 0, 2 * M_PI);
        cairo_fill(img.cr);
        img.color(kLine);
        cairo_set_line_width(img.cr, 2);
        cairo_arc(img.cr, x, y, s / 2.0 - 3, 0, 2 * M_PI);
        cairo_stroke(img.cr);
        double a = (-135.0 + 270.0 * n / 99.0) * M_PI / 180.0;
        img.color(kLit);
        cairo_move_to(img.cr, x + 4 * sin(a), y - 4 * cos(a));
        cairo_line_to(img.cr, x + (s / 2.0 - 5) * sin(a), y - (s / 2.0 - 5) * cos(a));
        cairo_stroke(img.cr);
    }
    img.save(154);
}

void key(int id, int w, int h, const Rgb& up, const Rgb& down) {
    Image img(w, 2 * h, kBack);
    for (int s = 0; s < 2; ++s) {
        img.rect(0, s * h, w, h, s ? down : up);
        img.frame(0, s * h, w, h, {0.1, 0.1, 0.1});
    }
    img.save(id);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    artFolder() = argv[1];
    {
        Image img(800, 560, kBack);
        img.text("Fennoray", 20, 40, 26, kText, true, false);
        img.frame(16, 92, 771, 387, kLine);
        img.frame(214, 482, 573, 67, kLine);
        img.save(128);
    }
    const struct {
        int id;
        const char* label;
    } tabs[] = {{129, "A"},          {130, "B"},     {131, "C"},    {132, "D"},
                {134, "Modulation"}, {133, "Morph"}, {135, "Tone"}, {136, "Effects"}};
    for (const auto& t : tabs)
        twoState(t.id, 96, 21, t.label);
    page(137, "SLOT");
    page(150, "MODULATION");
    page(151, "MORPH");
    page(152, "TONE");
    page(153, "EFFECTS");
    {
        Image pad(224, 224, kDeep);
        for (int i = 1; i < 8; ++i) {
            pad.rect(i * 28, 0, 1, 224, kLine);
            pad.rect(0, i * 28, 224, 1, kLine);
        }
        pad.frame(0, 0, 224, 224, kLit);
        pad.save(138);
    }
    glyphStrip(140, 8, 10, kText, kDeep);
    glyphStrip(144, 4, 5, {0, 0, 0}, {1, 1, 1});
    {
        Image arrows(12, 12, kMagenta);
        arrows.color(kText);
        cairo_move_to(arrows.cr, 3, 1);
        cairo_line_to(arrows.cr, 9, 3);
        cairo_line_to(arrows.cr, 3, 5);
        cairo_fill(arrows.cr);
        cairo_move_to(arrows.cr, 9, 7);
        cairo_line_to(arrows.cr, 3, 9);
        cairo_line_to(arrows.cr, 9, 11);
        cairo_fill(arrows.cr);
        arrows.save(141);
    }
    for (int id : {139, 142, 143, 145})
        Image(8, 8, kBack).save(id);
    const struct {
        int id, w, h;
        const char* label;
    } buttons[] = {
        {146, 36, 20, "Solo"},   {147, 36, 20, "Loop"},   {148, 36, 20, "Load"}, {149, 36, 20, "Save"},
        {155, 16, 16, "o"},      {156, 74, 20, "Import"}, {157, 36, 20, "All"},  {158, 16, 14, "o"},
        {159, 74, 28, "Voices"}, {160, 24, 24, "?"},      {161, 74, 28, "Load"}, {162, 74, 28, "Save"},
        {163, 74, 28, "Learn"},  {164, 36, 20, "Draw"},   {166, 36, 20, "64"},   {167, 36, 20, "X/Y"},
        {170, 32, 20, "soft"},   {171, 32, 20, "loud"},   {172, 32, 20, "one"},  {174, 36, 20, "Sync"},
        {177, 74, 28, "Reset"},  {178, 36, 20, "Harm"}};
    for (const auto& b : buttons)
        twoState(b.id, b.w, b.h, b.label);
    {
        Image modes(60, 90, kBack);
        const char* names[] = {"ADSR", "Loop", "One"};
        for (int i = 0; i < 3; ++i) {
            modes.rect(0, i * 30, 60, 30, kDeep);
            modes.frame(0, i * 30, 60, 30, kLine);
            modes.text(names[i], 30, i * 30 + 19, 10, kLit, true, true);
        }
        modes.save(165);
    }
    {
        Image track(180, 20, kDeep);
        track.rect(4, 9, 172, 2, kLine);
        track.save(168);
        Image handle(12, 20, kMagenta);
        handle.rect(1, 1, 10, 18, kText);
        handle.rect(5, 3, 2, 14, kLine);
        handle.save(169);
    }
    const struct { int id, w, h; } fields[] = {{173, 130, 20}, {175, 147, 19}, {176, 154, 20}, {179, 84, 20}};
    for (const auto& f : fields) {
        Image field(f.w, f.h, kDeep);
        field.frame(0, 0, f.w, f.h, kLine);
        field.save(f.id);
    }
    knobs();
    key(180, 15, 67, {0.95, 0.95, 0.95}, kText);
    key(181, 10, 42, {0.08, 0.08, 0.1}, kLine);
    return 0;
}
