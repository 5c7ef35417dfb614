// The voxel model record and the small vocabulary of shapes every component model is built from:
// boxes, shells, half-spaces (slopes), cylinders and tubes, rods, spheres, noise blobs, plus
// deterministic hash noise and the painting helpers that colour a model's surface.
// Depends on nothing but the standard library.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

// One voxel as the game stores it: blue, green, red, alpha. Alpha 0 is empty, 1-249 see-through,
// 250-255 opaque; 254 takes the block material's colour with red as its brightness.
struct Voxel {
    uint8_t b = 0, g = 0, r = 0, a = 0;
};

constexpr int kModelSize = 16;
constexpr int kModelVoxels = kModelSize * kModelSize * kModelSize;
constexpr uint8_t kMaterialAlpha = 254;

// A 16 x 16 x 16 component model, index x + 16 y + 256 z.
struct Model {
    std::array<Voxel, kModelVoxels> v{};
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(Vec3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float Dot(Vec3 a, Vec3 b);
float Length(Vec3 a);
Vec3 Normalize(Vec3 a);
Vec3 Cross(Vec3 a, Vec3 b);

inline int VoxelIndex(int x, int y, int z) {
    return x + kModelSize * y + kModelSize * kModelSize * z;
}
inline bool InModel(int x, int y, int z) {
    return x >= 0 && y >= 0 && z >= 0 && x < kModelSize && y < kModelSize && z < kModelSize;
}
// The centre of voxel (x, y, z) in model space (voxel x spans [x, x + 1)).
inline Vec3 VoxelCentre(int x, int y, int z) {
    return {x + 0.5f, y + 0.5f, z + 0.5f};
}

// Colours. Rgb is a voxel with its own colour; Mat takes the material's colour at the given
// brightness (1-255, clamped so that it never means the 0.4 default by accident).
Voxel Rgb(int r, int g, int b, int a = 255);
Voxel Mat(int brightness);
// Scales a voxel's own colour, or a material voxel's brightness, by f.
Voxel Shade(Voxel v, float f);

// A shape is a test on a point of model space (voxel centres are tested).
using Shape = std::function<bool(Vec3)>;
// A painter chooses the colour of a voxel from its integer position.
using Painter = std::function<Voxel(int x, int y, int z)>;

// Axis-aligned box of whole voxels, bounds inclusive.
Shape Box(int x0, int y0, int z0, int x1, int y1, int z1);
// Box minus its interior: walls of the given thickness.
Shape Shell(int x0, int y0, int z0, int x1, int y1, int z1, int thickness);
// Half-space n . p >= d: the building block of slopes and bevels.
Shape HalfSpace(Vec3 n, float d);
// Solid cylinder along axis (0 x, 1 y, 2 z) with centre (cu, cv) in the other two axes (in
// order), radius r, spanning [from, to) along the axis.
Shape Cylinder(int axis, float cu, float cv, float r, float from, float to);
// Hollow cylinder: outer radius ro, inner radius ri.
Shape Tube(int axis, float cu, float cv, float ro, float ri, float from, float to);
// Capsule of radius r around the segment a-b.
Shape Rod(Vec3 a, Vec3 b, float r);
Shape Sphere(Vec3 c, float r);
// Ellipsoid with radii (rx, ry, rz).
Shape Ellipsoid(Vec3 c, Vec3 radii);
// Sphere whose radius is varied by smooth noise: r (1 + amount (noise - 0.5)).
Shape NoiseBlob(Vec3 c, float r, float amount, float frequency, uint32_t seed);
Shape Union(Shape a, Shape b);
Shape Intersect(Shape a, Shape b);
Shape Subtract(Shape a, Shape b);

// Deterministic noise: an integer hash, a hash in [0, 1), smooth value noise in [0, 1) and a
// few octaves of it.
uint32_t Hash(int x, int y, int z, uint32_t seed);
float Hash01(int x, int y, int z, uint32_t seed);
float ValueNoise(Vec3 p, uint32_t seed);
float Fractal(Vec3 p, uint32_t seed, int octaves);

// Model editing.
void Fill(Model& m, const Shape& s, Voxel v);
void Fill(Model& m, const Shape& s, const Painter& p);
void Carve(Model& m, const Shape& s);
// Recolours the filled voxels inside the shape.
void Paint(Model& m, const Shape& s, const Painter& p);
void Set(Model& m, int x, int y, int z, Voxel v);
Voxel Get(const Model& m, int x, int y, int z);
bool Filled(const Model& m, int x, int y, int z);

// The outward normal of a filled voxel: the sum of the directions in which it borders empty
// space or the outside of the cube (zero for a buried voxel).
Vec3 SurfaceNormal(const Model& m, int x, int y, int z);
// Surface coordinates of a voxel with the given normal: the two coordinates across the dominant
// normal axis (ties take the earlier axis), each 0..15.
void SurfaceUV(int x, int y, int z, Vec3 n, int& u, int& v);
// Repaints every exposed voxel with painter(x, y, z, normal).
void PaintSurface(Model& m, const std::function<Voxel(int, int, int, Vec3)>& painter);

// Face tests used by the data checks and the tool's self-check: whether all 256 voxels of a cube
// face (0 -x, 1 +x, 2 -y, 3 +y, 4 -z, 5 +z) are opaque (alpha 250 or more), and whether all six are.
bool FaceClosed(const Model& m, int face);
bool AllFacesClosed(const Model& m);
int FilledCount(const Model& m);
