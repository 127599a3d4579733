#pragma once

#include <string>
#include <vector>

// Two sounds' spectrograms side by side in one PNG (0 to 8 kHz, 80 dB of range), so that a
// resynthesis can be looked at beside its original.
bool writeSpectrogramPair(const std::string& path, const std::vector<float>& left,
                          const std::string& leftTitle, double leftRate, const std::vector<float>& right,
                          const std::string& rightTitle, double rightRate);
