// Command-line number parsing shared by the development tools.
#pragma once

#include <cmath>
#include <cstdlib>
#include <string>

// The whole text as a finite number within [low, high]; false leaves out untouched.
inline bool parseNumber(const std::string& text, double low, double high, double* out) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != 0 || !std::isfinite(v) || v < low || v > high) return false;
    *out = v;
    return true;
}
