#include "tools/fnimport/SpectrogramPicture.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "synth/analysis/FrameSpectrum.h"

namespace {

constexpr int kFft = 2048;
constexpr int kHop = 256;
constexpr double kTopHz = 8000.0;
constexpr double kRangeDb = 80.0;
constexpr int kPlotWidth = 560, kPlotHeight = 360;
constexpr int kMarginLeft = 56, kMarginTop = 34, kMarginBottom = 40, kGap = 40;

// Dark blue through red to pale yellow.
void colourOf(double v, double& r, double& g, double& b) {
    v = std::clamp(v, 0.0, 1.0);
    r = std::clamp(1.6 * v - 0.1, 0.0, 1.0);
    g = std::clamp(2.0 * v - 1.0, 0.0, 1.0) * 0.95;
    b = v < 0.5 ? 0.15 + 0.7 * v
                : std::clamp(0.5 - 0.8 * (v - 0.5) + 1.4 * std::max(0.0, v - 0.85), 0.0, 1.0);
}

// Level in dB per frame and bin up to kTopHz.
std::vector<std::vector<double>> levels(const std::vector<float>& x, double rate, int& bins) {
    bins = std::min(kFft / 2, static_cast<int>(kTopHz * kFft / rate));
    std::vector<double> window(kFft), frame(kFft);
    double sum = 0.0;
    for (int i = 0; i < kFft; ++i)
        sum += window[i] = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / kFft);
    FrameSpectrum spectrum(kFft);
    std::vector<std::vector<double>> out;
    for (size_t start = 0; start + kFft <= x.size(); start += kHop) {
        for (int i = 0; i < kFft; ++i)
            frame[i] = x[start + i] * window[i];
        spectrum.transform(frame.data());
        std::vector<double> column(bins);
        for (int k = 0; k < bins; ++k)
            column[k] = 20.0 * std::log10(2.0 * std::hypot(spectrum.re(k), spectrum.im(k)) / sum + 1e-12);
        out.push_back(std::move(column));
    }
    return out;
}

void drawPlot(cairo_t* cr, double x0, const std::vector<float>& samples, const std::string& title,
              double rate, double seconds) {
    int bins = 0;
    const auto columns = levels(samples, rate, bins);
    double top = -200.0;
    for (const auto& c : columns)
        for (double v : c)
            top = std::max(top, v);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPlotWidth, kPlotHeight);
    unsigned char* pixels = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    cairo_surface_flush(image);
    for (int px = 0; px < kPlotWidth; ++px) {
        const double t = seconds * px / kPlotWidth;
        const size_t c = static_cast<size_t>(t * rate / kHop);
        for (int py = 0; py < kPlotHeight; ++py) {
            const int k = std::min(
                bins - 1, static_cast<int>((kPlotHeight - 1 - py) * static_cast<double>(bins) / kPlotHeight));
            const double v = c < columns.size() ? (columns[c][k] - top + kRangeDb) / kRangeDb : 0.0;
            double r, g, b;
            colourOf(v, r, g, b);
            uint32_t* p = reinterpret_cast<uint32_t*>(pixels + py * stride) + px;
            *p = (static_cast<uint32_t>(r * 255) << 16) | (static_cast<uint32_t>(g * 255) << 8) |
                 static_cast<uint32_t>(b * 255);
        }
    }
    cairo_surface_mark_dirty(image);
    cairo_set_source_surface(cr, image, x0, kMarginTop);
    cairo_paint(cr);
    cairo_surface_destroy(image);

    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 14);
    cairo_move_to(cr, x0, kMarginTop - 12);
    cairo_show_text(cr, title.c_str());
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11);
    char label[32];
    for (int khz = 0; khz <= static_cast<int>(kTopHz / 1000); khz += 2) {
        const double y = kMarginTop + kPlotHeight - kPlotHeight * khz * 1000.0 / kTopHz;
        std::snprintf(label, sizeof label, "%d kHz", khz);
        cairo_move_to(cr, x0 - 48, y + 4);
        cairo_show_text(cr, label);
    }
    const double step = seconds > 6 ? 2.0 : seconds > 2 ? 0.5 : 0.25;
    for (double t = 0.0; t <= seconds + 1e-9; t += step) {
        const double x = x0 + kPlotWidth * t / seconds;
        std::snprintf(label, sizeof label, "%.2g s", t);
        cairo_move_to(cr, x - 8, kMarginTop + kPlotHeight + 16);
        cairo_show_text(cr, label);
    }
}

}  // namespace

bool writeSpectrogramPair(const std::string& path, const std::vector<float>& left,
                          const std::string& leftTitle, double leftRate, const std::vector<float>& right,
                          const std::string& rightTitle, double rightRate) {
    const double seconds = std::max(0.1, std::max(left.size() / leftRate, right.size() / rightRate));
    const int width = kMarginLeft + 2 * kPlotWidth + kGap + kMarginLeft - 30;
    const int height = kMarginTop + kPlotHeight + kMarginBottom;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    drawPlot(cr, kMarginLeft, left, leftTitle, leftRate, seconds);
    drawPlot(cr, kMarginLeft + kPlotWidth + kGap + kMarginLeft - 30, right, rightTitle, rightRate, seconds);
    cairo_destroy(cr);
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}
