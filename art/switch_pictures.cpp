#include "switch_pictures.h"

#include "palette.h"
#include "shading.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Background 60 x 78; icons 17 x 56 (ON) and 18 x 56 (OFF).
constexpr int kBackgroundWidth = 60;
constexpr int kBackgroundHeight = 78;
constexpr int kOnWidth = 17;
constexpr int kOffWidth = 18;
constexpr int kIconHeight = 56;

// Bezel centre on the lumatog background, and where its icons sit.
constexpr double kBezelX = 30.0;
constexpr double kBezelY = 45.0;
constexpr double kOnIconX = 21.0;  // the ON icon sits at (21, 20), the OFF icon at (20, 20)
constexpr double kOffIconX = 20.0;
constexpr double kIconY = 20.0;

constexpr Material kPolishedSteel{0.13, 0.55, 0.60, 18.0};
constexpr Material kChrome{0.07, 0.42, 0.85, 26.0};
constexpr Material kNutSteel{0.14, 0.62, 0.35, 10.0};
constexpr Material kRecess{0.05, 0.12, 0.04, 6.0};
constexpr Material kHole{0.03, 0.04, 0.0, 1.0};

// Black at index 0 everywhere except the lumatog icons, which keep it at 254.
constexpr std::uint8_t kUsualBlack = 0;
constexpr std::uint8_t kLumatogIconBlack = 254;

Vec3 tilted_outward(double ux, double uy, double angle) {
    const double s = std::sin(angle);
    return Vec3{ux * s, uy * s, std::cos(angle)};
}

// Distance of (dx, dy) from the centre of a hexagon with corners left and right,
// measured as the largest projection onto the normals of its six flats.
double hexagon_reach(double dx, double dy) {
    double reach = 0.0;
    for (int k = 0; k < 6; ++k) {
        const double angle = kPi / 6.0 + k * kPi / 3.0;
        reach = std::max(reach, dx * std::cos(angle) + dy * std::sin(angle));
    }
    return reach;
}

// The outer bezel ring: a broad, nearly flat face rounding off at both edges.
Shape bezel_ring(double cx, double cy, double inner, double outer) {
    return [=](double x, double y) -> std::optional<SurfacePoint> {
        const double r = std::hypot(x - cx, y - cy);
        if (r < inner || r > outer) return std::nullopt;
        const double across = (r - 0.5 * (inner + outer)) / (0.5 * (outer - inner));
        const Vec3 normal = tilted_outward((x - cx) / r, (y - cy) / r, 1.2 * across * std::fabs(across));
        return SurfacePoint{normal, kPolishedSteel};
    };
}

// The floor inside the ring, shadowed by the rim on the side facing the light.
Shape bezel_recess(double cx, double cy, double radius) {
    return [=](double x, double y) -> std::optional<SurfacePoint> {
        const double r = std::hypot(x - cx, y - cy);
        if (r > radius) return std::nullopt;
        const double toward_light = r > 0.0 ? -((x - cx) * 0.55 + (y - cy) * 0.65) / (r * 0.851) : 0.0;
        const double shadow_width = 3.0 * std::max(0.0, toward_light);
        const double light = std::clamp((r - (radius - shadow_width)) / 1.5, 0.0, 1.0);
        return SurfacePoint{Vec3{0.0, 0.0, 1.0}, kRecess, 1.0 - light};
    };
}

// The hex nut holding the switch: a flat round top with chamfered corners.
Shape hex_nut(double cx, double cy, double corner_radius, double flat_top_radius) {
    const double apothem = corner_radius * std::cos(kPi / 6.0);
    return [=](double x, double y) -> std::optional<SurfacePoint> {
        const double dx = x - cx;
        const double dy = y - cy;
        if (hexagon_reach(dx, dy) > apothem) return std::nullopt;
        const double r = std::hypot(dx, dy);
        if (r <= flat_top_radius) return SurfacePoint{Vec3{0.0, 0.0, 1.0}, kNutSteel};
        return SurfacePoint{tilted_outward(dx / r, dy / r, 0.75), kNutSteel};
    };
}

// The threaded bushing the bat comes out of: a rounded lip around a dark hole.
Shape bushing(double cx, double cy, double hole_radius, double outer_radius) {
    return [=](double x, double y) -> std::optional<SurfacePoint> {
        const double r = std::hypot(x - cx, y - cy);
        if (r > outer_radius) return std::nullopt;
        if (r < hole_radius) return SurfacePoint{Vec3{0.0, 0.0, 1.0}, kHole};
        const double across = (r - 0.5 * (hole_radius + outer_radius)) / (0.5 * (outer_radius - hole_radius));
        return SurfacePoint{tilted_outward((x - cx) / r, (y - cy) / r, across * 1.2), kPolishedSteel};
    };
}

// A toggle bat pivoting at (pivot_x, pivot_y) with its ball knob at (tip_x, tip_y).
// The bat tapers from its base towards the knob.
Scene toggle_bat(double pivot_x, double pivot_y, double tip_x, double tip_y,
                 double base_radius, double knob_radius) {
    return Scene{
        sphere(tip_x, tip_y, knob_radius, kChrome),
        rod(pivot_x, pivot_y, tip_x, tip_y, 0.72 * base_radius, 1.5, kChrome),
        sphere(pivot_x, pivot_y, base_radius, kPolishedSteel),
    };
}

Scene lumatog_bezel() {
    return Scene{
        bushing(kBezelX, kBezelY, 3.2, 5.2),
        hex_nut(kBezelX, kBezelY, 10.0, 8.0),
        bezel_recess(kBezelX, kBezelY, 12.8),
        bezel_ring(kBezelX, kBezelY, 12.6, 18.0),
    };
}

// lumatog's bat in icon coordinates: base on the bezel centre, knob up or down.
Scene lumatog_bat(double icon_x, double tip_y) {
    const double pivot_x = kBezelX - icon_x;
    const double pivot_y = kBezelY - kIconY;
    return toggle_bat(pivot_x, pivot_y, pivot_x, tip_y, 4.6, 3.6);
}

// ombrix's switch: one pivot for both positions, at panel point (28.5, 48), the middle row of its
// icons, with a hex nut and bushing around it drawn in both icons. Each icon draws the lever from
// that pivot, leaning this far off vertical: up into the upper half (ON) or down into the lower
// half (OFF).
constexpr double kOmbrixPivotX = 28.5;
constexpr double kOmbrixPivotY = 48.0;
constexpr double kOmbrixLean = 13.5 * kPi / 180.0;
constexpr double kOmbrixLength = 22.0;

Scene ombrix_switch(double icon_x, double direction) {
    const double pivot_x = kOmbrixPivotX - icon_x;
    const double pivot_y = kOmbrixPivotY - kIconY;
    const double tip_x = pivot_x + kOmbrixLength * std::sin(kOmbrixLean);
    const double tip_y = pivot_y + direction * kOmbrixLength * std::cos(kOmbrixLean);
    Scene scene = toggle_bat(pivot_x, pivot_y, tip_x, tip_y, 2.7, 3.2);
    scene.push_back(bushing(pivot_x, pivot_y, 1.8, 3.5));
    scene.push_back(hex_nut(pivot_x, pivot_y, 7.5, 5.8));
    return scene;
}

}  // namespace

IndexedPicture lumatog_background() {
    return render_scene(kBackgroundWidth, kBackgroundHeight, lumatog_bezel(), make_steel_palette(kUsualBlack));
}

IndexedPicture lumatog_on() {
    return render_scene(kOnWidth, kIconHeight, lumatog_bat(kOnIconX, 4.0), make_steel_palette(kLumatogIconBlack));
}

IndexedPicture lumatog_off() {
    return render_scene(kOffWidth, kIconHeight, lumatog_bat(kOffIconX, 51.0), make_steel_palette(kLumatogIconBlack));
}

IndexedPicture ombrix_background() {
    return render_scene(kBackgroundWidth, kBackgroundHeight, Scene{}, make_steel_palette(kUsualBlack));
}

IndexedPicture ombrix_on() {
    return render_scene(kOnWidth, kIconHeight, ombrix_switch(kOnIconX, -1.0), make_steel_palette(kUsualBlack));
}

IndexedPicture ombrix_off() {
    return render_scene(kOffWidth, kIconHeight, ombrix_switch(kOffIconX, 1.0), make_steel_palette(kUsualBlack));
}
