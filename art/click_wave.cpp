#include "click_wave.h"

#include "byte_writer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::uint32_t kSampleRate = 22050;
constexpr std::uint32_t kSampleCount = 1322;

// The contact strikes 100 samples in; the blow builds for 32 samples (1.5 ms),
// so the deepest swing falls at sample 132, about 6 ms in.
constexpr double kOnset = 100.0;
constexpr double kBuildUp = 32.0;

// Loudness of the switch body's ringing: it swells during the blow, then dies
// away quickly at first and more slowly after.
double ringing_envelope(double t) {
    if (t < kBuildUp) {
        const double rise = std::sin(0.5 * kPi * t / kBuildUp);
        return rise * rise;
    }
    const double after = t - kBuildUp;
    return 0.55 * std::exp(-after / 30.0) + 0.45 * std::exp(-after / 140.0);
}

// The low push of the blow itself, always below the centre, deepest at kBuildUp.
double blow(double t) {
    const double u = t / kBuildUp;
    return -30.0 * u * u * std::exp(2.0 * (1.0 - u));
}

// A resonance of the switch body, in phase so that it swings down with the blow.
double ringing(double t, double amplitude, double frequency) {
    return -amplitude * std::cos(2.0 * kPi * frequency * (t - kBuildUp) / kSampleRate);
}

// Displacement from silence of sample n, in sample steps.
double click_displacement(double n) {
    if (n < kOnset) return 0.0;
    const double t = n - kOnset;
    const double envelope = ringing_envelope(t);
    const double overtone_fade = std::exp(-std::max(0.0, t - kBuildUp) / 40.0);
    return blow(t) + envelope * (ringing(t, 62.0, 2700.0) + overtone_fade * ringing(t, 8.0, 4500.0));
}

std::uint8_t to_sample(double displacement) {
    const double level = std::floor(128.0 + displacement + 0.5);
    return static_cast<std::uint8_t>(std::clamp(level, 0.0, 255.0));
}

}  // namespace

std::vector<std::uint8_t> click_samples() {
    std::vector<std::uint8_t> samples;
    samples.reserve(kSampleCount);
    for (std::uint32_t n = 0; n < kSampleCount; ++n) samples.push_back(to_sample(click_displacement(n)));
    return samples;
}

std::vector<std::uint8_t> encode_click_wave() {
    const std::vector<std::uint8_t> samples = click_samples();
    constexpr std::uint32_t kFormatSize = 18;
    constexpr std::uint32_t kRiffSize = 4 + (8 + kFormatSize) + (8 + 4) + (8 + kSampleCount);

    ByteWriter out;
    out.text("RIFF");
    out.u32(kRiffSize);
    out.text("WAVE");

    out.text("fmt ");
    out.u32(kFormatSize);
    out.u16(1);             // PCM
    out.u16(1);             // mono
    out.u32(kSampleRate);   // samples a second
    out.u32(kSampleRate);   // bytes a second: one byte a sample
    out.u16(1);             // block align
    out.u16(8);             // bits per sample
    out.u16(28);            // extra-size field: 28 in the shipped record, though no extra bytes follow

    out.text("fact");
    out.u32(4);
    out.u32(kSampleCount);

    out.text("data");
    out.u32(kSampleCount);
    for (std::uint8_t s : samples) out.u8(s);
    return out.take();
}
