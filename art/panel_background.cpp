#include "panel_background.h"

#include "palette.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kFrame = 6;           // the raised frame's width in pixels
constexpr int kGridStep = 10;       // the faint grid
constexpr double kScrewRadius = 5.0;
constexpr int kScrewInset = 14;     // screw centres from each edge
constexpr std::uint8_t kPanelBlack = 255;  // the palette's black, at an index the face never uses

// The face's brightness at a pixel: lighter towards the top left.
double face(int x, int y) {
    const double t = (static_cast<double>(x) / kPanelBackgroundWidth + static_cast<double>(y) / kPanelBackgroundHeight) / 2.0;
    return 0.42 - 0.12 * t;
}

// The frame: its top and left edges catch the light, its bottom and right edges lie in shade.
double frame(int x, int y, double inside) {
    const int from_left = x, from_top = y, from_right = kPanelBackgroundWidth - 1 - x,
              from_bottom = kPanelBackgroundHeight - 1 - y;
    const int nearest = std::min(std::min(from_left, from_top), std::min(from_right, from_bottom));
    if (nearest >= kFrame) return inside;
    const bool lit = nearest == from_left || nearest == from_top;
    return lit ? 0.70 - 0.03 * nearest : 0.16 + 0.02 * nearest;
}

// A screw head: a dome lit from the top left, with a slot across it.
bool screw(int x, int y, double &brightness) {
    for (int cx : {kScrewInset, kPanelBackgroundWidth - 1 - kScrewInset})
        for (int cy : {kScrewInset, kPanelBackgroundHeight - 1 - kScrewInset}) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const double r = std::sqrt(dx * dx + dy * dy);
            if (r > kScrewRadius) continue;
            const double nz = std::sqrt(std::max(0.0, 1.0 - (r / kScrewRadius) * (r / kScrewRadius)));
            brightness = 0.35 + 0.4 * nz - 0.25 * (dx + dy) / (2.0 * kScrewRadius);
            if (std::abs(dx - dy) < 0.9) brightness = 0.12;  // the slot, from top left to bottom right
            return true;
        }
    return false;
}

}  // namespace

IndexedPicture panel_background() {
    const SteelPalette palette = make_steel_palette(kPanelBlack);
    IndexedPicture picture;
    picture.width = kPanelBackgroundWidth;
    picture.height = kPanelBackgroundHeight;
    picture.palette = palette.colours;
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            double brightness = face(x, y);
            if (x % kGridStep == 0 || y % kGridStep == 0) brightness += 0.05;
            brightness = frame(x, y, brightness);
            screw(x, y, brightness);
            // The darkest shade of the ramp is still above black.
            picture.pixels[static_cast<std::size_t>(y) * picture.width + x] = palette.shade(std::max(brightness, 0.05));
        }
    return picture;
}
