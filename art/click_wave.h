// The switch click sound: a short 8-bit mono wave at 22050 samples a second.
#pragma once

#include <cstdint>
#include <vector>

// The 1322 unsigned samples of the click, 128 being silence.
std::vector<std::uint8_t> click_samples();

// The complete wave file (RIFF header, fmt, fact and data chunks): 1380 bytes.
std::vector<std::uint8_t> encode_click_wave();
