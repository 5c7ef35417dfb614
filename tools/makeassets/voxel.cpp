// The shape vocabulary, noise and painting helpers of the component models (see voxel.h).
#include "voxel.h"

#include <algorithm>
#include <cmath>

namespace {
// Rounds to the nearest integer before clamping, so 254.6 gives 255.
int Clamp255(float v) {
    return std::clamp(static_cast<int>(std::lround(v)), 0, 255);
}
// The slope is zero at 0 and 1, which hides creases where noise cells meet; 0.25 becomes about
// 0.156.
float Smooth(float t) {
    return t * t * (3.0f - 2.0f * t);
}
float Lerp(float a, float b, float t) {
    return a + (b - a) * t;
}
float Axis(Vec3 p, int axis) {
    return axis == 0 ? p.x : (axis == 1 ? p.y : p.z);
}
} // namespace

float Dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float Length(Vec3 a) {
    return std::sqrt(Dot(a, a));
}
// A zero vector comes back unchanged instead of being divided by zero.
Vec3 Normalize(Vec3 a) {
    float l = Length(a);
    return l > 0 ? a * (1.0f / l) : a;
}
Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The initialiser lists blue first, then green and red. Alpha is held at 1 or more because alpha 0
// means an empty cell to Filled, so a colour made here is always solid.
Voxel Rgb(int r, int g, int b, int a) {
    return {static_cast<uint8_t>(std::clamp(b, 0, 255)), static_cast<uint8_t>(std::clamp(g, 0, 255)),
            static_cast<uint8_t>(std::clamp(r, 0, 255)), static_cast<uint8_t>(std::clamp(a, 1, 255))};
}

// The brightness goes into all three channels, and the special alpha marks the voxel as
// material-coloured.
Voxel Mat(int brightness) {
    auto v = static_cast<uint8_t>(std::clamp(brightness, 1, 255));
    return {v, v, v, kMaterialAlpha};
}

Voxel Shade(Voxel v, float f) {
    // Going through Mat keeps the material mark; reading red alone is enough, as Mat stores equal
    // channels.
    if (v.a == kMaterialAlpha) return Mat(Clamp255(v.r * f));
    return Rgb(Clamp255(v.r * f), Clamp255(v.g * f), Clamp255(v.b * f), v.a);
}

// Corners are inclusive cell numbers, so the upper bound is x1 + 1: a box from 0 to 15 accepts
// positions from 0 up to, but not including, 16.
Shape Box(int x0, int y0, int z0, int x1, int y1, int z1) {
    return [=](Vec3 p) {
        return p.x >= x0 && p.x < x1 + 1 && p.y >= y0 && p.y < y1 + 1 && p.z >= z0 && p.z < z1 + 1;
    };
}

// With t = 1 a box from 0 to 15 loses its cells 1 to 14. If the walls meet, the inner box is empty
// and the shape stays solid.
Shape Shell(int x0, int y0, int z0, int x1, int y1, int z1, int t) {
    return Subtract(Box(x0, y0, z0, x1, y1, z1), Box(x0 + t, y0 + t, z0 + t, x1 - t, y1 - t, z1 - t));
}

// The normal need not have unit length, but d is then measured in multiples of that length.
Shape HalfSpace(Vec3 n, float d) {
    return [=](Vec3 p) { return Dot(n, p) >= d; };
}

Shape Cylinder(int axis, float cu, float cv, float r, float from, float to) {
    // A negative inner radius switches off the bore test; 0 would still exclude points exactly on
    // the axis.
    return Tube(axis, cu, cv, r, -1.0f, from, to);
}

Shape Tube(int axis, float cu, float cv, float ro, float ri, float from, float to) {
    return [=](Vec3 p) {
        float a = Axis(p, axis);
        // The far end is excluded, so tubes stacked end to end share no cell.
        if (a < from || a >= to) return false;
        // The two cross axes are taken in ascending order: y and z for axis 0, x and z for axis 1,
        // x and y for axis 2.
        float u = Axis(p, axis == 0 ? 1 : 0) - cu;
        float v = Axis(p, axis == 2 ? 1 : 2) - cv;
        float d2 = u * u + v * v;
        return d2 <= ro * ro && (ri < 0 || d2 > ri * ri);
    };
}

Shape Rod(Vec3 a, Vec3 b, float r) {
    return [=](Vec3 p) {
        Vec3 ab = b - a;
        float len2 = Dot(ab, ab);
        // The nearest point is clamped to the segment, which rounds the ends. If a equals b, the
        // rod becomes a sphere.
        float t = len2 > 0 ? std::clamp(Dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
        Vec3 d = p - (a + ab * t);
        return Dot(d, d) <= r * r;
    };
}

Shape Sphere(Vec3 c, float r) {
    return [=](Vec3 p) {
        Vec3 d = p - c;
        return Dot(d, d) <= r * r;
    };
}

Shape Ellipsoid(Vec3 c, Vec3 radii) {
    return [=](Vec3 p) {
        Vec3 d = p - c;
        float q = d.x * d.x / (radii.x * radii.x) + d.y * d.y / (radii.y * radii.y) +
                  d.z * d.z / (radii.z * radii.z);
        return q <= 1.0f;
    };
}

Shape NoiseBlob(Vec3 c, float r, float amount, float frequency, uint32_t seed) {
    return [=](Vec3 p) {
        Vec3 d = p - c;
        float n = Fractal(p * frequency, seed, 2);
        // The noise averages around 0.5, so the radius varies by half of amount either way: r = 5
        // and amount = 0.4 stay between 4 and 6.
        float rr = r * (1.0f + amount * (n - 0.5f));
        return Dot(d, d) <= rr * rr;
    };
}

Shape Union(Shape a, Shape b) {
    // The operands are captured by value, so the combined shape does not depend on the arguments
    // staying alive.
    return [=](Vec3 p) { return a(p) || b(p); };
}
Shape Intersect(Shape a, Shape b) {
    return [=](Vec3 p) { return a(p) && b(p); };
}
Shape Subtract(Shape a, Shape b) {
    return [=](Vec3 p) { return a(p) && !b(p); };
}

// Coordinates are mixed in one after another with rotations in between, so swapping x and y gives
// another hash. Unsigned arithmetic wraps by definition, which makes negative coordinates valid.
// Changing a constant changes every noise and tile pattern built on it.
uint32_t Hash(int x, int y, int z, uint32_t seed) {
    uint32_t h = seed * 0x9E3779B9u;
    h ^= static_cast<uint32_t>(x) * 0x85EBCA6Bu;
    h = (h << 13) | (h >> 19);
    h ^= static_cast<uint32_t>(y) * 0xC2B2AE35u;
    h = (h << 17) | (h >> 15);
    h ^= static_cast<uint32_t>(z) * 0x27D4EB2Fu;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

float Hash01(int x, int y, int z, uint32_t seed) {
    // Keeping 24 bits lets the float hold the value exactly, so the result can never round up to
    // 1.
    return (Hash(x, y, z, seed) >> 8) * (1.0f / 16777216.0f);
}

float ValueNoise(Vec3 p, uint32_t seed) {
    // Floor, unlike a plain cast, also works below zero: -0.3 falls in cell -1 with fraction 0.7.
    int x0 = static_cast<int>(std::floor(p.x)), y0 = static_cast<int>(std::floor(p.y)),
        z0 = static_cast<int>(std::floor(p.z));
    float tx = Smooth(p.x - x0), ty = Smooth(p.y - y0), tz = Smooth(p.z - z0);
    float c[2][2][2];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k)
                c[i][j][k] = Hash01(x0 + i, y0 + j, z0 + k, seed);
    // The eight corner values are blended along x, then y, then z. Being a weighted mean, the
    // result stays within the corners' range.
    float x00 = Lerp(c[0][0][0], c[1][0][0], tx), x10 = Lerp(c[0][1][0], c[1][1][0], tx);
    float x01 = Lerp(c[0][0][1], c[1][0][1], tx), x11 = Lerp(c[0][1][1], c[1][1][1], tx);
    return Lerp(Lerp(x00, x10, ty), Lerp(x01, x11, ty), tz);
}

float Fractal(Vec3 p, uint32_t seed, int octaves) {
    float sum = 0, weight = 1, total = 0;
    for (int o = 0; o < octaves; ++o) {
        // Each octave has its own seed, so the layers do not repeat one pattern.
        sum += ValueNoise(p, seed + 101u * o) * weight;
        total += weight;
        weight *= 0.5f;
        // A factor slightly off 2 keeps the lattices of successive octaves from lining up.
        p = p * 2.03f;
    }
    // Dividing by the summed weights, 1.5 for two octaves, keeps the range of a single layer. At
    // least one octave is required.
    return sum / total;
}

void Set(Model& m, int x, int y, int z, Voxel v) {
    if (InModel(x, y, z)) m.v[VoxelIndex(x, y, z)] = v;
}

Voxel Get(const Model& m, int x, int y, int z) {
    // Outside the model a default voxel is returned instead of reading past the array.
    return InModel(x, y, z) ? m.v[VoxelIndex(x, y, z)] : Voxel{};
}

// Positions outside count as empty, so voxels on the model's boundary are exposed.
bool Filled(const Model& m, int x, int y, int z) {
    return InModel(x, y, z) && m.v[VoxelIndex(x, y, z)].a != 0;
}

void Fill(Model& m, const Shape& s, Voxel v) {
    Fill(m, s, [v](int, int, int) { return v; });
}

// Overwrites filled and empty cells alike, unlike Paint, which only recolours filled ones. The
// shape is tested at the cell's centre, while the painter gets the cell's indices.
void Fill(Model& m, const Shape& s, const Painter& p) {
    for (int z = 0; z < kModelSize; ++z)
        for (int y = 0; y < kModelSize; ++y)
            for (int x = 0; x < kModelSize; ++x)
                if (s(VoxelCentre(x, y, z))) m.v[VoxelIndex(x, y, z)] = p(x, y, z);
}

void Carve(Model& m, const Shape& s) {
    Fill(m, s, Voxel{});
}

void Paint(Model& m, const Shape& s, const Painter& p) {
    for (int z = 0; z < kModelSize; ++z)
        for (int y = 0; y < kModelSize; ++y)
            for (int x = 0; x < kModelSize; ++x)
                if (m.v[VoxelIndex(x, y, z)].a != 0 && s(VoxelCentre(x, y, z)))
                    m.v[VoxelIndex(x, y, z)] = p(x, y, z);
}

// Adds one unit for each open side, and opposite open sides cancel: a plate one voxel thick gets 0
// across its thickness. The result is not normalised, so a cube's corner gives components of 1 or
// -1.
Vec3 SurfaceNormal(const Model& m, int x, int y, int z) {
    Vec3 n;
    if (!Filled(m, x + 1, y, z)) n.x += 1;
    if (!Filled(m, x - 1, y, z)) n.x -= 1;
    if (!Filled(m, x, y + 1, z)) n.y += 1;
    if (!Filled(m, x, y - 1, z)) n.y -= 1;
    if (!Filled(m, x, y, z + 1)) n.z += 1;
    if (!Filled(m, x, y, z - 1)) n.z -= 1;
    return n;
}

void SurfaceUV(int x, int y, int z, Vec3 n, int& u, int& v) {
    float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    // Ties go to x, then y: a normal of (1, 1, 1) uses (y, z) and (0, 1, 1) uses (x, z). The
    // coordinates keep the same axis order as FacePosition.
    if (ax >= ay && ax >= az) {
        u = y;
        v = z;
    } else if (ay >= az) {
        u = x;
        v = z;
    } else {
        u = x;
        v = y;
    }
}

void PaintSurface(Model& m, const std::function<Voxel(int, int, int, Vec3)>& painter) {
    // Exposure and normals are read from this copy, so a painter that returns an empty voxel
    // cannot expose its neighbours during the same pass.
    Model copy = m;
    for (int z = 0; z < kModelSize; ++z)
        for (int y = 0; y < kModelSize; ++y)
            for (int x = 0; x < kModelSize; ++x) {
                if (!Filled(copy, x, y, z)) continue;
                bool exposed = !Filled(copy, x + 1, y, z) || !Filled(copy, x - 1, y, z) ||
                               !Filled(copy, x, y + 1, z) || !Filled(copy, x, y - 1, z) ||
                               !Filled(copy, x, y, z + 1) || !Filled(copy, x, y, z - 1);
                if (exposed) m.v[VoxelIndex(x, y, z)] = painter(x, y, z, SurfaceNormal(copy, x, y, z));
            }
}

bool FaceClosed(const Model& m, int face) {
    int axis = face / 2, level = (face % 2) ? kModelSize - 1 : 0;
    for (int a = 0; a < kModelSize; ++a)
        for (int b = 0; b < kModelSize; ++b) {
            int x = axis == 0 ? level : a, y = axis == 1 ? level : (axis == 0 ? a : b),
                z = axis == 2 ? level : b;
            // Alpha below 250 counts as open, so a face with even one translucent or empty voxel
            // is not closed.
            if (m.v[VoxelIndex(x, y, z)].a < 250) return false;
        }
    return true;
}

bool AllFacesClosed(const Model& m) {
    for (int f = 0; f < 6; ++f)
        if (!FaceClosed(m, f)) return false;
    return true;
}

int FilledCount(const Model& m) {
    return static_cast<int>(std::count_if(m.v.begin(), m.v.end(), [](const Voxel& v) { return v.a != 0; }));
}
