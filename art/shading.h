// Renders lit metal shapes into palettised pictures.
//
// Pictures are described in continuous coordinates: x to the right, y down
// from the top, one unit per pixel, so pixel (i, j) covers [i, i+1] x [j, j+1].
// The z axis points out of the panel towards the viewer. Light falls from the
// top left and a little from the front, as on the rest of the panel.
#pragma once

#include "indexed_picture.h"
#include "palette.h"

#include <functional>
#include <optional>
#include <vector>

struct Vec3 {
    double x;
    double y;
    double z;
};

struct Material {
    double ambient;
    double diffuse;
    double gloss;  // strength of the mirror-like highlight
    double shininess;
};

// What a ray from the viewer meets at one point of a shape.
struct SurfacePoint {
    Vec3 normal;  // unit length, z >= 0
    Material material;
    double light = 1.0;  // 0 where something shadows the point, 1 in full light
};

// A shape answers, for a point of the picture, what surface it shows there.
using Shape = std::function<std::optional<SurfacePoint>(double x, double y)>;

// Shapes listed front first: the first that covers a point is the one seen.
using Scene = std::vector<Shape>;

// Brightness in [0, 1] of a surface point under the panel light.
double brightness_of(const SurfacePoint& point);

// Draws a scene, smoothing edges by sampling each pixel several times; pixels
// the scene barely touches stay see-through black.
IndexedPicture render_scene(int width, int height, const Scene& scene, const SteelPalette& palette);

// Building blocks.
Vec3 normalised(Vec3 v);
Shape sphere(double centre_x, double centre_y, double radius, Material material);
// A tapered round rod from (ax, ay) to (bx, by), open at both ends.
Shape rod(double ax, double ay, double bx, double by, double radius_a, double radius_b, Material material);
