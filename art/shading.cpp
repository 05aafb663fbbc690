/*
 * Renders a scene by asking its shapes, point by point, what surface they show. render_scene
 * visits the pixels row by row, render_pixel averages a grid of samples in each, and sample takes
 * the first shape that answers and has brightness_of light it. The average then becomes a palette
 * index. Shapes are closures that hold copies of their parameters, so they outlive the call that
 * built them.
 */
#include "shading.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSamplesPerSide = 4;
constexpr int kSamples = kSamplesPerSide * kSamplesPerSide;
constexpr int kFewestSamplesDrawn = 2;

double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3 light_direction() { return normalised(Vec3{-0.55, -0.65, 0.9}); }

// Direction midway between the light and the viewer, who looks along z; a surface facing this way
// shows the strongest highlight.
Vec3 half_way_direction() {
    const Vec3 light = light_direction();
    return normalised(Vec3{light.x, light.y, light.z + 1.0});
}

// Brightness of one sample, or nothing where no shape covers it.
std::optional<double> sample(const Scene& scene, double x, double y) {
    for (const Shape& shape : scene) {
        if (const auto point = shape(x, y)) return brightness_of(*point);
    }
    return std::nullopt;
}

std::uint8_t render_pixel(int px, int py, const Scene& scene, const SteelPalette& palette) {
    int covered = 0;
    double total = 0.0;
    for (int sy = 0; sy < kSamplesPerSide; ++sy) {
        for (int sx = 0; sx < kSamplesPerSide; ++sx) {
            // Samples sit at the centres of a 4 x 4 grid, at offsets 0.125, 0.375, 0.625 and 0.875
            // within the pixel.
            const double x = px + (sx + 0.5) / kSamplesPerSide;
            const double y = py + (sy + 0.5) / kSamplesPerSide;
            if (const auto value = sample(scene, x, y)) {
                ++covered;
                total += *value;
            }
        }
    }
    // A single covered sample of the 16 still leaves the pixel see-through; two are enough to draw
    // it.
    if (covered < kFewestSamplesDrawn) return palette.black_index;
    // Uncovered samples count as the dark panel behind, which softens edges.
    return palette.shade(total / kSamples);
}

}  // namespace

// The vector must not be zero, since its length is the divisor.
Vec3 normalised(Vec3 v) {
    const double length = std::sqrt(dot(v, v));
    return Vec3{v.x / length, v.y / length, v.z / length};
}

double brightness_of(const SurfacePoint& point) {
    const Material& m = point.material;
    const double diffuse = std::max(0.0, dot(point.normal, light_direction()));
    const double facing = std::max(0.0, dot(point.normal, half_way_direction()));
    const double highlight = std::pow(facing, m.shininess);
    const double lit = m.diffuse * diffuse + m.gloss * highlight;
    // Shadow scales only the diffuse and highlight parts, so a point with light 0 keeps its
    // ambient brightness. The clamp catches sums above 1.
    return std::clamp(m.ambient + point.light * lit, 0.0, 1.0);
}

IndexedPicture render_scene(int width, int height, const Scene& scene, const SteelPalette& palette) {
    IndexedPicture picture;
    picture.width = width;
    picture.height = height;
    picture.palette = palette.colours;
    picture.pixels.reserve(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) picture.pixels.push_back(render_pixel(x, y, scene, palette));
    }
    return picture;
}

Shape sphere(double centre_x, double centre_y, double radius, Material material) {
    return [=](double x, double y) -> std::optional<SurfacePoint> {
        const double dx = (x - centre_x) / radius;
        const double dy = (y - centre_y) / radius;
        const double d2 = dx * dx + dy * dy;
        if (d2 > 1.0) return std::nullopt;
        // The height of a unit sphere over (dx, dy) completes a unit normal. Half a radius right
        // of the centre it is (0.5, 0, 0.866).
        return SurfacePoint{Vec3{dx, dy, std::sqrt(1.0 - d2)}, material};
    };
}

// The two ends must differ, because the axis direction is divided by their distance.
Shape rod(double ax, double ay, double bx, double by, double radius_a, double radius_b, Material material) {
    const double length = std::hypot(bx - ax, by - ay);
    const double ux = (bx - ax) / length;
    const double uy = (by - ay) / length;
    return [=](double x, double y) -> std::optional<SurfacePoint> {
        // Position along the axis as a fraction, 0 at a and 1 at b; it also blends the two radii.
        const double along = ((x - ax) * ux + (y - ay) * uy) / length;
        if (along < 0.0 || along > 1.0) return std::nullopt;
        const double radius = radius_a + (radius_b - radius_a) * along;
        // Signed distance across the rod, as a fraction of its radius.
        const double across = ((x - ax) * uy - (y - ay) * ux) / radius;
        if (std::fabs(across) > 1.0) return std::nullopt;
        const double out = std::sqrt(1.0 - across * across);
        // The normal is square to the axis and ignores the taper. For a rod pointing straight up,
        // a point half a radius to the right has across = -0.5 and normal (0.5, 0, 0.866).
        return SurfacePoint{Vec3{across * uy, -across * ux, out}, material};
    };
}
